// The forward pipeline on the recording device: what one frame records, in order.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "ForwardFixture.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXSwapchain.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/forward/ForwardFlow.h"
#include "renderer/pipeline/forward/ForwardStage.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"
#include "support/KeptFrames.h"

namespace ox::pipeline::test {
namespace {

using gfx::test::Arg;
using gfx::test::CallRecord;

constexpr uint32_t CAMERA_SLICE = 768; // 592 bytes rounded up to the alignment of 256

class ForwardPipelineTest : public ForwardRecordingTest {
protected:
    void TearDown() override {
        glass = nullptr;
        if (swapchain) swapchain->destroy();
        swapchain.reset();
        ForwardRecordingTest::TearDown();
    }

    // A blended pane above the cube: it goes to the transparent queue.
    void addGlass() {
        glassMaterial = material(GLASS_EFFECT, world.white, Vec4(1, 1, 1, 0.5F));
        glass = model(world.renderScene, quadMesh(device, 0.5F), glassMaterial, Vec3(0, 1.5F, 0),
                      Vec3(-0.5F, -0.01F, -0.5F), Vec3(0.5F, 0.01F, 0.5F));
    }
    void giveSwapchain(scene::RenderWindow &window) {
        gfx::SwapchainInfo info;
        info.width = window.getWidth();
        info.height = window.getHeight();
        swapchain.reset(device->createSwapchain(info));
        window.setSwapchain(swapchain.get());
    }

