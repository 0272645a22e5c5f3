# Only the mesh and interpolation sources: the scene graph would pull in the platform.
find_library(OX_FUZZ_TETGEN_LIBRARY tet REQUIRED)
set(OX_FUZZ_DELAUNAY "${PROJECT_SOURCE_DIR}/src/gi/light-probe/Delaunay.cpp")
set_source_files_properties("${OX_FUZZ_DELAUNAY}" PROPERTIES COMPILE_DEFINITIONS TETLIBRARY)
ox_add_fuzzer(light_probe SOURCES light_probe.cpp "${OX_FUZZ_DELAUNAY}"
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/LightProbe.cpp"
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/SH.cpp"
  DEPS ox_core ox_gfx ox_math ox_base ${OX_FUZZ_TETGEN_LIBRARY})
