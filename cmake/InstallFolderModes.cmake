# Run by `cmake --install` (and by CPack) first and last, with TOLVAR_FOLDER_STEP "note" and then
# "set": the folders the installation makes are open to every account (0755) whatever the umask
# of whoever installs. CMake makes the folders it needs with that umask applied (0700 under
# umask 077, whatever CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS asks), so the first run notes
# which of the installation's folders (TOLVAR_INSTALL_FOLDERS, below the prefix), of the prefix
# and of its parents are missing, and the last sets the mode of those it made. Folders that were
# there before (/usr/local/share, say) keep their modes.
set(top "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(TOLVAR_FOLDER_STEP STREQUAL "note")
  set(TOLVAR_MADE_FOLDERS)
  foreach(folder IN LISTS TOLVAR_INSTALL_FOLDERS)
    if(NOT EXISTS "${top}/${folder}")
      list(APPEND TOLVAR_MADE_FOLDERS "${top}/${folder}")
    endif()
  endforeach()
  set(folder "${top}")
  while(NOT EXISTS "${folder}")
    list(APPEND TOLVAR_MADE_FOLDERS "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
else()
  foreach(folder IN LISTS TOLVAR_MADE_FOLDERS)
    if(IS_DIRECTORY "${folder}")
      file(CHMOD "${folder}"
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endif()