    // Names the objects a frame binds, so that recorded calls read as a list of steps.
    void name(const void *object, const std::string &label) { names[text(object)] = label; }
    void nameModel(const scene::Model &m, const std::string &label) {
        const scene::SubModel *sub = m.getSubModels()[0];
        name(sub->getDescriptorSet(), label + ".local");
        name(sub->getInputAssembler(), label + ".ia");
        for (uint32_t i = 0; i < sub->getPasses()->size(); ++i) {
            name(sub->getPass(i)->getDescriptorSet(), label + ".pass" + std::to_string(i));
        }
    }
    std::string label(const Arg &arg) {
        std::ostringstream out;
        out << arg;
        const auto it = names.find(out.str());
        return it == names.end() ? out.str() : it->second;
    }
    // The draw steps between beginRenderPass and endRenderPass, pipeline states numbered by first use.
    std::vector<std::string> passSteps(const std::vector<CallRecord> &records) {
        std::vector<std::string> steps;
        std::map<std::string, int> psos;
        bool inPass = false;
        for (const CallRecord &r : records) {
            if (r.name == "CommandBuffer.beginRenderPass") {
                inPass = true;
                steps.push_back("begin");
                continue;
            }
            if (r.name == "CommandBuffer.endRenderPass") {
                inPass = false;
                steps.push_back("end");
                continue;
            }
            if (!inPass) continue;
            std::ostringstream step;
            if (r.name == "CommandBuffer.bindPipelineState") {
                std::ostringstream key;
                key << r.args[0];
                const auto found = psos.emplace(key.str(), static_cast<int>(psos.size())).first;
                step << "pso" << found->second;
            } else if (r.name == "CommandBuffer.bindDescriptorSet") {
                step << "set" << r.args[0] << ' ' << label(r.args[1]) << " [" << r.args[3] << ']';
            } else if (r.name == "CommandBuffer.bindInputAssembler") {
                step << "ia " << label(r.args[0]);
            } else if (r.name == "CommandBuffer.draw") {
                step << "draw";
            } else if (r.name == "CommandBuffer.setViewport" || r.name == "CommandBuffer.setScissor") {
                step << r.name.substr(14);
                for (const Arg &a : r.args) step << ' ' << a;
            } else {
                continue;
            }
            steps.push_back(step.str());
        }
        return steps;
    }
    std::vector<std::string> renderSteps(const std::vector<scene::Camera *> &cameras) {
        world.update(1);
        for (scene::Camera *c : cameras) c->update(true);
        device->log().clear();
        pipeline().render(cameras);
        return passSteps(device->log().records());
    }
    IntrusivePtr<Material> glassMaterial;
    IntrusivePtr<scene::Model> glass;
    std::unique_ptr<gfx::Swapchain> swapchain;
    std::map<std::string, std::string> names;
};

TEST_F(ForwardPipelineTest, AFrameRecordsTheQueuesInTheirOrder) {
    addGlass();
    giveSwapchain(*world.window);
    IntrusivePtr<Material> profilerMaterial = material(LIT_EFFECT, world.white, Vec4(1, 1, 1, 1));
    IntrusivePtr<scene::Model> profiler(new scene::Model());
    profiler->initialize();
    profiler->initSubModel(0, quadMesh(device, 0.1F), profilerMaterial);
    pipeline().setProfiler(profiler);

    name(pipeline().getDescriptorSet(), "global");
    name(pipeline().getGlobalDSManager()->getOrCreateDescriptorSet(world.pointLight), "pointLight");
    nameModel(*world.cube, "cube");
    nameModel(*world.quad, "quad");
    nameModel(*glass, "glass");
    nameModel(*profiler, "profiler");

    const std::vector<std::string> expected{
        "begin",
        // the pass's own viewport and scissor, then the global set at the camera's slice
        "setViewport 0 0 256 256 0 1", "setScissor 0 0 256 256",
        "set0 global [0;]",
        // opaque queue, near to far; both surfaces share one pipeline state, bound once
        "pso0", "set1 cube.pass0 [null]", "set2 cube.local [null]", "ia cube.ia", "draw",
        "set1 quad.pass0 [null]", "set2 quad.local [null]", "ia quad.ia", "draw",
        // additive lights: each lit model once per light, the light's own global set
        "pso1", "set1 cube.pass1 [null]", "ia cube.ia", "set0 pointLight [0;]", "set2 cube.local [0;]", "draw",
        "pso1", "set1 quad.pass1 [null]", "ia quad.ia", "set0 pointLight [0;]", "set2 quad.local [0;]", "draw",
        // the global set again for what follows
        "set0 global [0;]",
        // transparent queue
        "pso2", "set1 glass.pass0 [null]", "set2 glass.local [null]", "ia glass.ia", "draw",
        // the profiler of the on-screen camera
        "setViewport 0 0 256 256 0 1", "setScissor 0 0 256 256", "pso0", "set1 profiler.pass0 [null]",
        "set2 profiler.local [null]", "ia profiler.ia", "draw",
        "end"};
    EXPECT_THAT(renderSteps({world.camera}), testing::ElementsAreArray(expected));
    profiler->destroy();
}

// Queues keep their last order between frames: a model moved behind another is drawn after it
// the next frame, and before it again once moved back.
TEST_F(ForwardPipelineTest, AModelMovedBetweenFramesIsDrawnInItsNewPlace) {
    nameModel(*world.cube, "cube");
    nameModel(*world.quad, "quad");
    const auto opaqueOrder = [&] {
        std::vector<std::string> order; // the opaque queue's local sets (the additive passes bind theirs with an offset)
        for (const std::string &step : renderSteps({world.camera})) {
            if (step.rfind("set2 ", 0) == 0 && step.find("[null]") != std::string::npos) order.push_back(step);
        }
        return order;
    };
    const std::vector<std::string> cubeFirst{"set2 cube.local [null]", "set2 quad.local [null]"};
    const std::vector<std::string> quadFirst{"set2 quad.local [null]", "set2 cube.local [null]"};
    EXPECT_EQ(opaqueOrder(), cubeFirst);
    EXPECT_EQ(opaqueOrder(), cubeFirst);
    world.cube->node->setPosition(Vec3(0, 0.5F, -3.0F));
    EXPECT_EQ(opaqueOrder(), quadFirst);
    world.cube->node->setPosition(Vec3(0, 0.5F, 0));
    EXPECT_EQ(opaqueOrder(), cubeFirst);
}

// A scene that reads as it did keeps last frame's render objects and sorted queues; each change of
// what decides them shows in the very next frame, as a frame that culls and fills anew draws it.
TEST_F(ForwardPipelineTest, QueuesAreKeptOnlyWhileNothingThatDecidesThemChanged) {
    addGlass();
    PipelineSceneData &data = *pipeline().getPipelineSceneData();
    IntrusivePtr<scene::Model> extra;
    const auto frame = [&] {
        world.update(1);
        world.camera->update(true);
        pipeline().render({world.camera});
    };
    // Each queue's entries in order, with all they hold.
    const auto queues = [&] {
        std::ostringstream out;
        for (const RenderQueue *queue : forwardStage()->getRenderQueues()) {
            for (const RenderPass &e : queue->getQueue()) {
                out << e.subModel << ':' << e.passIndex << ':' << e.depth << ':' << e.priority << ':' << e.hash << ':'
                    << e.shaderID << ' ';
            }
            out << "| ";
        }
        return out.str();
    };
    scene::Pass *cubePass = world.cube->getSubModels()[0]->getPass(0);
    const std::vector<ox::test::FrameChange> rows{
        {"a model moved behind another", [&] { world.cube->node->setPosition(Vec3(0, 0.5F, -3.0F)); }},
        {"a model's box written in place", [&] { world.cube->getWorldBounds()->center.z = 1.0F; }},
        {"a model disabled", [&] { world.quad->enabled = false; }},
        {"a model enabled again", [&] { world.quad->enabled = true; }},
        {"a model added",
         [&] {
             extra = model(world.renderScene, cubeMesh(device), world.cubeMaterial, Vec3(0.5F, 0.5F, 0.5F),
                           Vec3(-0.2F, -0.2F, -0.2F), Vec3(0.2F, 0.2F, 0.2F));
         }},
        {"a model removed and let go",
         [&] {
             world.renderScene->removeModel(extra);
             extra = nullptr;
         }},
        {"a layer the camera does not see", [&] { world.quad->node->setLayer(1U << 28U); }},
        {"the camera moved", [&] { world.cameraNode->setPosition(Vec3(0.3F, 3.5F, 4.5F)); }},
        {"a pass's priority changed", [&] { cubePass->setPriority(1); }},
        // As script does through the pass's blend state, which it reads as a live view.
        {"a pass's blending written in place",
         [&] { const_cast<gfx::BlendState *>(cubePass->getBlendState())->targets[0].blend = 1; }},
        {"its blending written back",
         [&] { const_cast<gfx::BlendState *>(cubePass->getBlendState())->targets[0].blend = 0; }},
        {"a sub-model's priority changed", [&] { world.cube->getSubModels()[0]->setPriority(1); }},
        {"a material that blends", [&] { world.cube->setSubModelMaterial(0, glassMaterial); }},
        {"the material back", [&] { world.cube->setSubModelMaterial(0, world.cubeMaterial); }},
        {"a model's priority among the blended", [&] { glass->priority = 7; }},
        {"the last model disabled", [&] { glass->enabled = false; }},
    };
    ox::test::expectKeptFramesFollow(data, frame, queues, rows);
    const uint64_t confirmations = data.getRenderObjectsConfirmations();
    frame();
    EXPECT_EQ(data.getRenderObjectsConfirmations(), confirmations + 1) << "a scene ending in a disabled model";
}

TEST_F(ForwardPipelineTest, EachCameraBindsItsOwnSliceAndOnlyTheLastOnScreenDrawsTheProfiler) {
    giveSwapchain(*world.window);
    IntrusivePtr<scene::RenderWindow> offscreen = offscreenWindow(device, 64, 64);
    IntrusivePtr<scene::Camera> second(new scene::Camera(device));
    scene::ICameraInfo info;
    info.name = "second";
    info.node = world.cameraNode;
    info.projection = scene::CameraProjection::PERSPECTIVE;
    info.window = offscreen;
    second->initialize(info);
    second->attachToScene(world.renderScene);
    second->clearFlag = CLEAR_ALL;

    IntrusivePtr<Material> profilerMaterial = material(LIT_EFFECT, world.white, Vec4(1, 1, 1, 1));
    IntrusivePtr<scene::Model> profiler(new scene::Model());
    profiler->initialize();
    profiler->initSubModel(0, quadMesh(device, 0.1F), profilerMaterial);
    pipeline().setProfiler(profiler);
    name(pipeline().getDescriptorSet(), "global");
    nameModel(*profiler, "profiler");

    const std::vector<std::string> steps = renderSteps({world.camera, second});
    std::vector<std::string> globals;
    std::vector<int> profilerDraws;
    for (const std::string &s : steps) {
        if (s == "begin") profilerDraws.push_back(0);
        if (s.rfind("set0 global", 0) == 0) globals.push_back(std::to_string(profilerDraws.size()) + ": " + s);
        if (s == "set1 profiler.pass0 [null]") ++profilerDraws.back();
    }
    EXPECT_EQ(profilerDraws, (std::vector<int>{1, 0})) << "the on-screen camera draws it, the off-screen one not";
    const std::string second0 = "2: set0 global [" + std::to_string(CAMERA_SLICE) + ";]";
    EXPECT_EQ(globals, (std::vector<std::string>{"1: set0 global [0;]", "1: set0 global [0;]", second0, second0}));
    profiler->destroy();
    second->destroy();
}

TEST_F(ForwardPipelineTest, LoadOperationsFollowTheClearFlags) {
    using gfx::LoadOp;
    constexpr uint32_t COLOR = 0x1;
    constexpr uint32_t DEPTH = 0x2;
    constexpr uint32_t STENCIL = 0x4;
    struct Case {
        uint32_t flags;
        LoadOp color;
        LoadOp depth;
    };
    const Case cases[] = {
        {COLOR | DEPTH | STENCIL, LoadOp::CLEAR, LoadOp::CLEAR},
        {COLOR, LoadOp::CLEAR, LoadOp::LOAD},
        // depth alone loads: only depth with stencil clears it
        {COLOR | DEPTH, LoadOp::CLEAR, LoadOp::LOAD},
        {DEPTH | STENCIL, LoadOp::LOAD, LoadOp::CLEAR},
        {skyboxFlag | DEPTH | STENCIL, LoadOp::DISCARD, LoadOp::CLEAR},
        {0, LoadOp::LOAD, LoadOp::LOAD},
    };
    for (const Case &c : cases) {
        world.camera->clearFlag = static_cast<gfx::ClearFlagBit>(c.flags);
        world.update(1);
        device->log().clear();
        pipeline().render({world.camera});
        const gfx::RenderPass *pass = nullptr;
        for (const CallRecord &r : device->log().records()) {
            if (r.name == "CommandBuffer.beginRenderPass") {
                std::istringstream in([&] {
                    std::ostringstream out;
                    out << r.args[0];
                    return out.str();
                }());
                void *address = nullptr;
                in >> address;
                pass = static_cast<const gfx::RenderPass *>(address);
            }
        }
        ASSERT_NE(pass, nullptr) << c.flags;
        ASSERT_EQ(pass->getColorAttachments().size(), 1U) << c.flags;
        EXPECT_EQ(pass->getColorAttachments()[0].loadOp, c.color) << "flags " << c.flags;
        EXPECT_EQ(pass->getDepthStencilAttachment().depthLoadOp, c.depth) << "flags " << c.flags;
    }
}

TEST_F(ForwardPipelineTest, AFrameWithoutCamerasRecordsNothing) {
    // A camera script destroyed has no window and no scene any more: it counts as none.
    IntrusivePtr<scene::Camera> destroyed(new scene::Camera(device));
    destroyed->initialize({});
    destroyed->destroy();
    for (const std::vector<scene::Camera *> &cameras :
         {std::vector<scene::Camera *>{}, std::vector<scene::Camera *>{destroyed.get(), nullptr}}) {
        world.update(1);
        device->log().clear();
        pipeline().render(cameras);
        for (const CallRecord &r : device->log().records()) {
            EXPECT_NE(r.name.rfind("CommandBuffer.", 0), 0U) << r.text();
            EXPECT_NE(r.name, "Queue.submit");
        }
    }
    // Beside a usable camera it is left out.
    name(pipeline().getDescriptorSet(), "global");
    const std::vector<std::string> steps = renderSteps({destroyed.get(), world.camera});
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "begin"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "set0 global [0;]"), 2) << "the usable camera has slice 0";
}

