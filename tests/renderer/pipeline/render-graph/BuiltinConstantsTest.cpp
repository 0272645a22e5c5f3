// The built-in camera values as a table of what the shaders read, written by name into a
// vertex's values.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "LayoutFixture.h"
#include "shading/layouts/DebugView.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/NativePasses.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"
#include "renderer/pipeline/render-graph/records/RenderData.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/Light.h"

namespace ox::render {
namespace {

struct CameraConstantsTest : ::testing::Test {
    Allocator alloc;
    LayoutGraphData layout{alloc};
    RenderData data{alloc};
    IntrusivePtr<pipeline::PipelineSceneData> sceneData{new pipeline::PipelineSceneData()};
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};

    CameraConstantsTest() {
        test::addNames(layout, {},
                       {"ox_exposure", "ox_mainLitDir", "ox_mainLitColor", "ox_fogColor", "ox_nearFar",
                        "ox_screenScale"});
    }
    std::vector<float> value(const char *name) const {
        const auto &bytes = data.constants.at(findName(layout.uniformIndex, name)->value);
        std::vector<float> floats(bytes.size() / sizeof(float));
        std::memcpy(floats.data(), bytes.data(), bytes.size());
        return floats;
    }
};

// The engine's own names are looked up once per layout graph; names the graph gains later (a
// layout made step by step, as the editor does) are found then, and the values land under them.
TEST_F(CameraConstantsTest, NamesTheLayoutGainsAfterAWriteAreFound) {
    setCameraUBOValues(*camera, layout, *sceneData, nullptr, data);
    EXPECT_EQ(data.constants.size(), 6U);
    test::addNames(layout, {}, {"ox_viewPort"});
    setCameraUBOValues(*camera, layout, *sceneData, nullptr, data);
    EXPECT_EQ(data.constants.size(), 7U);
    EXPECT_EQ(value("ox_viewPort").size(), 4U);
}

TEST_F(CameraConstantsTest, ExposureMainLightAndFogValues) {
    sceneData->setHDR(false);
    sceneData->setShadingScale(0.5F);
    sceneData->getFog()->colorArray = Vec4(0.1F, 0.2F, 0.3F, 0.9F);
    camera->exposure = 0.5F;
    camera->nearClip = 2;
    camera->farClip = 300;
    setCameraUBOValues(*camera, layout, *sceneData, nullptr, data);
    using V = std::vector<float>;
    EXPECT_EQ(value("ox_exposure"), (V{0.5F, 2.F, 0.F, 38400.F}));
    EXPECT_EQ(value("ox_mainLitDir"), (V{0, 0, 1, 0}));
    EXPECT_EQ(value("ox_mainLitColor"), (V{0, 0, 0, 0}));
    EXPECT_EQ(value("ox_fogColor"), (V{0.1F, 0.2F, 0.3F, 0.3F})); // blue repeated, not alpha
    EXPECT_EQ(value("ox_screenScale"), (V{0.5F, 0.5F, 2.F, 2.F}));
    EXPECT_EQ(value("ox_nearFar")[1], 300.F);

    scene::DirectionalLight sun;
    sun.direction = Vec3(0, -1, 0);
    sun.color = Vec3(1, 0.5F, 0.25F);
    sun.illuminanceHDR = 1000;
    sceneData->setHDR(true);
    setCameraUBOValues(*camera, layout, *sceneData, &sun, data);
    EXPECT_EQ(value("ox_exposure")[2], 1.F);
    EXPECT_EQ(value("ox_mainLitDir"), (V{0, -1, 0, 0}));
    EXPECT_EQ(value("ox_mainLitColor"), (V{1, 0.5F, 0.25F, 500.F}));
}

TEST(DebugViewMode, DefaultViewIsZeroAndOthersEncodeTheirModes) {
    EXPECT_EQ(debugViewMode(nullptr), Vec4(0, 0, 0, 0));
    pipeline::DebugView view;
    view.enableAllCompositeMode(true);
    view.setLightingWithAlbedo(true);
    view.setCsmLayerColoration(false);
    EXPECT_EQ(debugViewMode(&view), Vec4(0, 0, 0, 0));

    view.setSingleMode(5);
    view.enableAllCompositeMode(false);
    view.enableCompositeMode(0, true);
    view.enableCompositeMode(1, true);
    view.enableCompositeMode(8, true);
    view.setLightingWithAlbedo(false);
    view.setCsmLayerColoration(true);
    EXPECT_EQ(debugViewMode(&view), Vec4(5, 11, 1, 10000000));
}

// A pass made through the pipeline carries its size constants from the start, and so does each
// of its subpasses.
TEST(RasterPassConstants, ANewPassAndItsSubpassesHaveTheirScreenSize) {
    Allocator alloc;
    LayoutGraphData layout(alloc);
    addVertex(RenderStageTag{}, NULL_VERTEX, "default", 0, PipelineLayoutData(alloc), RenderStageData(alloc), layout);
    test::addNames(layout, {}, {"ox_screenSize"});
    RenderGraph graph(alloc);
    std::unique_ptr<RenderPassBuilder> pass(addRenderPass(PassSite{nullptr, &graph, &layout}, 640, 400, "default"));
    std::unique_ptr<RenderSubpassBuilder> subpass(pass->addRenderSubpass(""));
    std::unique_ptr<MultisampleRenderSubpassBuilder> multisampled(pass->addMultisampleRenderSubpass(4, 0, ""));
    const struct {
        const char *what;
        uint32_t vertex;
    } cases[] = {{"pass", 0}, {"subpass", 1}, {"multisample subpass", 2}};
    ASSERT_EQ(graph.numVertices(), 3U);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto &constants = graph.data[c.vertex].constants;
        const auto it = constants.find(findName(layout.uniformIndex, "ox_screenSize")->value);
        ASSERT_NE(it, constants.end());
        float size[4];
        ASSERT_EQ(it->second.size(), sizeof(size));
        std::memcpy(size, it->second.data(), sizeof(size));
        EXPECT_EQ(Vec4(size[0], size[1], size[2], size[3]), Vec4(640, 400, 1.F / 640, 1.F / 400));
    }
}


