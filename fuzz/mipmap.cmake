ox_add_fuzzer(mipmap SOURCES mipmap.cpp DEPS ox_base)
