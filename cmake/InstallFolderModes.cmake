# Run by `cmake --install` (and by CPack) first and last, with TOLVAR_FOLDER_STEP "note" and then
# "set": the folders the installation makes are open to every account (0755) whatever the umask
# of whoever installs. CMake makes the folders it needs with that umask applied (0700 under
# umask 077, whatever CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS asks), so the first run notes
# which of the installation's folders (TOLVAR_INSTALL_FOLDERS, below the prefix), of the prefix
# and of its parents are missing, and the last sets the mode of those it made. Folders that were
# there before (/usr/local/share, say) keep their modes, except the prefix's folders in a staging
# tree (DESTDIR), which a package carries.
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
  # A staging tree (DESTDIR, as CPack gives one) carries the prefix's folders into a package;
  # the packager makes them before the first install rule, with its caller's umask: they are
  # the installation's whether or not they are there now.
  string(LENGTH "$ENV{DESTDIR}" staging)
  set(folder "${top}")
  string(LENGTH "${folder}" length)
  while(staging GREATER 0 AND length GREATER staging)
    list(APPEND TOLVAR_MADE_FOLDERS "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
    string(LENGTH "${folder}" length)
  endwhile()
  list(REMOVE_DUPLICATES TOLVAR_MADE_FOLDERS)
else()
  foreach(folder IN LISTS TOLVAR_MADE_FOLDERS)
    if(IS_DIRECTORY "${folder}")
      file(CHMOD "${folder}"
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endif()
