#pragma once

// Test doubles of the render scene, windows, cameras, pipelines and batcher the root and scenes
// drive; each appends what it was asked to do to one shared journal.

#include <memory>
#include <string>
#include <vector>

#include "core/RenderServices.h"
#include "core/Root.h"
#include "gfx/base/GFXSwapchain.h"

namespace ox::test {

struct Journal {
    std::vector<std::string> calls;
    void add(const std::string &call) { calls.push_back(call); }
    bool has(const std::string &call) const {
        for (const auto &c : calls) {
            if (c == call) return true;
        }
        return false;
    }
};

struct FakeCamera final : services::Camera {
    FakeCamera(std::string n, uint32_t p) : name(std::move(n)), priority(p) {}
    uint32_t getPriority() const override { return priority; }
    std::string name;
    uint32_t priority;
};

struct FakeRenderScene final : services::RenderScene {
    explicit FakeRenderScene(Journal &j) : journal(j) {}
    bool initialize(const services::RenderSceneInfo &) override { return true; }
    void activate() override { journal.add("scene.activate"); }
    void destroy() override { journal.add("scene.destroy"); }
    void update(uint32_t stamp) override { journal.add("scene.update " + std::to_string(stamp)); }
    void removeBatches() override { journal.add("scene.removeBatches"); }
    void removeModel(services::Model *) override { journal.add("scene.removeModel"); }
    void updateOctree(services::Model *) override { journal.add("scene.updateOctree"); }
    void removeDirectionalLight(services::Light *) override { journal.add("scene.removeDirectionalLight"); }
    void removeSphereLight(services::Light *) override { journal.add("scene.removeSphereLight"); }
    void removeSpotLight(services::Light *) override { journal.add("scene.removeSpotLight"); }
    void removePointLight(services::Light *) override { journal.add("scene.removePointLight"); }
    void removeRangedDirLight(services::Light *) override { journal.add("scene.removeRangedDirLight"); }
    void onGlobalPipelineStateChanged() override { journal.add("scene.onGlobalPipelineStateChanged"); }
    void clearAllSHUBOs() override { journal.add("scene.clearAllSHUBOs"); }
    void resetAllTetraIndices() override { journal.add("scene.resetAllTetraIndices"); }
    Journal &journal;
};

struct FakeRenderWindow final : services::RenderWindow {
    explicit FakeRenderWindow(Journal &j) : journal(j) {}
    bool initialize(gfx::Device *, const services::RenderWindowInfo &info) override {
        title = info.title.value_or("");
        swapchain = info.swapchain;
        width = info.width;
        height = info.height;
        renderPass = info.renderPassInfo;
        return true;
    }
    void destroy() override { journal.add("window.destroy"); }
    void resize(uint32_t w, uint32_t h) override { journal.add("window.resize " + std::to_string(w) + "x" + std::to_string(h)); }
    void extractRenderCameras(std::vector<services::Camera *> &list) override {
        for (auto &c : cameras) list.push_back(c.get());
    }
    void onNativeWindowDestroy(uint32_t id) override { journal.add("window.onNativeWindowDestroy " + std::to_string(id)); }
    void onNativeWindowResume(uint32_t id) override { journal.add("window.onNativeWindowResume " + std::to_string(id)); }
    gfx::Swapchain *getSwapchain() const override { return swapchain; }
    void setSwapchain(gfx::Swapchain *s) override { swapchain = s; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    void attachCamera(services::Camera *) override { journal.add("window.attachCamera"); }
    void detachCamera(services::Camera *) override { journal.add("window.detachCamera"); }

    Journal &journal;
    std::string title;
    gfx::Swapchain *swapchain{nullptr};
    uint32_t width{0};
    uint32_t height{0};
    gfx::RenderPassInfo renderPass;
    std::vector<IntrusivePtr<FakeCamera>> cameras; // counted, as the engine holds cameras
};

struct FakeModel final : services::Model {
    FakeModel(Journal &j, services::RenderScene *s) : journal(j), scene(s) {}
    void destroy() override { journal.add("model.destroy"); }
    services::RenderScene *getScene() const override { return scene; }
    void onGlobalPipelineStateChanged() override { journal.add("model.onGlobalPipelineStateChanged"); }
    Journal &journal;
    services::RenderScene *scene;
};

struct FakeLight final : services::Light {
    FakeLight(Journal &j, services::RenderScene *s, uint32_t t) : journal(j), scene(s), type(t) {}
    void destroy() override { journal.add("light.destroy"); }
    uint32_t getType() const override { return type; }
    services::RenderScene *getScene() const override { return scene; }
    Journal &journal;
    services::RenderScene *scene;
    uint32_t type;
};

struct FakeSceneData final : services::PipelineSceneData {
    bool hasLightProbes() const override { return lightProbes; }
    bool hasSkin() const override { return skin; }
    bool hasPostSettings() const override { return postSettings; }
    services::Model *getEnabledSkyboxModel() const override { return skybox; }
    bool lightProbes{true};
    bool skin{true};
    bool postSettings{true};
    services::Model *skybox{nullptr};
};

struct FakeClassicPipeline final : services::ClassicPipeline {
    FakeClassicPipeline(Journal &j, bool deferred) : journal(j), deferred(deferred) { pipelineSceneData = &data; }
    ~FakeClassicPipeline() override { journal.add("pipeline.deleted"); }
    bool activate(gfx::Swapchain *) override {
        journal.add("pipeline.activate");
        return activateResult;
    }
    bool destroy() override {
        journal.add("pipeline.destroy");
        return true;
    }
    void render(const std::vector<services::Camera *> &cameras) override {
        std::string order;
        for (auto *c : cameras) order += static_cast<FakeCamera *>(c)->name + ",";
        journal.add("pipeline.render " + order);
    }
    void onGlobalPipelineStateChanged() override { journal.add("pipeline.onGlobalPipelineStateChanged"); }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override { return nullptr; }
    float getShadingScale() const override { return shadingScale; }
    void setShadingScale(float s) override { shadingScale = s; }
    bool isDeferred() const override { return deferred; }
    gfx::Device *getDevice() const override { return device; }
    MacroRecord &getMacros() override { return macros; }
    pipeline::GlobalDSManager *getGlobalDSManager() const override { return globalDSManager; }
    gfx::DescriptorSet *getDescriptorSet() const override { return descriptorSet; }
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override { return commandBuffers; }
    services::PipelineSceneData *getPipelineSceneData() const override { return pipelineSceneData; }
    const std::string &getConstantMacros() const override { return constantMacros; }
    services::Model *getProfiler() const override { return profiler; }
    void setProfiler(services::Model *model) override { profiler = model; }
    void resetRenderQueue(bool reset) override { renderQueueReset = reset; }
    bool isRenderQueueReset() const override { return renderQueueReset; }
    void setClusterEnabled(bool enabled) override { clusterEnabled = enabled; }
    void setBloomEnabled(bool enabled) override { bloomEnabled = enabled; }

