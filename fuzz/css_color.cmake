ox_add_fuzzer(css_color SOURCES css_color.cpp DEPS ox_base)
