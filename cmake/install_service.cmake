# Installs the systemd unit with the paths of this installation, run by
# `cmake --install` and by cpack: the program is <prefix>/bin/corvane, the
# sample configuration <prefix>/share/doc/corvane/corvane.conf.example, and
# the configuration /etc/corvane/corvane.conf under the prefix /usr
# (Debian's) and <prefix>/etc/corvane/corvane.conf under any other. The unit
# goes to `corvane_unit_dir`, an absolute folder systemd reads whatever the
# prefix (below DESTDIR when that is set).
#
# Of the unit's two paragraphs on how it was installed, between the lines
# "#[debian-package]", "#[cmake-install]" and "#[end]", the one that is true
# stays: the first when cpack makes the Debian package (the CPack project
# file says so in CORVANE_PACKAGE_GENERATOR), the second otherwise.
# Set before: corvane_unit_source, corvane_unit_staging, corvane_bindir,
# corvane_docdir, corvane_unit_dir.

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(corvane_sysconfdir /etc)
else()
  set(corvane_sysconfdir ${CMAKE_INSTALL_PREFIX}/etc)
endif()
file(READ ${corvane_unit_source} corvane_unit)

if("$ENV{CORVANE_PACKAGE_GENERATOR}" STREQUAL "DEB")
  set(corvane_dropped "#\\[cmake-install\\]\n.*#\\[end\\]\n")
else()
  set(corvane_dropped "#\\[debian-package\\]\n.*#\\[cmake-install\\]\n")
endif()
string(REGEX REPLACE "${corvane_dropped}" "" corvane_unit "${corvane_unit}")
foreach(marker "#[debian-package]\n" "#[cmake-install]\n" "#[end]\n")
  string(REPLACE "${marker}" "" corvane_unit "${corvane_unit}")
endforeach()

string(REPLACE "/usr/bin/corvane" "${CMAKE_INSTALL_PREFIX}/${corvane_bindir}/corvane"
       corvane_unit "${corvane_unit}")
string(REPLACE "/usr/share/doc/corvane" "${CMAKE_INSTALL_PREFIX}/${corvane_docdir}"
       corvane_unit "${corvane_unit}")
string(REPLACE "/etc/corvane" "${corvane_sysconfdir}/corvane" corvane_unit "${corvane_unit}")
file(WRITE ${corvane_unit_staging} "${corvane_unit}")
file(INSTALL ${corvane_unit_staging} DESTINATION ${corvane_unit_dir}
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
