# The manifest reader and its path rule alone: the hot-update library would pull in the network.
ox_add_fuzzer(manifest_parse SOURCES manifest_parse.cpp
  "${PROJECT_SOURCE_DIR}/src/extensions/assets-manager/Manifest.cpp"
  "${PROJECT_SOURCE_DIR}/src/extensions/assets-manager/PathRule.cpp"
  DEPS ox_base
  INCLUDES ${RapidJSON_INCLUDE_DIRS})
