# What `cmake --install` puts where, and the packages cpack makes of it:
# on Linux the program, its man page, the sample configuration, the README
# and the systemd unit in the usual places, packed by `cpack -G DEB`; on
# Windows one folder with corvane.exe, the sample configuration and the
# README as text, packed by `cpack -G ZIP`.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "corvane")
set(CPACK_PACKAGE_CONTACT "corvane maintainers <maintainers@corvane.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Announces finished torrents of a WebUI in a Direct Connect hub's main chat")
set(CPACK_PACKAGE_DESCRIPTION
    "corvane is an unattended console bot between a BitTorrent client's WebUI and one
Direct Connect (NMDC) hub: it announces each torrent that has just finished in the
hub's main chat, and hub users may have torrent links added by private message.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Windows readers expect CR LF line ends in text files.
  foreach(text README.md:README.txt contrib/corvane.conf.example:corvane.conf.example)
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
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME corvane-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME corvane-${PROJECT_VERSION}-win32)
  endif()
else()
  configure_file(${PROJECT_SOURCE_DIR}/doc/corvane.1.in ${PROJECT_BINARY_DIR}/package/corvane.1 @ONLY)
  install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/package/corvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES contrib/corvane.conf.example README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The unit names the program and its configuration by absolute paths,
    # which depend on the prefix given at install time.
    install(CODE "set(corvane_unit_source \"${PROJECT_SOURCE_DIR}/contrib/corvane.service\")
                  set(corvane_unit_staging \"${PROJECT_BINARY_DIR}/package/corvane.service\")
                  set(corvane_bindir \"${CMAKE_INSTALL_BINDIR}\")")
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

include(CPack)
