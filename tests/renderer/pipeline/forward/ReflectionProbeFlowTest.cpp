// Reflection probes under the forward pipeline on the recording device: which probes draw into
// which targets, which passes the probe queue takes with which macros, and the camera slice the
// probe camera borrows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ForwardFixture.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/assets/RenderTexture.h"
#include "gfx/base/GFXBuffer.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/ReflectionProbeBatchedQueue.h"
#include "renderer/pipeline/classic/ReflectionProbeFlow.h"
#include "renderer/pipeline/classic/ReflectionProbeStage.h"
#include "gfx/support/RecordingObjects.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderWindow.h"
#include "scene/SubModel.h"

namespace ox::pipeline::test {
namespace {

using gfx::test::Arg;
using gfx::test::CallRecord;

constexpr const char *REFLECTIVE_EFFECT = "test/reflective";

bool hasRGBE(const scene::SubModel &subModel) {
    return std::any_of(subModel.getPatches().begin(), subModel.getPatches().end(),
                       [](const scene::IMacroPatch &patch) { return patch.name == "OX_USE_RGBE_OUTPUT"; });
}

class ReflectionProbeFlowTest : public ForwardRecordingTest {
protected:
    void start() override {
        ForwardRecordingTest::start();
        auto &services = services::renderServices();
        services.newCamera = [](gfx::Device *d) -> services::Camera * { return new scene::Camera(d); };
        services.newRenderWindow = []() -> services::RenderWindow * { return new scene::RenderWindow(); };

        // A surface with a pass of its own for probes.
        reflective = new EffectAsset();
        reflective->setName(REFLECTIVE_EFFECT);
        ITechniqueInfo technique;
        technique.passes = {passInfo(LIT_PROGRAM, "default", true), passInfo(LIT_PROGRAM, "reflect-map", true)};
        reflective->techniques = {technique};
        EffectAsset::registerAsset(reflective);
        forward.rig.lib->registerEffect(reflective);

        probeNode = new Node("probe");
        probeCameraNode = new Node("probe-eye");
        probe = std::make_unique<scene::ReflectionProbe>(7);
        ASSERT_TRUE(probe->initialize(probeNode, probeCameraNode));
        probe->visibility = 0xFFFFFFFFU;
        probe->setSize(Vec3(5, 5, 5));
        probe->enable();
    }
    void TearDown() override {
        if (probe) probe->destroy();
        probe.reset();
        OXObject::deferredDestroy(); // the probe's render textures
        mirror = nullptr;
        EffectAsset::remove(reflective);
        reflective = nullptr;
        ForwardRecordingTest::TearDown();
    }
    ReflectionProbeFlow &flow() { return static_cast<ReflectionProbeFlow &>(*pipeline().getFlows()[1]); }
    ReflectionProbeStage &stage() { return static_cast<ReflectionProbeStage &>(*flow().getStages()[0]); }
    gfx::CommandBuffer *cmdBuff() { return pipeline().getCommandBuffers()[0]; }

    // The probe targets a frame began passes on, in order.
    std::vector<std::string> probePasses() {
        world.update(1);
        device->log().clear();
        pipeline().render({world.camera});
        std::vector<std::string> targets;
        const std::vector<std::string> known = faceTargets();
        for (const CallRecord &r : device->log().records()) {
            if (r.name != "CommandBuffer.beginRenderPass") continue;
            std::ostringstream fb;
            fb << r.args[1];
            if (std::find(known.begin(), known.end(), fb.str()) != known.end()) targets.push_back(fb.str());
        }
        return targets;
    }
    std::vector<std::string> faceTargets() const {
        std::vector<std::string> out;
        for (const auto &texture : probe->bakedCubeTextures) out.push_back(text(texture->getWindow()->getFramebuffer()));
        return out;
    }
    // A model of the reflective effect next to the cube.
    void addMirror() {
        mirrorMaterial = material(REFLECTIVE_EFFECT, world.white, Vec4(1, 1, 1, 1));
        mirror = model(world.renderScene, cubeMesh(device), mirrorMaterial, Vec3(1, 0.5F, 0), Vec3(-0.5F, -0.5F, -0.5F),
                       Vec3(0.5F, 0.5F, 0.5F));
    }

