#pragma once
// The deferred pipeline over the recording device with the stand-in effects and the forward
// tests' lit world. A probe stage at the end of the main flow copies what the stages declared in
// the frame graph for each camera (passes, insert points, subpass flags, written textures).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../scene/SceneFixture.h"
#include "../forward/ForwardWorld.h"
#include "DeferredEffects.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/frame-graph/PassNode.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"

namespace ox::pipeline::test {

struct TargetRecord {
    std::string name;
    uint32_t width{0};
    uint32_t height{0};
    gfx::Format format{gfx::Format::UNKNOWN};
    gfx::TextureUsageBit usage{gfx::TextureUsageBit::NONE};
    gfx::LoadOp loadOp{gfx::LoadOp::DISCARD};
};

struct PassRecord {
    std::string name;
    uint32_t insertPoint{0};
    bool subpass{false};
    bool subpassEnd{false};
    std::vector<TargetRecord> targets;

    const TargetRecord *target(const std::string &texture) const {
        for (const auto &t : targets) {
            if (t.name == texture) return &t;
        }
        return nullptr;
    }
};

class GraphProbe final : public RenderStage {
public:
    GraphProbe() {
        RenderStageInfo info;
        info.name = "GraphProbe";
        info.priority = 30;
        initialize(info);
    }
    void render(scene::Camera * /*camera*/) override {
        framegraph::FrameGraph &graph = _pipeline->getFrameGraph();
        std::vector<PassRecord> passes;
        for (const auto &node : graph.getPassNodes()) {
            PassRecord pass;
            pass.name = framegraph::FrameGraph::handleToString(node->getName());
            pass.insertPoint = node->getInsertPoint();
            pass.subpass = node->isSubpass();
            pass.subpassEnd = node->isSubpassEnd();
            for (const auto &attachment : node->getAttachments()) {
                const auto *resource = graph.getResourceNode(attachment.textureHandle).virtualResource;
                const auto *entry = dynamic_cast<const framegraph::ResourceEntry<framegraph::Texture> *>(resource);
                if (!entry) continue;
                const auto &desc = entry->get().desc;
                pass.targets.push_back({framegraph::FrameGraph::handleToString(resource->getName()), desc.width,
                                        desc.height, desc.format, desc.usage, attachment.desc.loadOp});
            }
            passes.push_back(pass);
        }
        frames.push_back(passes);
    }
    std::vector<std::vector<PassRecord>> frames;
};

struct DeferredRig {
    // Registers the effects before the root activates the pipeline: activation loads the
    // built-in materials.
    void start(gfx::Device *device, bool bloom = false, uint32_t bloomPasses = 14,
               const std::vector<std::string> &skipEffects = {}, bool cluster = false) {
        rig.start(device, nullptr);
        InstancedBuffer::installFactory();
        effects = forwardEffects();
        for (auto &effect : deferredEffects(bloomPasses)) {
            bool skip = false;
            for (const auto &name : skipEffects) skip = skip || effect->getName() == name;
            for (const auto &own : replacements) skip = skip || effect->getName() == own->getName();
            if (!skip) effects.push_back(effect);
        }
        effects.insert(effects.end(), replacements.begin(), replacements.end());
        for (auto &effect : effects) {
            EffectAsset::registerAsset(effect);
            rig.lib->registerEffect(effect);
        }
        pipeline = new DeferredPipeline();
        ASSERT_TRUE(pipeline->initialize({}));
        probe = new GraphProbe();
        RenderFlow *main = pipeline->getFlows().back();
        RenderStageList stages = main->getStages();
        stages.emplace_back(probe);
        main->setStages(stages);
        pipeline->setClusterEnabled(cluster);
        ASSERT_TRUE(rig.root->setRenderPipeline(new ClassicPipelineAdapter(pipeline, true)));
        pipeline->getPipelineSceneData()->setHDR(false);
        // The root hands its own settings to the pipeline it takes.
        pipeline->setBloomEnabled(bloom);
    }
    void stop() {
        if (pipeline) pipeline->destroy();
        pipeline = nullptr;
        probe = nullptr;
        for (auto &effect : effects) EffectAsset::remove(effect);
        effects.clear();
        rig.stop();
        // What a frame's start does with the objects destroyed since: the pipeline is queued
        // there by its destroy, and with it its frame graph and flows.
        OXObject::deferredDestroy();
    }
    DeferredPipelineSceneData *sceneData() const { return pipeline->getDeferredSceneData(); }

    scene::test::SceneRig rig;
    IntrusivePtr<DeferredPipeline> pipeline;
    IntrusivePtr<GraphProbe> probe;
    std::vector<IntrusivePtr<EffectAsset>> effects;
    // Effects a test brings before starting, in place of the stand-ins of the same name.
    std::vector<IntrusivePtr<EffectAsset>> replacements;
};

// The lit world under the deferred pipeline on the recording device.
class DeferredRecordingTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        device = new gfx::test::RecordingDevice();
        device->caps().uboOffsetAlignment = 256;
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    // Tests start the rig with the options they need.
    void start(bool bloom = false, uint32_t bloomPasses = 14, const std::vector<std::string> &skip = {},
               bool cluster = false) {
        deferred.start(device, bloom, bloomPasses, skip, cluster);
        world.build(device);
    }
    void TearDown() override {
        world.destroy();
        extraWindows.clear();
        deferred.stop();
        device->destroy();
        delete device;
        se::test::EngineTest::TearDown();
    }
    // Gives the world's camera a window of that size (the pipeline grows to the largest one).
    void useWindow(uint32_t width, uint32_t height) {
        IntrusivePtr<scene::RenderWindow> window = offscreenWindow(device, width, height);
        world.camera->window = window;
        extraWindows.push_back(window);
    }
    // One frame of the cameras; returns the passes each declared.
    std::vector<std::vector<PassRecord>> frame(const std::vector<scene::Camera *> &cameras) {
        world.update(++stamp);
        for (scene::Camera *c : cameras) c->update(true);
        deferred.probe->frames.clear();
        deferred.pipeline->render(cameras);
        return deferred.probe->frames;
    }
    std::vector<PassRecord> frame() {
        auto frames = frame({world.camera.get()});
        return frames.empty() ? std::vector<PassRecord>{} : frames[0];
    }
    DeferredPipeline &pipeline() { return *deferred.pipeline; }
    // Another camera on the world's window and scene, looking at the origin from the position.
    IntrusivePtr<scene::Camera> addCamera(const char *name, const Vec3 &position) {
        IntrusivePtr<Node> node(new Node());
        node->setPosition(position);
        node->lookAt(Vec3(0, 0, 0));
        IntrusivePtr<scene::Camera> camera(new scene::Camera(device));
        scene::ICameraInfo info;
        info.name = name;
        info.node = node;
        info.projection = scene::CameraProjection::PERSPECTIVE;
        info.window = world.window;
        camera->initialize(info);
        camera->attachToScene(world.renderScene);
        camera->clearFlag = CLEAR_ALL;
        return camera;
    }

    gfx::test::RecordingDevice *device{nullptr};
    DeferredRig deferred;
    ForwardWorld world;
    std::vector<IntrusivePtr<scene::RenderWindow>> extraWindows;
    uint32_t stamp{0};
};

inline std::vector<std::string> passNames(const std::vector<PassRecord> &passes) {
    std::vector<std::string> names;
    for (const auto &p : passes) names.push_back(p.name);
    return names;
}

} // namespace ox::pipeline::test
