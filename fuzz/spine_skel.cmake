ox_add_fuzzer(spine_skel SOURCES spine_skel.cpp DEPS ox_layer_spine)
