// The additive light queue: one light block per valid light in one dynamic buffer, culled per
// model, one additive draw per lit opaque sub-model and light.

#include <tuple>

#include "ForwardFixture.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "renderer/pipeline/classic/RenderAdditiveLightQueue.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/forward/ForwardStage.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::pipeline::test {
namespace {

class AdditiveLightQueueTest : public ForwardRecordingTest {
protected:
    void SetUp() override {
        ForwardRecordingTest::SetUp();
        world.update(1);
        ASSERT_NE(forwardStage(), nullptr);
        queue = forwardStage()->getAdditiveLightQueue();
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        lights.clear();
        nodes.clear();
        ForwardRecordingTest::TearDown();
    }

    PipelineSceneData &sceneData() { return *forward.pipeline->getPipelineSceneData(); }
    gfx::CommandBuffer *cmdBuff() { return forward.pipeline->getCommandBuffers()[0]; }

    template <typename L>
    L *light(const Vec3 &position) {
        IntrusivePtr<Node> node(new Node());
        node->setPosition(position);
        IntrusivePtr<L> made(new L());
        made->initialize();
        made->setNode(node);
        nodes.push_back(node);
        lights.emplace_back(made.get());
        return made;
    }
    // Culling's result for the camera: both world models and the given lights.
    void gather(const std::vector<const scene::Light *> &valid) {
        sceneData().clearRenderObjects();
        sceneData().addRenderObject({1.0F, world.cube});
        sceneData().addRenderObject({2.0F, world.quad});
        sceneData().setValidPunctualLights(valid);
        device->log().clear();
        queue->gatherLightPasses(world.camera, cmdBuff());
    }
    std::vector<float> block(uint32_t index) const {
        const auto &data = queue->getLightData();
        const size_t begin = static_cast<size_t>(index) * queue->getLightElementCount();
        return {data.begin() + static_cast<std::ptrdiff_t>(begin), data.begin() + static_cast<std::ptrdiff_t>(begin) + 20};
    }

