# Project-wide build settings and the helpers every folder uses.

include(TolvarUnity)

# TOLVAR_TEST_PCH: the test programs share one precompiled header (tests/support). Each compile
# that uses it saves more than a second of its processor time, but maps the same large file:
# with many compiles at once (8 here) their page faults on it contend, and the build takes
# longer than without. tools/build turns it on for machines of up to 4 processors.
# gcc only: clang's compiled header names the files it was made from by their full path, which
# in another clone's build (handed over by the cache) would be wrong.
option(TOLVAR_TEST_PCH "Compile the test programs with a precompiled header (gcc)" OFF)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TOLVAR_TEST_PCH OFF)
endif()

# The compiler cache, shared by every clone on the machine: paths below the source root are
# hashed relative to it and the working folder is left out, so a fresh clone in another folder
# (CI's) finds what an earlier one compiled. Its size holds the three variants.
find_program(TOLVAR_CCACHE ccache)
if(TOLVAR_CCACHE)
  # With the precompiled header the cache must be told that a header's macros and a fresh
  # header's times do not matter: it hashes the compiled header itself, which it returns
  # byte for byte to any clone, so the compiles that use it are answered too.
  set(pch_sloppiness)
  if(TOLVAR_TEST_PCH)
    set(pch_sloppiness CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  endif()
  set(TOLVAR_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_MAXSIZE=30G ${pch_sloppiness} ${TOLVAR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${TOLVAR_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TOLVAR_CCACHE_LAUNCHER})
endif()

# TOLVAR_SANITIZE: "" (none), "address" (AddressSanitizer with UndefinedBehaviorSanitizer)
# or "thread" (ThreadSanitizer).
set(TOLVAR_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
if(TOLVAR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Programs of this build carry over a million relocations (the checks' source locations, the
  # globals' descriptors), which the loader applies at each start of a position-independent
  # program: most of a short test process's time. Linked at a fixed address, they need none.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
elseif(TOLVAR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TOLVAR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TOLVAR_SANITIZE must be empty, address or thread")
endif()

# The sanitizer builds keep only what their reports need of the debug information, the line
# tables that name file and line: full information costs their compiles and links dearly.
# They optimise less, as the sanitizers' own advice has it: their reports read closer to the
# source, and they compile much faster.
if(TOLVAR_SANITIZE)
  add_compile_options(-O1)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()

# mold links the many test programs in a fraction of the system linker's time.
find_program(TOLVAR_MOLD mold)
if(TOLVAR_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# For the shared libraries that must resolve every symbol when they are linked. clang links a
# sanitizer's runtime into programs only, so its sanitizer builds leave those to the program.
set(TOLVAR_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND TOLVAR_SANITIZE)
  set(TOLVAR_NO_UNDEFINED "")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# TOLVAR_WARNINGS_AS_ERRORS: a warning fails the build. tools/build turns it on for every build it
# makes (tools/run's and tools/test's alike), so that the tree stays without warnings; a build
# configured by hand leaves it off, so that a newer compiler's new warning stops nobody there.
option(TOLVAR_WARNINGS_AS_ERRORS "Fail the build on any compiler warning" OFF)
if(TOLVAR_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# clang reads the lock annotations (ZIZizuzorir/System/ThreadAnnotations.h): a member touched
# without its lock, or a lock left held, fails the build.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

# TOLVAR_FUZZ: builds the libFuzzer targets (clang only), with every library instrumented for
# coverage. Combine with TOLVAR_SANITIZE=address.
option(TOLVAR_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(TOLVAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVAR_FUZZ needs clang: configure with CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Programs and libraries we build land in one folder, so that a program finds
# its siblings (the server, the client library, the driver) next to itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# tolvar_use_test_pch(<target>): a test program compiled with the shared precompiled header,
# when the build has one (TOLVAR_TEST_PCH).
function(tolvar_use_test_pch target)
  if(TOLVAR_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM tolvar_test_pch)
  endif()
endfunction()

# What CTest is told a test labelled "slow" costs. CTest starts the tests of the highest cost first,
# and a fresh clone has no record of what each took: started last, a test of a minute would run on
# alone after the rest.
set(TOLVAR_SLOW_TEST_COST 60)

# tolvar_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS ...] [TIMEOUT seconds]
#                  [NETWORK | PEER_NAMESPACE])
# One GoogleTest executable; each test case becomes its own CTest entry and
# therefore its own process with its own TOLVAR_ROOT (see tests/support).
# DEPENDS names programs the tests start, so that they are built with the tests.
# ENVIRONMENT sets variables (NAME=value) for each test of the program. TIMEOUT bounds each
# test in seconds (300 when not given).
# The label "concurrency" also puts the executable into the ThreadSanitizer run. The label "slow"
# (cases that take seconds of real time) also makes CTest start the program's cases first.
# NETWORK starts each process in a network namespace of its own (needs root), made before
# the process starts; PEER_NAMESPACE adds a second one joined to it by a veth pair
# (tests/support/Net/run-in-network-namespace). Both imply the label "concurrency".
function(tolvar_add_test name)
  cmake_parse_arguments(T "NETWORK;PEER_NAMESPACE" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tolvar_test_main ${T_LIBS})
  tolvar_use_test_pch(${name})
  if(T_NETWORK OR T_PEER_NAMESPACE)
    set(launcher "${PROJECT_SOURCE_DIR}/tests/support/Net/run-in-network-namespace")
    if(T_PEER_NAMESPACE)
      list(APPEND launcher --peer-namespace)
    endif()
    # gtest_discover_tests starts the program through this, to list its tests and to run them.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    list(APPEND T_LABELS concurrency)
    list(REMOVE_DUPLICATES T_LABELS)
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if("slow" IN_LIST T_LABELS)
    list(APPEND props COST ${TOLVAR_SLOW_TEST_COST})
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  # Listing a program's tests takes a second but may take far longer on a machine at three times
  # its processors' load (a network namespace is made first for some); the 5 s CMake gives it by
  # default then ends the whole CTest run before a test has run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY TOLVAR_TEST_TARGETS ${name})
  if("concurrency" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TOLVAR_CONCURRENCY_TARGETS ${name})
  endif()
endfunction()

# tolvar_add_fuzz_target(<name> SOURCES ... [LIBS ...] [DEPENDS ...])
# A libFuzzer entry point (LLVMFuzzerTestOneInput in SOURCES) over one kind of outside input,
# with its corpus in tests/fuzz/corpus/<name>. Every build replays the corpus through the
# entry point as the test <name>_corpus (so an input that once found a fault keeps being
# checked without clang); a TOLVAR_FUZZ build also makes the fuzzer bin/<name>_fuzzer, which
# tools/fuzz runs.
function(tolvar_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name}_corpus ${F_SOURCES})
  target_link_libraries(${name}_corpus PRIVATE tolvar_corpus_replay tolvar_test_main ${F_LIBS})
  tolvar_use_test_pch(${name}_corpus)
  if(F_DEPENDS)
    add_dependencies(${name}_corpus ${F_DEPENDS})
  endif()
  add_test(NAME ${name}_corpus COMMAND ${name}_corpus)
  set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY TOLVAR_TEST_TARGETS ${name}_corpus)
  if(TOLVAR_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    if(F_DEPENDS)
      add_dependencies(${name}_fuzzer ${F_DEPENDS})
    endif()
    set_property(GLOBAL APPEND PROPERTY TOLVAR_FUZZ_TARGETS ${name}_fuzzer)
  endif()
endfunction()

# Called once at the end of tests/: aggregate targets for the test scripts.
function(tolvar_finish_tests)
  get_property(all GLOBAL PROPERTY TOLVAR_TEST_TARGETS)
  get_property(conc GLOBAL PROPERTY TOLVAR_CONCURRENCY_TARGETS)
  add_custom_target(all_tests DEPENDS ${all})
  add_custom_target(concurrency_tests DEPENDS ${conc})
  if(TOLVAR_FUZZ)
    get_property(fuzzers GLOBAL PROPERTY TOLVAR_FUZZ_TARGETS)
    add_custom_target(fuzzers DEPENDS ${fuzzers})
  endif()
endfunction()

# tolvar_add_resource(<target> <type> <name> <file>)
# Compiles <file> into <target> as its resource <name> of type <type>, which FindResourceW
# (and the framework's resource loaders) find in that module by name and type.
function(tolvar_add_resource target type name file)
  get_filename_component(path "${file}" ABSOLUTE)
  if(path MATCHES "[\"\\\\]" OR "${type}${name}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "tolvar_add_resource: quotes and backslashes cannot be compiled in: ${type} ${name} ${path}")
  endif()
  string(MAKE_C_IDENTIFIER "tolvar_resource_${target}_${type}_${name}" TOLVAR_RESOURCE_SYMBOL)
  set(TOLVAR_RESOURCE_TYPE "${type}")
  set(TOLVAR_RESOURCE_NAME "${name}")
  set(TOLVAR_RESOURCE_FILE "${path}")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/resources/${TOLVAR_RESOURCE_SYMBOL}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/Resource.cpp.in" "${source}" @ONLY)
  # The assembler reads the file: rebuild when it changes.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${path}" SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE "${source}")
  target_link_libraries(${target} PRIVATE platform_files)
endfunction()

# product: every library and program below the given folders (not the tests), so that a build
# can compile the whole product without the test programs.
function(tolvar_add_product_target)
  tolvar_targets_below(built ${ARGN})
  add_custom_target(product DEPENDS ${built})
endfunction()
