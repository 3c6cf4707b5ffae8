# Unity builds: the C++ sources of a target compiled a batch at a time, each batch one source
# that includes them, so that the headers they share are read and their templates instantiated
# once a batch instead of once a source.
#
# CMake's own unity files include their sources by absolute path, which makes every clone's
# compiles different to the compiler cache. Ours name them relative to the source root (which
# every target has on its include path), so a clone in another folder reuses the cache.
#
# Left out, and compiled on their own: sources with options or definitions of their own, those
# generated into the build, C sources, and those named in UnitySeparate.cmake (whose names clash
# with a neighbour's once they share a unit). TOLVAR_UNITY_BUILD=OFF compiles every source on
# its own, which shows a source that leans on an include of its neighbour's.

option(TOLVAR_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(TOLVAR_UNITY_BATCH 8 CACHE STRING "Sources in one unity batch")
include(UnitySeparate)

# The targets that compile sources, below the given folders.
function(tolvar_targets_below out)
  set(targets)
  set(folders ${ARGN})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(here DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${here})
    list(APPEND folders ${below})
  endwhile()
  set(built)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      list(APPEND built ${target})
    endif()
  endforeach()
  set(${out} ${built} PARENT_SCOPE)
endfunction()

# Whether the source (an absolute path) may share a unit with others in the target.
function(tolvar_unity_mergeable out target source)
  set(${out} FALSE PARENT_SCOPE)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE inSources)
  cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE inBuild)
  if(NOT source MATCHES "\\.cpp$" OR NOT inSources OR inBuild)
    return()
  endif()
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
  if(relative IN_LIST TOLVAR_UNITY_SEPARATE)
    return()
  endif()
  foreach(property GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
          INCLUDE_DIRECTORIES)
    get_source_file_property(value "${source}" TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(tolvar_unity_build target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(kept)
  set(batch)
  set(units)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      list(APPEND kept "${source}")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE path)
    tolvar_unity_mergeable(mergeable ${target} "${path}")
    if(mergeable)
      list(APPEND batch "${path}")
    else()
      list(APPEND kept "${path}")
    endif()
  endforeach()
  list(LENGTH batch count)
  if(count LESS 2)
    return()
  endif()
  # As many units as the batch size asks for, the sources shared out evenly among them.
  math(EXPR unitCount "(${count} + ${TOLVAR_UNITY_BATCH} - 1) / ${TOLVAR_UNITY_BATCH}")
  set(index 0)
  foreach(path IN LISTS batch)
    math(EXPR unit "${index} * ${unitCount} / ${count}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    string(APPEND content_${unit} "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
  endforeach()
  math(EXPR last "${unitCount} - 1")
  foreach(unit RANGE ${last})
    set(file "${PROJECT_BINARY_DIR}/unity/${target}_${unit}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${content_${unit}}")
    list(APPEND units "${file}")
  endforeach()
  # A change to a merged source rebuilds its unit through the compiler's dependency file.
  set_target_properties(${target} PROPERTIES SOURCES "${kept};${units}")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# Every target below the given folders, built in batches unless TOLVAR_UNITY_BUILD is off.
function(tolvar_unity_build_below)
  if(NOT TOLVAR_UNITY_BUILD)
    return()
  endif()
  tolvar_targets_below(targets ${ARGN})
  foreach(target IN LISTS targets)
    tolvar_unity_build(${target})
  endforeach()
endfunction()
