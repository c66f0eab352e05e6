# What `cmake --install` puts where, and the packages cpack makes of it:
# on Linux the program, its man page, the sample configuration, the README,
# the licence (as Debian's copyright file) and the systemd unit in the usual
# places, packed by `cpack -G DEB`; on Windows one folder with corvane.exe,
# its own README.txt, the sample configuration and the licence as text,
# packed by `cpack -G ZIP`.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "corvane")
set(CORVANE_MAINTAINER "corvane developers <maintainers@users.noreply.c-seed-70326718.example>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT "${CORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Announces finished torrents of a WebUI in a Direct Connect hub's main chat")
set(CPACK_PACKAGE_DESCRIPTION
    "corvane is an unattended console bot between a BitTorrent client's WebUI and one
Direct Connect (NMDC) hub: it announces each torrent that has just finished in the
hub's main chat, and hub users may have torrent links added by private message.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Windows readers expect CR LF line ends in text files.
  foreach(text contrib/windows/README.txt:README.txt contrib/corvane.conf.example:corvane.conf.example
               LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" pair "${text}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/package/${target} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  endforeach()
  install(TARGETS corvane RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.txt ${PROJECT_BINARY_DIR}/package/corvane.conf.example
          ${PROJECT_BINARY_DIR}/package/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME corvane-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME corvane-${PROJECT_VERSION}-win32)
  endif()
else()
  # systemd reads units from its own folders only, whatever the prefix of
  # the rest: the one systemd's pkg-config file names, else the one every
  # systemd reads. The man page names it too.
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_get_variable(corvane_found_unit_dir systemd systemdsystemunitdir)
  endif()
  if(NOT corvane_found_unit_dir)
    set(corvane_found_unit_dir /usr/lib/systemd/system)
  endif()
  set(CORVANE_SYSTEMD_UNIT_DIR ${corvane_found_unit_dir}
      CACHE PATH "Absolute folder the systemd unit is installed in, whatever the prefix")
  configure_file(${PROJECT_SOURCE_DIR}/doc/corvane.1.in ${PROJECT_BINARY_DIR}/package/corvane.1 @ONLY)
  install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/package/corvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES contrib/corvane.conf.example README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The licence in Debian's machine-readable form, where Debian keeps it.
  install(FILES contrib/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The unit names the program and its configuration by absolute paths,
    # which depend on the prefix given at install time.
    install(CODE "set(corvane_unit_source \"${PROJECT_SOURCE_DIR}/contrib/corvane.service\")
                  set(corvane_unit_staging \"${PROJECT_BINARY_DIR}/package/corvane.service\")
                  set(corvane_bindir \"${CMAKE_INSTALL_BINDIR}\")
                  set(corvane_docdir \"${CMAKE_INSTALL_DOCDIR}\")
                  set(corvane_unit_dir \"${CORVANE_SYSTEMD_UNIT_DIR}\")")
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_service.cmake)
  endif()

  # Debian: corvane_<version>_<architecture>.deb, files under /usr, the
  # dependencies as dpkg-shlibdeps finds them (the C and C++ run-time
  # libraries, and libssl3 for OpenSSL's TLS), and the maintainer scripts
  # that create the system user and the configuration.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/contrib/debian/postinst
      ${PROJECT_SOURCE_DIR}/contrib/debian/prerm ${PROJECT_SOURCE_DIR}/contrib/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# Read by cpack for each package it makes: tells the install scripts which.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)

include(CPack)
