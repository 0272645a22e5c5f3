# The layout graph and its serialization alone: the render-graph library's analysis is heavy to build.
set(OX_FUZZ_RECORDS "${PROJECT_SOURCE_DIR}/src/renderer/pipeline/render-graph/records")
ox_add_fuzzer(layout_graph_blob SOURCES layout_graph_blob.cpp
  "${OX_FUZZ_RECORDS}/LayoutGraph.cpp" "${OX_FUZZ_RECORDS}/LayoutGraphArchive.cpp"
  "${OX_FUZZ_RECORDS}/LayoutGraphData.cpp" "${OX_FUZZ_RECORDS}/LayoutGraphSerialization.cpp"
  DEPS ox_shading_layouts ox_gfx ox_base Boost::container)