TEST_F(ForwardPipelineTest, TargetsFollowTheShadingScaleWithinWhatTheDeviceMakes) {
    device->caps().maxTextureSize = 4096;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Window 256 × 256: the pass makes its targets at the scaled size.
    const std::pair<float, uint32_t> cases[] = {
        {1.0F, 256}, {0.5F, 128}, {0.3F, 76}, {nan, 1}, {-2.0F, 1}, {0.0F, 1}, {1000.0F, 4096},
        {std::numeric_limits<float>::infinity(), 4096}};
    for (const auto &[scale, side] : cases) {
        pipeline().setShadingScale(scale);
        world.update(1);
        framegraph::FrameGraph::gc(0); // pooled targets of earlier cases go
        device->log().clear();
        pipeline().render({world.camera});
        std::vector<std::string> made;
        for (const CallRecord &r : device->log().records()) {
            if (r.name == "Texture.doInit") made.push_back(r.text());
        }
        const std::string expected = gfx::test::callText("Texture.doInit", {side, side});
        // The depth target at least; the colour output may render straight into the window.
        ASSERT_FALSE(made.empty()) << "scale " << scale;
        for (const std::string &m : made) EXPECT_EQ(m, expected) << "scale " << scale;
    }
}

TEST_F(ForwardPipelineTest, EmptySubModelSlotsAreSkipped) {
    // Slot 0 stays empty when script fills slot 1 first.
    IntrusivePtr<scene::Model> sparse = model(world.renderScene, cubeMesh(device), world.cubeMaterial, Vec3(1, 0.5F, 1),
                                              Vec3(-0.5F, -0.5F, -0.5F), Vec3(0.5F, 0.5F, 0.5F));
    sparse->initSubModel(2, cubeMesh(device), world.cubeMaterial);
    sparse->subModels[1] = nullptr;
    sparse->castShadow = true;
    scene::Shadows &shadows = *pipeline().getPipelineSceneData()->getShadows();
    shadows.setEnabled(true);
    shadows.setType(scene::ShadowType::PLANAR);
    const std::vector<std::string> steps = renderSteps({world.camera});
    // Opaque and lit: the cube, the quad and the sparse model's two filled slots; planar: the
    // cube and those two slots.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "draw"), 4 + 4 + 3);
}

