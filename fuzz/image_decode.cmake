ox_add_fuzzer(image_decode SOURCES image_decode.cpp DEPS ox_platform_io)
