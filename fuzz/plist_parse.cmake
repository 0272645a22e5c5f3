ox_add_fuzzer(plist_parse SOURCES plist_parse.cpp DEPS ox_platform_io)
