# Run by `cmake --install` (and by CPack, which installs under /usr into a staging DESTDIR):
# lays out the service's systemd unit naming the service where this installation puts it,
# whatever the prefix. Expects TOLVAR_UNIT_TEMPLATE, TOLVAR_UNIT_STAGING (a folder of the
# build's) and TOLVAR_SOFTWARE_DIR.
set(program "${CMAKE_INSTALL_PREFIX}/${TOLVAR_SOFTWARE_DIR}/Tesswatch")
# What systemd refuses in the name of a program it starts.
set(refused "\"" "'" "\\")
foreach(code RANGE 1 31)
  string(ASCII ${code} character)
  list(APPEND refused "${character}")
endforeach()
string(ASCII 127 character)
list(APPEND refused "${character}")
foreach(character IN LISTS refused)
  string(FIND "${program}" "${character}" at)
  if(at GREATER -1)
    message(FATAL_ERROR "systemd cannot start a program whose path holds a quote, a backslash or a control "
      "character: ${program}")
  endif()
endforeach()
# A path of plain characters stands as it is; any other in double quotes, systemd's specifier
# sign written twice.
set(TOLVAR_SERVICE_PROGRAM "${program}")
if(NOT program MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "%" "%%" quoted "${program}")
  set(TOLVAR_SERVICE_PROGRAM "\"${quoted}\"")
endif()
# One staged unit per installation, so that installs into different prefixes at once (the
# tests') never hand each other their units.
string(MD5 installation "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staged "${TOLVAR_UNIT_STAGING}/${installation}/tolvar-tesswatch.service")
configure_file("${TOLVAR_UNIT_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
