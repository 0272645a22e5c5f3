ox_add_fuzzer(base64 SOURCES base64.cpp DEPS ox_base)
