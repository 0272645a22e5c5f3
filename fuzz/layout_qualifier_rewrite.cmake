# The rewrite alone with the program library it reads: the render graph would pull in the scene,
# the pipelines and the script modules.
set(OX_FUZZ_RENDER_GRAPH "${PROJECT_SOURCE_DIR}/src/renderer/pipeline/render-graph")
ox_add_fuzzer(layout_qualifier_rewrite SOURCES layout_qualifier_rewrite.cpp
  "${OX_FUZZ_RENDER_GRAPH}/execution/ShaderLayoutConversion.cpp"
  "${OX_FUZZ_RENDER_GRAPH}/records/LayoutGraphUtils.cpp"
  "${PROJECT_SOURCE_DIR}/tests/core/scene-graph/GameMainStub.cpp"
  DEPS ox_shading_programs Boost::container)