    Journal &journal;
    bool deferred;
    bool activateResult{true};
    float shadingScale{1.0F};
    FakeSceneData data;
    gfx::Device *device{nullptr};
    MacroRecord macros;
    pipeline::GlobalDSManager *globalDSManager{nullptr};
    gfx::DescriptorSet *descriptorSet{nullptr};
    std::vector<gfx::CommandBuffer *> commandBuffers;
    services::PipelineSceneData *pipelineSceneData{nullptr};
    std::string constantMacros;
    IntrusivePtr<services::Model> profiler;
    bool renderQueueReset{false};
    bool clusterEnabled{true};
    bool bloomEnabled{true};
};

struct FakeBatcher final : services::Batcher2d {
    explicit FakeBatcher(Journal &j) : journal(j) {}
    bool initialize() override { return initResult; }
    void update() override { journal.add("batcher.update"); }
    void uploadBuffers() override { journal.add("batcher.uploadBuffers"); }
    void reset() override { journal.add("batcher.reset"); }
    Journal &journal;
    bool initResult{true};
};

struct FakeSceneInfo final : services::SceneInfo {
    FakeSceneInfo(Journal &j, services::SceneInfoKind k) : journal(j), kind(k) {}
    services::SceneInfoKind getKind() const override { return kind; }
    void activate(services::PipelineSceneData &, Scene *) override {
        journal.add("info.activate " + std::to_string(static_cast<uint32_t>(kind)));
    }
    Journal &journal;
    services::SceneInfoKind kind;
};

// Installs the doubles as the render services for the length of a test.
class InstalledServices {
public:
    explicit InstalledServices(Journal &j, bool batcherInits = true) {
        auto &s = services::renderServices();
        saved = s;
        s.newRenderScene = [&j] { return new FakeRenderScene(j); };
        s.newRenderWindow = [&j] { return new FakeRenderWindow(j); };
        s.newCamera = [](gfx::Device *) { return new FakeCamera("made", 0); };
        s.newSceneInfo = [&j](services::SceneInfoKind k) { return new FakeSceneInfo(j, k); };
        s.newBatcher2d = [&j, batcherInits](Root *) {
            auto *b = new FakeBatcher(j);
            b->initResult = batcherInits;
            return b;
        };
        s.localDescriptorSetLayoutResizeMaxJoints = [&j](uint32_t n) { j.add("maxJoints " + std::to_string(n)); };
    }
    ~InstalledServices() { services::renderServices() = saved; }

private:
    services::RenderServices saved;
};

} // namespace ox::test
