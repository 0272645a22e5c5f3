# The cookie file's reader alone: the network library would pull in the socket layers and the platform.
ox_add_fuzzer(cookie_file SOURCES cookie_file.cpp "${PROJECT_SOURCE_DIR}/src/network/HttpCookie.cpp" DEPS ox_base)