// A stage described with one queue draws that queue and nothing past it.
class OneQueueStageTest : public ForwardPipelineTest {
protected:
    void start() override {
        RenderStageInfo stageInfo = ForwardStage::getInitializeInfo();
        stageInfo.renderQueues.resize(1);
        IntrusivePtr<ForwardStage> stage(new ForwardStage());
        stage->initialize(stageInfo);
        RenderFlowInfo flowInfo = ForwardFlow::getInitializeInfo();
        flowInfo.stages = {stage};
        IntrusivePtr<ForwardFlow> flow(new ForwardFlow());
        flow->initialize(flowInfo);
        RenderPipelineInfo info;
        info.flows = {flow};
        forward.start(device, nullptr, info);
        world.build(device);
    }
};

TEST_F(OneQueueStageTest, RecordsItsOnlyQueue) {
    addGlass();
    nameModel(*world.cube, "cube");
    nameModel(*world.quad, "quad");
    nameModel(*glass, "glass");
    ASSERT_EQ(pipeline().getFlows().size(), 1U);
    const std::vector<std::string> steps = renderSteps({world.camera});
    int draws = 0;
    for (const std::string &s : steps) {
        if (s == "draw") ++draws;
        EXPECT_EQ(s.find("glass"), std::string::npos) << "no transparent queue, no glass";
    }
    EXPECT_EQ(draws, 4) << "two opaque draws and two additive ones";
}

TEST_F(ForwardPipelineTest, WithoutFlowsInItsDescriptionThePipelineRunsShadowProbeAndForwardFlows) {
    const std::vector<std::pair<std::string, std::string>> expected{
        {"ShadowFlow", "ShadowStage"}, {"ReflectionProbeFlow", "ReflectionStage"}, {"ForwardFlow", "ForwardStage"}};
    ASSERT_EQ(pipeline().getFlows().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const RenderFlow &flow = *pipeline().getFlows()[i];
        EXPECT_EQ(flow.getName(), expected[i].first);
        ASSERT_EQ(flow.getStages().size(), 1U);
        EXPECT_EQ(flow.getStages()[0]->getName(), expected[i].second);
    }
    EXPECT_EQ(std::get<int32_t>(pipeline().getMacros().at("OX_PIPELINE_TYPE")), 0);
    EXPECT_EQ(std::get<int32_t>(pipeline().getMacros().at("OX_USE_DEBUG_VIEW")), 0);
}

} // namespace
} // namespace ox::pipeline::test
