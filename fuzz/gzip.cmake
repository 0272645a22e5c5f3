ox_add_fuzzer(gzip SOURCES gzip.cpp DEPS ox_base)
