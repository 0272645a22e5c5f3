ox_add_fuzzer(zip SOURCES zip.cpp DEPS ox_base)
