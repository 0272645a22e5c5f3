# The recording device stands in for the gfx backend, so the device's answers can come from the input.
ox_add_fuzzer(mesh_initialize SOURCES mesh_initialize.cpp
  "${PROJECT_SOURCE_DIR}/tests/gfx/support/CallLog.cpp"
  "${PROJECT_SOURCE_DIR}/tests/gfx/support/RecordingDevice.cpp"
  "${PROJECT_SOURCE_DIR}/tests/gfx/support/RecordingObjects.cpp"
  DEPS ox_assets
  INCLUDES "${PROJECT_SOURCE_DIR}/tests")
