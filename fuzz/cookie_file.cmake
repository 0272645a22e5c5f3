ox_add_fuzzer(cookie_file SOURCES cookie_file.cpp DEPS ox_network)
