# Only the mesh and interpolation sources: the scene graph would pull in the platform. TetGen runs
# in its helper program, which the gi library's rules build into the program folder.
set(OX_FUZZ_TETGEN_PROCESS "${PROJECT_SOURCE_DIR}/src/gi/light-probe/TetGenProcess.cpp")
set_source_files_properties("${OX_FUZZ_TETGEN_PROCESS}" PROPERTIES
  COMPILE_DEFINITIONS "OX_HELPER_DIR=\"${CMAKE_BINARY_DIR}/bin\"")
ox_add_fuzzer(light_probe SOURCES light_probe.cpp
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/Delaunay.cpp"
  "${OX_FUZZ_TETGEN_PROCESS}"
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/LightProbe.cpp"
  "${PROJECT_SOURCE_DIR}/src/gi/light-probe/SH.cpp"
  DEPS ox_core ox_gfx ox_math ox_base)
if(OX_BUILD_FUZZ)
  add_dependencies(light_probe ox-tetgen)
else()
  add_dependencies(ox_fuzz_replay_light_probe ox-tetgen)
endif()
