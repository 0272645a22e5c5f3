ox_add_fuzzer(oxz SOURCES oxz.cpp DEPS ox_base)
