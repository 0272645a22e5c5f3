# The recording device stands in for the gfx backend, so the device's answers can come from the input.
ox_add_fuzzer(mesh_initialize SOURCES mesh_initialize.cpp
  "${PROJECT_SOURCE_DIR}/tests/renderer/support/CallLog.cpp"
  "${PROJECT_SOURCE_DIR}/tests/renderer/support/RecordingDevice.cpp"
  "${PROJECT_SOURCE_DIR}/tests/renderer/support/RecordingObjects.cpp"
  DEPS ox_assets
  INCLUDES "${PROJECT_SOURCE_DIR}/tests")
