# The recording device stands in for the gfx backend, so the device's answers can come from the input.
ox_add_fuzzer(mesh_initialize SOURCES mesh_initialize.cpp
  "${PROJECT_SOURCE_DIR}/tests/renderer/support/CallLog.cpp"
  "${PROJECT_SOURCE_DIR}/tests/renderer/support/RecordingDevice.cpp"
  "${PROJECT_SOURCE_DIR}/tests/renderer/support/RecordingObjects.cpp"
  DEPS ox_assets)
if(OX_BUILD_FUZZ)
  target_include_directories(mesh_initialize PRIVATE "${PROJECT_SOURCE_DIR}/tests")
else()
  target_include_directories(ox_fuzz_replay_mesh_initialize PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
