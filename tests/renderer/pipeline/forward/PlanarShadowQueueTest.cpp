// The planar shadow queue: visible casters drawn once more with the planar-shadow material while
// planar shadows are on.

#include <functional>

#include "ForwardFixture.h"
#include "renderer/pipeline/classic/PlanarShadowQueue.h"
#include "renderer/pipeline/forward/ForwardStage.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::pipeline::test {
namespace {

class PlanarShadowQueueTest : public ForwardRecordingTest {
protected:
    void SetUp() override {
        ForwardRecordingTest::SetUp();
        world.update(1);
        ASSERT_NE(forwardStage(), nullptr);
        queue = forwardStage()->getPlanarShadowQueue();
        ASSERT_NE(queue, nullptr);
    }

    scene::Shadows &shadows() { return *forward.pipeline->getPipelineSceneData()->getShadows(); }
    void planarOn() {
        shadows().setEnabled(true);
        shadows().setType(scene::ShadowType::PLANAR);
    }
    // Gathers for the world's camera and records into a render pass; the draw count recorded.
    size_t gatherAndRecord() {
        gfx::CommandBuffer *cmdBuff = forward.pipeline->getCommandBuffers()[0];
        queue->gatherShadowPasses(world.camera, cmdBuff);
        device->log().clear();
        queue->recordCommandBuffer(device, world.window->getFramebuffer()->getRenderPass(), cmdBuff, 0);
        return device->log().count("CommandBuffer.draw");
    }

    PlanarShadowQueue *queue{nullptr};
};

TEST_F(PlanarShadowQueueTest, CastersAreDrawnWithThePlanarMaterial) {
    planarOn();
    ASSERT_TRUE(shadows().material);
    EXPECT_EQ(gatherAndRecord(), 1U);
    ASSERT_EQ(queue->getSubModels().size(), 1U) << "the cube casts, the quad does not";
    scene::SubModel *cube = world.cube->getSubModels()[0];
    EXPECT_EQ(queue->getSubModels()[0], cube);
    EXPECT_EQ(queue->getPasses()[0], (*shadows().material->getPasses())[0].get());
    EXPECT_EQ(queue->getShaders()[0], shadows().getPlanarShader(cube->getPatches()));
    EXPECT_EQ(queue->getCastModels().size(), 1U);
}

TEST_F(PlanarShadowQueueTest, NothingIsGatheredWhilePlanarShadowsAreOff) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"shadows disabled", [this] { shadows().setEnabled(false); }},
        {"shadow maps", [this] { shadows().setType(scene::ShadowType::SHADOW_MAP); }},
        {"no plane normal", [this] { shadows().normal = Vec3(0, 0, 0); }},
        {"camera without the default layer", [this] { world.camera->visibility = 0x1; }},
        {"no main light", [this] { world.renderScene->setMainLight(nullptr); }},
        {"caster's shadow leaves the view",
         [this] { Mat4::createTranslation(Vec3(0, 0, 500), &shadows().matLight); }},
    };
    for (const Case &c : cases) {
        planarOn();
        ASSERT_EQ(gatherAndRecord(), 1U) << c.name;
        c.arrange();
        EXPECT_EQ(gatherAndRecord(), 0U) << c.name;
        EXPECT_TRUE(queue->getSubModels().empty()) << c.name;
        // Undo for the next case.
        shadows().normal = Vec3(0, 1, 0);
        shadows().matLight = Mat4();
        world.camera->visibility = 0xEDFFFFFF;
        world.renderScene->setMainLight(world.mainLight);
    }
}

TEST_F(PlanarShadowQueueTest, WithoutThePlanarEffectCastersAreSkipped) {
    // The shadow settings make their material from an effect that is not there.
    for (auto &effect : forward.effects) {
        if (effect->getName() == PLANAR_EFFECT) EffectAsset::remove(effect);
    }
    planarOn();
    ASSERT_TRUE(shadows().material);
    EXPECT_EQ(gatherAndRecord(), 0U);
    EXPECT_TRUE(queue->getSubModels().empty());
    EXPECT_TRUE(queue->getPasses().empty());
    EXPECT_EQ(queue->getCastModels().size(), 1U) << "the cube still counts as a caster";
}

} // namespace
} // namespace ox::pipeline::test