// The values are gathered once for a set-up's passes of one size: passes of other sizes in the
// same set-up, and the same passes set up again, each carry their own size.
TEST(RasterPassConstants, EachPassOfASetupHasItsOwnSize) {
    Allocator alloc;
    LayoutGraphData layout(alloc);
    addVertex(RenderStageTag{}, NULL_VERTEX, "default", 0, PipelineLayoutData(alloc), RenderStageData(alloc), layout);
    test::addNames(layout, {}, {"ox_screenSize"});
    const uint32_t id = findName(layout.uniformIndex, "ox_screenSize")->value;
    RenderGraph graph(alloc);
    const std::vector<std::pair<uint32_t, uint32_t>> sizes{{640, 400}, {320, 200}, {640, 400}, {8, 8}};
    for (const char *setup : {"first set-up", "set up again", "set up again with other sizes"}) {
        SCOPED_TRACE(setup);
        graph.restart();
        std::vector<std::pair<uint32_t, uint32_t>> now = sizes;
        if (std::string_view(setup) == "set up again with other sizes") std::swap(now[0], now[1]);
        for (const auto &[w, h] : now) {
            std::unique_ptr<RenderPassBuilder> pass(addRenderPass(PassSite{nullptr, &graph, &layout}, w, h, "default"));
        }
        graph.finishSetup();
        ASSERT_EQ(graph.numVertices(), now.size());
        for (uint32_t v = 0; v != graph.numVertices(); ++v) {
            const auto &constants = graph.data[v].constants;
            const auto it = constants.find(id);
            ASSERT_NE(it, constants.end());
            float size[4];
            ASSERT_EQ(it->second.size(), sizeof(size));
            std::memcpy(size, it->second.data(), sizeof(size));
            const auto w = static_cast<float>(now[v].first);
            const auto h = static_cast<float>(now[v].second);
            EXPECT_EQ(Vec4(size[0], size[1], size[2], size[3]), Vec4(w, h, 1.F / w, 1.F / h)) << "pass " << v;
        }
    }
}

} // namespace
} // namespace ox::render
