#include "gfx/frame-graph/GraphCases.h"

namespace ox::framegraph::test {
namespace {

using CompileTest = FrameGraphTest;

TEST_F(CompileTest, SmallGraphs) {
    for (const GraphCase &graphCase : graphCases()) {
        SCOPED_TRACE(graphCase.name);
        graphCase.build(*this);
        compileAndExecute();
        EXPECT_EQ(ran, graphCase.ran);
        std::vector<int> ids;
        for (const auto &node : graph.getPassNodes()) {
            if (node->getRefCount()) ids.push_back(node->getDevicePassId());
        }
        EXPECT_EQ(ids, graphCase.devicePassIds);
        EXPECT_EQ(graph.getDevicePasses().size(), graphCase.devicePasses);
        if (graphCase.check) graphCase.check(*this);
        graph.reset();
        ran.clear();
        owned.clear();
    }
}

TEST_F(CompileTest, EmptyGraphDoesNothing) {
    const size_t before = Texture::Allocator::getInstance().objectCount();
    recorder().log().clear();
    compileAndExecute();
    EXPECT_TRUE(graph.getDevicePasses().empty());
    EXPECT_TRUE(callNames().empty());
    EXPECT_EQ(Texture::Allocator::getInstance().objectCount(), before);
}

TEST_F(CompileTest, EmptyDevicePassStillEnablesAutoBarriers) {
    addPass("A", [&](PassNodeBuilder &b) { b.write(transient(b, "T"), color()); });
    recorder().log().clear();
    compileAndExecute();
    EXPECT_EQ(recorder().log().count("Device.enableAutoBarrier"), 1U);
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CompileTest, SecondCompileWithoutResetIsRefused) {
    addPass("A", [&](PassNodeBuilder &b) { b.write(importTarget("I"), color()); });
    graph.compile();
    graph.compile();
    EXPECT_EQ(graph.getDevicePasses().size(), 1U);
    graph.execute();
    EXPECT_EQ(ran, std::vector<std::string>{"A"});
}

} // namespace
} // namespace ox::framegraph::test