    RenderAdditiveLightQueue *queue{nullptr};
    std::vector<IntrusivePtr<Node>> nodes;
    std::vector<IntrusivePtr<scene::Light>> lights;
};

TEST_F(AdditiveLightQueueTest, LightBlocksFollowTheKindOfLight) {
    auto *sphere = light<scene::SphereLight>(Vec3(1, 2, 3));
    sphere->setRange(4.0F);
    sphere->setSize(0.5F);
    sphere->luminanceHDR = 2.0F;
    sphere->luminanceLDR = 0.7F;
    sphere->color = Vec3(0.5F, 0.25F, 1.0F);
    sphere->useColorTemperature = true;
    sphere->colorTemperatureRGB = Vec3(1.0F, 0.5F, 2.0F);
    auto *spot = light<scene::SpotLight>(Vec3(-1, 1, 0));
    spot->setRange(5.0F);
    spot->setSize(0.25F);
    spot->setSpotAngle(1.0F);
    spot->setAngleAttenuationStrength(0.3F);
    spot->luminanceHDR = 3.0F;
    spot->luminanceLDR = 0.6F;
    auto *point = light<scene::PointLight>(Vec3(0, 2, 0));
    point->setRange(6.0F);
    point->luminanceHDR = 4.0F;
    point->luminanceLDR = 0.9F;
    auto *ranged = light<scene::RangedDirectionalLight>(Vec3(2, 0, 0));
    nodes.back()->setScale(Vec3(2, 4, 6));
    ranged->illuminanceHDR = 5.0F;
    ranged->illuminanceLDR = 0.8F;
    for (auto &l : lights) l->update();
    world.camera->exposure = 0.5F;
    const float spotDirection[3] = {spot->direction.x, spot->direction.y, spot->direction.z};

    struct Case {
        bool hdr;
        std::vector<std::vector<float>> blocks; // floats 0-19, per light
    };
    const float s = 10000.0F * 0.5F; // light meter scale × exposure
    const Case cases[] = {
        {false,
         {{1, 2, 3, 1, 0.5F, 0.125F, 2, 0.7F, 0.5F, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {-1, 1, 0, 2, 1, 1, 1, 0.6F, 0.25F, 5, std::cos(0.5F), 0, spotDirection[0], spotDirection[1],
           spotDirection[2], 0, 0, 0, 0, 0.3F},
          {0, 2, 0, 3, 1, 1, 1, 0.9F, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {2, 0, 0, 4, 1, 1, 1, 0.8F, 1, 0, 0, 0, 0, 0, -1, 0, 1, 2, 3, 0}}},
        {true,
         {{1, 2, 3, 1, 0.5F, 0.125F, 2, 2 * s, 0.5F, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {-1, 1, 0, 2, 1, 1, 1, 3 * s, 0.25F, 5, std::cos(0.5F), 0, spotDirection[0], spotDirection[1],
           spotDirection[2], 0, 0, 0, 0, 0.3F},
          {0, 2, 0, 3, 1, 1, 1, 4 * s, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {2, 0, 0, 4, 1, 1, 1, 5 * s, 1, 0, 0, 0, 0, 0, -1, 0, 1, 2, 3, 0}}},
    };
    for (const Case &c : cases) {
        sceneData().setHDR(c.hdr);
        gather({sphere, spot, point, ranged});
        for (uint32_t i = 0; i < 4; ++i) {
            const std::vector<float> got = block(i);
            for (size_t k = 0; k < 20; ++k) {
                EXPECT_FLOAT_EQ(got[k], c.blocks[i][k]) << "hdr " << c.hdr << " light " << i << " float " << k;
            }
        }
    }
    // The whole buffer goes up in one update, slots beyond the valid lights included.
    EXPECT_EQ(device->log().count("CommandBuffer.updateBuffer"), 5U) << "the light buffer and four shadow blocks";
    bool wholeBuffer = false;
    for (const auto &r : device->log().records()) {
        if (r.name == "CommandBuffer.updateBuffer" && r.args[1] == gfx::test::Arg(16U * 256U)) wholeBuffer = true;
    }
    EXPECT_TRUE(wholeBuffer);
}

TEST_F(AdditiveLightQueueTest, ASpotLightMarksItsShadowMapOnlyWithShadowMapsOn) {
    auto *spot = light<scene::SpotLight>(Vec3(0, 2, 0));
    spot->shadowEnabled = true;
    spot->update();
    scene::Shadows &shadows = *sceneData().getShadows();
    const std::tuple<bool, scene::ShadowType, bool, float> cases[] = {
        {true, scene::ShadowType::SHADOW_MAP, true, 1.0F},
        {true, scene::ShadowType::PLANAR, true, 0.0F},
        {false, scene::ShadowType::SHADOW_MAP, true, 0.0F},
        {true, scene::ShadowType::SHADOW_MAP, false, 0.0F},
    };
    for (const auto &[enabled, type, lightShadow, flag] : cases) {
        shadows.enabled = enabled;
        shadows.type = type;
        spot->shadowEnabled = lightShadow;
        gather({spot});
        EXPECT_EQ(block(0)[11], flag) << enabled << ' ' << static_cast<int>(type) << ' ' << lightShadow;
    }
}

TEST_F(AdditiveLightQueueTest, SixteenLightsFitTheBufferSeventeenGrowIt) {
    std::vector<const scene::Light *> valid;
    for (int i = 0; i < 17; ++i) {
        auto *point = light<scene::PointLight>(Vec3(0, 1, 0));
        point->setRange(10.0F);
        point->update();
        valid.push_back(point);
    }
    gfx::Buffer *buffer = queue->getLightBuffer();
    gfx::Buffer *firstView = queue->getFirstLightBufferView();
    valid.resize(16);
    gather(valid);
    EXPECT_EQ(queue->getLightCapacity(), 16U);
    EXPECT_EQ(device->log().count("Buffer.doResize"), 0U);
    EXPECT_EQ(queue->getFirstLightBufferView(), firstView);
    ASSERT_EQ(queue->getDraws().size(), 2U);
    EXPECT_EQ(queue->getDraws()[0].lights.size(), 16U);

    valid.push_back(lights.back());
    gather(valid);
    EXPECT_EQ(queue->getLightCapacity(), 32U);
    EXPECT_EQ(queue->getLightBuffer(), buffer);
    EXPECT_EQ(buffer->getSize(), 32U * 256U);
    EXPECT_NE(queue->getFirstLightBufferView(), firstView) << "a new view over the grown buffer";
    EXPECT_EQ(queue->getLightData().size(), 32U * 64U);
    ASSERT_EQ(queue->getDraws().size(), 2U);
    const AdditiveDraw &draw = queue->getDraws()[0];
    ASSERT_EQ(draw.dynamicOffsets.size(), 17U);
    EXPECT_EQ(draw.dynamicOffsets[16], 16U * 256U);
    EXPECT_EQ(world.cube->getSubModels()[0]->getDescriptorSet()->getBuffer(1, 0), queue->getFirstLightBufferView());
}

TEST_F(AdditiveLightQueueTest, TheStrideFollowsTheDeviceAlignment) {
    const std::pair<uint32_t, uint32_t> cases[] = {{256, 256}, {16, 80}, {1, 80}, {64, 128}};
    for (const auto &[alignment, stride] : cases) {
        device->caps().uboOffsetAlignment = alignment;
        RenderAdditiveLightQueue made(forward.pipeline);
        EXPECT_EQ(made.getLightStride(), stride) << alignment;
        EXPECT_EQ(made.getLightElementCount(), stride / 4) << alignment;
        EXPECT_EQ(made.getLightBuffer()->getSize(), 16 * stride) << alignment;
    }
}

TEST_F(AdditiveLightQueueTest, LightsReachOnlyTheModelsTheyTouchAndSee) {
    auto *near = light<scene::PointLight>(Vec3(0, 1, 0));
    near->setRange(1.0F); // reaches the cube and the quad's middle
    auto *far = light<scene::PointLight>(Vec3(20, 1, 0));
    far->setRange(1.0F); // reaches nothing
    auto *hidden = light<scene::PointLight>(Vec3(0, 1, 0));
    hidden->setRange(1.0F);
    hidden->visibility = 0; // sees no layer
    for (auto &l : lights) l->update();
    gather({near, far, hidden});
    ASSERT_EQ(queue->getDraws().size(), 2U);
    for (const AdditiveDraw &draw : queue->getDraws()) {
        EXPECT_EQ(draw.lights, (std::vector<const scene::Light *>{near}));
        EXPECT_EQ(draw.dynamicOffsets, (std::vector<uint32_t>{0}));
    }

    // Without valid lights nothing is gathered and nothing is written.
    gather({});
    EXPECT_TRUE(queue->getDraws().empty());
    EXPECT_EQ(device->log().count("CommandBuffer.updateBuffer"), 0U);
}

TEST_F(AdditiveLightQueueTest, ATransparentSubModelGetsNoAdditiveDraw) {
    auto *point = light<scene::PointLight>(Vec3(0, 1, 0));
    point->setRange(5.0F);
    point->update();
    // The cube's pass 0 blends from now on: the whole sub-model counts as transparent.
    scene::Pass *first = world.cube->getSubModels()[0]->getPass(0);
    gfx::BlendState blend = *first->getBlendState();
    blend.targets[0].blend = 1;
    first->setState(blend, *first->getDepthStencilState(), *first->getRasterizerState(), first->getDescriptorSet());
    gather({point});
    ASSERT_EQ(queue->getDraws().size(), 1U);
    EXPECT_EQ(queue->getDraws()[0].subModel, world.quad->getSubModels()[0].get());
}

// Which pass a sub-model's additive draw uses is looked up once and kept while its passes stay:
// a new pass list (script may leave empty entries in it) and a pass that changes phase show in the
// next frame's draws.
TEST_F(AdditiveLightQueueTest, AdditiveDrawsFollowTheSubModelsPassesFromFrameToFrame) {
    auto *point = light<scene::PointLight>(Vec3(0, 1, 0));
    point->setRange(5.0F);
    point->update();
    scene::SubModel *cube = world.cube->getSubModels()[0];
    const scene::SharedPassArray original = cube->getPasses();
    ASSERT_EQ(original->size(), 2U);
    IntrusivePtr<scene::Pass> additive = (*original)[1];
    auto cubeDraws = [&] {
        gather({point});
        std::vector<const scene::Pass *> passes;
        for (const AdditiveDraw &draw : queue->getDraws()) {
            if (draw.subModel == cube) passes.push_back(draw.pass);
        }
        return passes;
    };
    EXPECT_EQ(cubeDraws(), (std::vector<const scene::Pass *>{additive}));

    cube->setPasses(std::make_shared<std::vector<IntrusivePtr<scene::Pass>>>(
        std::vector<IntrusivePtr<scene::Pass>>{(*original)[0], nullptr, additive}));
    EXPECT_EQ(cubeDraws(), (std::vector<const scene::Pass *>{additive})) << "a list with an empty entry";

    IPassInfoFull toDefault;
    toDefault.phase = "default";
    scene::Pass::fillPipelineInfo(additive, toDefault);
    EXPECT_TRUE(cubeDraws().empty()) << "the additive pass changed phase";
    EXPECT_EQ(queue->getDraws().size(), 1U) << "the quad is still lit";
}

} // namespace
} // namespace ox::pipeline::test