    IntrusivePtr<EffectAsset> reflective;
    IntrusivePtr<Node> probeNode;
    IntrusivePtr<Node> probeCameraNode;
    std::unique_ptr<scene::ReflectionProbe> probe;
    IntrusivePtr<Material> mirrorMaterial;
    IntrusivePtr<scene::Model> mirror;
};

TEST_F(ReflectionProbeFlowTest, ACubeProbeDrawsItsSixFacesOncePerRequest) {
    probe->captureCubemap();
    ASSERT_TRUE(probe->needRender());
    EXPECT_EQ(probePasses(), faceTargets());
    EXPECT_FALSE(probe->needRender());
    EXPECT_TRUE(probePasses().empty());
}

TEST_F(ReflectionProbeFlowTest, ACubeProbeWithoutAllSixTexturesDrawsNothing) {
    probe->initBakedTextures();
    for (const size_t kept : {size_t{5}, size_t{1}, size_t{0}}) {
        probe->bakedCubeTextures.resize(kept);
        probe->setNeedRender(true);
        testing::internal::CaptureStdout();
        const bool drewNothing = probePasses().empty();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(drewNothing) << kept;
        EXPECT_FALSE(probe->needRender()) << kept;
        // Missing faces are worth a warning; a probe never baked is not.
        EXPECT_EQ(log.find("six face textures") != std::string::npos, kept > 0) << kept << ": " << log;
    }
}

TEST_F(ReflectionProbeFlowTest, APlanarProbeDrawsEveryFrame) {
    probe->probeType = 1;
    probe->initBakedTextures();
    probe->realtimePlanarTexture = probe->bakedCubeTextures[2];
    probe->setNeedRender(true);
    const std::string target = text(probe->realtimePlanarTexture->getWindow()->getFramebuffer());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(probePasses(), std::vector<std::string>{target}) << "frame " << i;
        EXPECT_TRUE(probe->needRender());
    }
}

TEST_F(ReflectionProbeFlowTest, TheQueueTakesTheReflectMapPassOrTheDefaultOneInRGBEForOneRecording) {
    addMirror();
    world.quad->bakeToReflectionProbe = false;
    world.update(1);
    probe->captureCubemap();
    scene::SubModel *cube = world.cube->getSubModels()[0];
    scene::SubModel *mirrored = mirror->getSubModels()[0];
    const auto cubePatches = cube->getPatches();

    ReflectionProbeBatchedQueue &queue = *stage().getQueue();
    queue.gatherRenderObjects(world.camera, cmdBuff(), probe.get());
    // Not baked into probes: the quad is left out.
    EXPECT_EQ(queue.getSubModels(), (std::vector<scene::SubModel *>{cube, mirrored}));
    EXPECT_TRUE(hasRGBE(*cube));
    EXPECT_FALSE(hasRGBE(*mirrored)) << "its reflect-map pass needs no macro";
    EXPECT_EQ(queue.getReflectMapPassIndex(mirrored), 1U);

    gfx::RenderPass *renderPass = probe->bakedCubeTextures[0]->getWindow()->getFramebuffer()->getRenderPass();
    queue.recordCommandBuffer(device, renderPass, cmdBuff());
    EXPECT_EQ(cube->getPatches(), cubePatches);
    EXPECT_FALSE(hasRGBE(*cube));
}

TEST_F(ReflectionProbeFlowTest, TheProbeCameraBorrowsTheDrawnCamerasSliceAndGivesItBack) {
    IntrusivePtr<Node> otherNode(new Node());
    otherNode->setPosition(Vec3(-3, 2, 1));
    IntrusivePtr<scene::Camera> other(new scene::Camera(device));
    scene::ICameraInfo info;
    info.node = otherNode;
    info.projection = scene::CameraProjection::PERSPECTIVE;
    info.window = world.window;
    other->initialize(info);
    other->attachToScene(world.renderScene);
    world.update(1);
    other->update(true);
    probe->captureCubemap();
    probe->updateCameraDir(0);

    PipelineUBO &ubo = *pipeline().getPipelineUBO();
    const std::vector<scene::Camera *> cameras{world.camera, other};
    ubo.updateMultiCameraUBO(pipeline().getGlobalDSManager(), cameras);
    ubo.incCameraUBOOffset(); // drawing the second camera
    const size_t slice = ubo.getAlignedCameraUBOSize() / 4;
    auto sliceOf = [&](const scene::Camera *camera) {
        std::vector<float> floats(PipelineUBO::CAMERA_FLOATS);
        PipelineUBO::updateCameraUBOView(&pipeline(), floats.data(), camera, world.renderScene);
        return floats;
    };
    auto held = [&](size_t index) {
        const auto &all = ubo.getCameraFloats();
        return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(index * slice),
                                  all.begin() + static_cast<std::ptrdiff_t>(index * slice + PipelineUBO::CAMERA_FLOATS));
    };

    ubo.updateCameraUBO(probe->getCamera(), world.renderScene);
    EXPECT_EQ(held(1), sliceOf(probe->getCamera()));
    EXPECT_EQ(held(0), sliceOf(world.camera));

    stage().setUsage(probe->bakedCubeTextures[0]->getWindow()->getFramebuffer(), probe.get());
    stage().render(other);
    EXPECT_EQ(held(0), sliceOf(world.camera));
    EXPECT_EQ(held(1), sliceOf(other));
    // The uploaded buffer holds the same.
    const auto bytes = static_cast<gfx::test::RecordingCommandBuffer *>(cmdBuff())->updatedBytes(ubo.getCameraBuffer());
    ASSERT_GE(bytes.size(), (slice + PipelineUBO::CAMERA_FLOATS) * 4);
    std::vector<float> uploaded(PipelineUBO::CAMERA_FLOATS);
    std::memcpy(uploaded.data(), bytes.data(), uploaded.size() * 4);
    EXPECT_EQ(uploaded, sliceOf(world.camera));
}

} // namespace
} // namespace ox::pipeline::test
