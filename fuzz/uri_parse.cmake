# The parser alone: the network library would pull in the platform and the script engine.
ox_add_fuzzer(uri_parse SOURCES uri_parse.cpp "${PROJECT_SOURCE_DIR}/src/network/Uri.cpp" DEPS ox_base)
