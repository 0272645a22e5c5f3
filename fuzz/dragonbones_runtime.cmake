# With the engine stand-ins of the runtime tests.
ox_add_fuzzer(dragonbones_runtime SOURCES dragonbones_runtime.cpp DEPS ox_layer_dragonbones
  INCLUDES "${PROJECT_SOURCE_DIR}/tests")
