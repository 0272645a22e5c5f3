ox_add_fuzzer(spine_json SOURCES spine_json.cpp DEPS ox_layer_spine)
