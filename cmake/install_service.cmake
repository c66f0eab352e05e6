# Installs the systemd unit with the paths of this installation, run by
# `cmake --install` and by cpack: the program is <prefix>/bin/corvane, and
# the configuration /etc/corvane/corvane.conf under the prefix /usr
# (Debian's) and <prefix>/etc/corvane/corvane.conf under any other.
# Set before: corvane_unit_source, corvane_unit_staging, corvane_bindir.

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(corvane_sysconfdir /etc)
else()
  set(corvane_sysconfdir ${CMAKE_INSTALL_PREFIX}/etc)
endif()
file(READ ${corvane_unit_source} corvane_unit)
string(REPLACE "/usr/bin/corvane" "${CMAKE_INSTALL_PREFIX}/${corvane_bindir}/corvane"
       corvane_unit "${corvane_unit}")
string(REPLACE "/etc/corvane" "${corvane_sysconfdir}/corvane" corvane_unit "${corvane_unit}")
file(WRITE ${corvane_unit_staging} "${corvane_unit}")
file(INSTALL ${corvane_unit_staging} DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
