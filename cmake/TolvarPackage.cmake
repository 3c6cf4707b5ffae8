# The Debian package of the installation (tools/package, or cpack in a build folder): what
# `cmake --install` lays out, under /usr, stripped, with the shared-library dependencies that
# dpkg-shlibdeps finds, the service's systemd unit, and maintainer scripts that run the
# installation step and start the service after installing, stop it and take the installation
# step back before removing, and take the machine root away on a purge.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvar-x)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tolvar X developers <tolvar-x@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driver and control software of the Tolvar X pedal")
set(CPACK_PACKAGE_DESCRIPTION [[
The driver and control software of the Tolvar X, a USB guitar loop-recording
pedal that is also a USB audio and MIDI interface: the device host with the
kernel driver and a simulated pedal, the device control server, the client
library, the ASIO driver with a small ASIO host, the registry tool, and the
installation step tolvar-setup.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries of the installation folder are the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${TOLVAR_SOFTWARE_DIR})

set(debian ${CMAKE_BINARY_DIR}/debian)
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script} ${debian}/${script} COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian}/postinst ${debian}/prerm ${debian}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package's documentation folder: the copyright, and a changelog
# compressed as dpkg-dev compresses one (gzip -9n: no file name or time inside).
string(TIMESTAMP TOLVAR_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${debian}/changelog RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
  message(FATAL_ERROR "cannot compress ${debian}/changelog")
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${debian}/changelog.gz
  DESTINATION share/doc/${CPACK_PACKAGE_NAME})

# The service's systemd unit, which the maintainer scripts enable, start, stop and take away,
# written when installing, when the prefix it names is known.
install(CODE "set(TOLVAR_UNIT_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/debian/tolvar-tesswatch.service.in\")
  set(TOLVAR_UNIT_STAGING \"${CMAKE_BINARY_DIR}/debian/units\")
  set(TOLVAR_SOFTWARE_DIR \"${TOLVAR_SOFTWARE_DIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallServiceUnit.cmake)

include(CPack)
