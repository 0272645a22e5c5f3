ox_add_fuzzer(layout_qualifier_rewrite SOURCES layout_qualifier_rewrite.cpp "${PROJECT_SOURCE_DIR}/tests/core/scene-graph/GameMainStub.cpp" DEPS ox_render_graph_native)
