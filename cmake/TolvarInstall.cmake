# What `cmake --install` lays out under its prefix:
#   bin/         the programs people run: tolvar-setup, tolvar-reg, tolvar-asiohost, tolvar-sign, and
#                tolvar-devhost (a link into the installation folder, where its driver lies).
#   share/man/man1/  their manual pages.
#   share/tolvar/Skin/  the control panel's skin source tree: its description and images, the skin
#                editor's own skin and the skeleton templates; a skin author copies it to a folder
#                of their own and opens the editor on the copy.
#   lib/tolvar/  the installation folder, which the registry's SoftwarePath names: the server
#                Tesshub, the service Tesswatch, the driver replacer Tessmend, the client library
#                and the ASIO driver (found there by their file names), the device host with the
#                kernel driver it loads beside itself, the driver's manifest, and the platform
#                libraries all of them link (newdev among them, which the driver replacer also
#                loads from there).
# Run paths are relative ($ORIGIN), so an installation works wherever its prefix lies.
# Nothing that only the tests use is installed.

# The installation folder below the prefix; the installation step writes it as SoftwarePath.
set(TOLVAR_SOFTWARE_DIR lib/tolvar)

# The kernel driver's manifest (Streaming/), which the installation lists for the driver
# replacer.
set(TOLVAR_DRIVER_MANIFEST VarnethTolvarX.manifest)

# The programs in the installation folder that the service starts only after checking their
# signatures: the installation step signs them.
set(TOLVAR_SIGNED_PROGRAMS Tesshub Tessmend)

# Folders made by the installation are open to every account (the device host, the server
# and the programs run as users of the access group), whatever the installing umask: CMake's
# default for them, which the umask still narrows, and then their modes set once the
# installation is done (InstallFolderModes.cmake). These are the folders it lays out below the
# prefix.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TOLVAR_INSTALL_FOLDERS bin lib ${TOLVAR_SOFTWARE_DIR} lib/systemd lib/systemd/system share share/doc
  share/doc/tolvar-x share/man share/man/man1 share/tolvar)

# tolvar_install_folder_modes(note|set): the first and the last install rule.
function(tolvar_install_folder_modes step)
  install(CODE "set(TOLVAR_FOLDER_STEP ${step})
  set(TOLVAR_INSTALL_FOLDERS \"${TOLVAR_INSTALL_FOLDERS}\")")
  install(SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallFolderModes.cmake)
endfunction()

# tolvar_shared_libraries(<out> <target>...): the shared libraries of ours that the targets
# link, directly or through static libraries, as the loader will look for them.
function(tolvar_shared_libraries out)
  set(seen)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue target)
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct passed)
      # Static libraries pass theirs on as $<LINK_ONLY:x>; whole archives as $<LINK_LIBRARY:F,x>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[^,]*,(.*)>$" "\\1" item "${item}")
      if(TARGET ${item} AND NOT item IN_LIST seen)
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          list(APPEND seen ${item})
          list(APPEND queue ${item})
        endif()
      endif()
    endforeach()
  endwhile()
  set(shared)
  foreach(target IN LISTS seen)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared ${target})
    endif()
  endforeach()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# Called once the product's targets exist.
function(tolvar_install_product)
  set(programs tolvar-setup tolvar-reg tolvar-asiohost tolvar-sign)
  # Loaded by path at run time, not linked.
  set(loaded Tesslink Tessasio VarnethTolvarX)
  set(beside Tesshub Tesswatch Tessmend TolvarX tolvar-devhost ${loaded})
  tolvar_shared_libraries(linked ${programs} ${beside})
  list(REMOVE_ITEM linked ${loaded})

  tolvar_install_folder_modes(note)

  install(TARGETS ${programs} RUNTIME DESTINATION bin)
  set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${TOLVAR_SOFTWARE_DIR}")
  install(TARGETS ${beside} ${linked}
    RUNTIME DESTINATION ${TOLVAR_SOFTWARE_DIR}
    LIBRARY DESTINATION ${TOLVAR_SOFTWARE_DIR})
  set_target_properties(${beside} ${linked} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${TOLVAR_DRIVER_MANIFEST} DESTINATION ${TOLVAR_SOFTWARE_DIR})

  # The device host finds its driver beside its own file, which a link does not move.
  set(links ${CMAKE_BINARY_DIR}/installed-links)
  file(MAKE_DIRECTORY ${links})
  file(CREATE_LINK ../${TOLVAR_SOFTWARE_DIR}/tolvar-devhost ${links}/tolvar-devhost SYMBOLIC)
  install(FILES ${links}/tolvar-devhost DESTINATION bin)

  # The manual page of every program on the path, written beside its sources (<program>.1)
  # and compressed as Debian's tools compress one (gzip -9n: no file name or time inside).
  set(pages)
  foreach(program IN LISTS programs ITEMS tolvar-devhost)
    get_target_property(folder ${program} SOURCE_DIR)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND gzip -9n -c ${folder}/${program}.1 > ${page}
      DEPENDS ${folder}/${program}.1 VERBATIM)
    list(APPEND pages ${page})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  install(FILES ${pages} DESTINATION share/man/man1)

  install(DIRECTORY ${PROJECT_SOURCE_DIR}/Panel/Panel/Skin DESTINATION share/tolvar)

  # What an installation needs built: tests that install the build depend on it.
  add_custom_target(installed_product DEPENDS ${programs} ${beside} ${linked} ${pages})
endfunction()
