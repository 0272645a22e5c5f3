# V8 10.2 as shipped inside Debian's libnode108/libnode-dev, unpacked by scripts/bootstrap.
# Defines the imported target V8::V8 and V8_LIBRARY_DIR (for run paths).
set(OX_V8_PREFIX "${PROJECT_SOURCE_DIR}/build/_deps/libnode/usr" CACHE PATH
    "Prefix of the unpacked libnode108 + libnode-dev packages")

find_library(V8_LIBRARY NAMES node.108 node
  PATHS "${OX_V8_PREFIX}/lib/x86_64-linux-gnu" NO_DEFAULT_PATH)
find_path(V8_INCLUDE_DIR v8.h PATHS "${OX_V8_PREFIX}/include/node" NO_DEFAULT_PATH)

if(V8_INCLUDE_DIR AND EXISTS "${V8_INCLUDE_DIR}/v8-version.h")
  file(STRINGS "${V8_INCLUDE_DIR}/v8-version.h" _v8_ver REGEX "define V8_(MAJOR|MINOR)_VERSION")
  string(REGEX REPLACE ".*V8_MAJOR_VERSION ([0-9]+).*" "\\1" _v8_major "${_v8_ver}")
  string(REGEX REPLACE ".*V8_MINOR_VERSION ([0-9]+).*" "\\1" _v8_minor "${_v8_ver}")
  set(V8_VERSION "${_v8_major}.${_v8_minor}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(V8 REQUIRED_VARS V8_LIBRARY V8_INCLUDE_DIR VERSION_VAR V8_VERSION
  REASON_FAILURE_MESSAGE "run scripts/bootstrap first")

if(V8_FOUND AND NOT TARGET V8::V8)
  get_filename_component(V8_LIBRARY_DIR "${V8_LIBRARY}" DIRECTORY CACHE)
  add_library(V8::V8 SHARED IMPORTED)
  # Node's build of V8: no pointer compression, no sandbox; one internal field on promises.
  set_target_properties(V8::V8 PROPERTIES
    IMPORTED_LOCATION "${V8_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${V8_INCLUDE_DIR}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${V8_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "V8_PROMISE_INTERNAL_FIELD_COUNT=1")
endif()

# V8 is built without RTTI: the sanitizer's vptr check can neither link against nor judge its
# classes, so code that uses V8 builds without that one check.
if(TARGET V8::V8 AND OX_SANITIZE MATCHES "undefined")
  set_property(TARGET V8::V8 APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
