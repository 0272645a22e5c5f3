# Only the mesh and interpolation sources: no scene graph or script engine is needed.
find_library(OX_FUZZ_TETGEN_LIBRARY tet REQUIRED)
ox_add_fuzzer(light_probe SOURCES light_probe.cpp
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/Delaunay.cpp"
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/LightProbe.cpp"
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/SH.cpp"
  DEPS ox_core ox_gfx ox_math ox_base ${OX_FUZZ_TETGEN_LIBRARY})
target_compile_definitions(light_probe PRIVATE TETLIBRARY)
target_include_directories(light_probe PRIVATE "${PROJECT_SOURCE_DIR}/src")
