ox_add_fuzzer(dragonbones_runtime SOURCES dragonbones_runtime.cpp DEPS ox_layer_dragonbones)
# The engine stand-ins of the runtime tests.
foreach(target dragonbones_runtime ox_fuzz_replay_dragonbones_runtime)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  endif()
endforeach()
