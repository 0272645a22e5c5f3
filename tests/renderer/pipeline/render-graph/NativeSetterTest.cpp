// The handle behind every builder: names, custom behaviour and values land on its own vertex,
// only while the setup it was made in lasts.

#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "math/Vec4.h"
#include "renderer/pipeline/render-graph/NativeSetter.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

using Handle = NativeSetterFor<Setter>;

struct SetterTest : ::testing::Test {
    Allocator alloc;
    LayoutGraphData layout{alloc};
    RenderGraph graph{alloc};
    uint32_t pass{0};
    uint32_t queue{0};

    void SetUp() override {
        test::addNames(layout, {"ox_tex"}, {"ox_v"});
        pass = addVertex(RasterPassTag{}, "pass", "default", graph, NULL_VERTEX, RasterPass(alloc));
        queue = addVertex(QueueTag{}, "queue", "default", graph, pass, QueueHint::NONE, 1U, 0U);
    }
    Handle handle(uint32_t node) { return Handle(nullptr, &graph, node, &layout, 0U); }
};

TEST_F(SetterTest, WritesLandOnTheHandlesOwnVertex) {
    Handle h = handle(queue);
    Setter &setter = h;
    setter.setName("renamed");
    setter.setCustomBehavior("custom-draw");
    setter.setVec4("ox_v", Vec4(1, 2, 3, 4));
    setter.setArrayBuffer("ox_v", nullptr); // null is ignored
    EXPECT_EQ(setter.getName(), "renamed");
    EXPECT_EQ(view(graph.names[queue]), "renamed");
    EXPECT_EQ(view(graph.names[pass]), "pass");
    EXPECT_EQ(view(graph.data[queue].custom), "custom-draw");
    ASSERT_EQ(graph.data[queue].constants.size(), 1U);
    EXPECT_EQ(graph.data[queue].constants.begin()->second.size(), 16U);
    EXPECT_TRUE(graph.data[pass].constants.empty());

    h.setVec4ArraySize("ox_v", 2);
    h.setVec4ArrayElem("ox_v", Vec4(7, 7, 7, 7), 1);
    EXPECT_EQ(graph.data[queue].constants.begin()->second.size(), 32U);
}

TEST_F(SetterTest, StaleOrOutOfRangeHandlesTouchNothing) {
    Handle old = handle(queue);
    Handle outside = handle(57);
    graph = RenderGraph(alloc); // the next frame's setup
    const uint32_t v0 = addVertex(RasterPassTag{}, "new pass", "", graph, NULL_VERTEX, RasterPass(alloc));
    addVertex(QueueTag{}, "new queue", "", graph, v0, QueueHint::NONE, 1U, 0U);

    for (Handle *h : {&old, &outside}) {
        const std::string out = ox::test::captureStdout([&] {
            h->setName("late");
            h->setCustomBehavior("late");
            h->setVec4("ox_v", Vec4(1, 1, 1, 1));
            h->setBuiltinCameraConstants(nullptr);
            EXPECT_EQ(h->getName(), "");
        });
        EXPECT_NE(out.find("earlier setup or names no vertex"), std::string::npos);
    }
    EXPECT_EQ(view(graph.names[1]), "new queue");
    EXPECT_TRUE(graph.data[1].custom.empty() && graph.data[1].constants.empty());
}

TEST_F(SetterTest, BuiltinConstantsWithoutTheirObjectsWriteNothing) {
    Handle h = handle(queue);
    const std::string out = ox::test::captureStdout([&] {
        h.setBuiltinCameraConstants(nullptr);
        h.setBuiltinSpotLightFrustumConstants(nullptr);
        h.setBuiltinRangedDirectionalLightConstants(nullptr, nullptr);
    });
    EXPECT_NE(out.find("no camera or light given"), std::string::npos);
    EXPECT_TRUE(graph.data[queue].constants.empty());
}

} // namespace
} // namespace ox::render
