# Third-party packages, all from Debian (scripts/bootstrap installs them). Headers of imported
# targets are system headers, so -Wall -Wextra stays about our own code.
include_guard(GLOBAL)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(V8 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(ICU 72 REQUIRED COMPONENTS uc)
find_package(SDL2 CONFIG REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
find_package(tinyxml2 CONFIG REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
find_package(SQLite3 REQUIRED)
# glslang's config needs Threads::Threads, found above.
find_package(glslang CONFIG REQUIRED)
# The SPIR-V grammar's enums (spv::Op, spv::Decoration, ...) for the passes that walk modules.
find_path(OX_SPIRV_HEADERS spirv/unified1/spirv.hpp REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS container stacktrace_basic)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(RapidJSON CONFIG REQUIRED)
find_package(OpenAL REQUIRED)
find_package(meshoptimizer CONFIG REQUIRED)

if(OX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(OX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Gives an executable the run path of the unpacked V8 library.
function(ox_set_v8_rpath target)
  set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "${V8_LIBRARY_DIR}")
endfunction()
