# Helpers that every area uses, so warnings, include roots and test registration stay uniform.
include_guard(GLOBAL)

set(OX_WARNINGS -Wall -Wextra)
# -DOX_WERROR=ON treats a warning of our own code as an error (GCC, the project's compiler). CI
# leaves it off, so its compile commands are those of every other build and hit the objects they
# cached; scripts/build fails a CI run on any warning line of the build's output instead.
option(OX_WERROR "Warnings of the project's own code are errors" OFF)
if(OX_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND OX_WARNINGS -Werror)
endif()

# Libraries and test and benchmark binaries compile their sources in batches (CMake's unity
# build): a file is small next to the engine headers it includes, which a batch parses once. A
# batch holds OX_UNITY_BATCH_SIZE files, so editing one file recompiles its batch. A target opts
# out with NO_UNITY; a single file stays on its own with the source property
# SKIP_UNITY_BUILD_INCLUSION. A program links a library's batch whole, so a batch may pull in
# code its program never calls: a library splits off what needs more than its own dependencies.
option(OX_UNITY_BUILD "Compile the sources of libraries, test and benchmark binaries in batches" ON)
set(OX_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a unity-built target")

# ox_batch_sources(<target> <opt-out>): turns the unity build on for <target> unless opted out.
function(ox_batch_sources target opt_out)
  if(OX_UNITY_BUILD AND NOT opt_out)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OX_UNITY_BATCH_SIZE})
  endif()
endfunction()

# ox_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [NO_UNITY])
# A static library whose headers are included from the src/ root ("base/Log.h"). NO_UNITY
# compiles each source on its own (see OX_UNITY_BUILD).
function(ox_add_library name)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  ox_batch_sources(${name} "${A_NO_UNITY}")
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${OX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# ox_add_module(<name> LOADED_BY <library> SOURCES ... [DEPS ...])
# A shared module that <library> loads at run time (ox::loadModuleSymbol), written beside the
# program. Building <library> builds the module.
function(ox_add_module name)
  cmake_parse_arguments(A "" "LOADED_BY" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${OX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  add_dependencies(${A_LOADED_BY} ${name})
endfunction()

# Address-sanitizer leak checks count what the software Vulkan driver keeps in its globals once
# the loader unloads it at exit (the stack then names no module, so no suppression matches).
# Preloaded, the driver is never unloaded and what it keeps stays reachable.
set(OX_SANITIZER_TEST_ENV "")
if(OX_SANITIZE MATCHES "address")
  find_file(OX_LAVAPIPE_LIBRARY libvulkan_lvp.so PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}" NO_DEFAULT_PATH)
  if(OX_LAVAPIPE_LIBRARY)
    list(APPEND OX_SANITIZER_TEST_ENV "LD_PRELOAD=${OX_LAVAPIPE_LIBRARY}" "ASAN_OPTIONS=verify_asan_link_order=0")
  endif()
endif()
# The undefined-behaviour sanitizer prints its report and carries on: without this a test whose
# code hit one would still pass.
if(OX_SANITIZE MATCHES "undefined")
  list(APPEND OX_SANITIZER_TEST_ENV "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

# ox_add_test(<name> SOURCES ... DEPS ... [LABELS ...] [ENV ...] [TIMEOUT s] [SERIAL] [NO_UNITY])
# One GoogleTest binary per area; each test case becomes a CTest test with the area's labels.
# SERIAL keeps the binary's tests from running beside others (tests that need the X input focus).
# NO_UNITY compiles each source on its own (see OX_UNITY_BUILD).
function(ox_add_test name)
  cmake_parse_arguments(A "SERIAL;NO_UNITY" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  ox_batch_sources(${name} "${A_NO_UNITY}")
  target_compile_options(${name} PRIVATE ${OX_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  ox_set_v8_rpath(${name})
  # gtest_discover_tests flattens list-valued properties (several labels or variables), so
  # the properties are set by a file of our own that CTest reads after the discovered tests.
  # Listing the tests of a sanitizer build's large binaries on a loaded machine takes longer than
  # the default 5 s.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  list(APPEND A_ENV ${OX_SANITIZER_TEST_ENV})
  set(properties "LABELS [==[${A_LABELS}]==] TIMEOUT ${A_TIMEOUT}")
  if(A_ENV)
    string(APPEND properties " ENVIRONMENT [==[${A_ENV}]==]")
  endif()
  if(A_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${properties_file}"
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ${properties})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# ox_add_bench(<name> SOURCES ... DEPS ... [NO_UNITY])
function(ox_add_bench name)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  ox_batch_sources(${name} "${A_NO_UNITY}")
  target_compile_options(${name} PRIVATE ${OX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  ox_set_v8_rpath(${name})
endfunction()
