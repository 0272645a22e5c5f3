#pragma once

#include <functional>

#include "core/PipelineRuntime.h"

namespace ox::test {

// A pipeline runtime that holds macros, a global set layout, a global set and a scene-data double for program,
// debug-view, scene and root-frame tests.
struct TestPipelineRuntime final : render::PipelineRuntime {
    bool activate(gfx::Swapchain *) override { return true; }
    bool destroy() override { return true; }
    void render(const std::vector<services::Camera *> &cameras) override {
        if (onRender) onRender(cameras);
    }
    gfx::Device *getDevice() const override { return device; }
    MacroRecord &getMacros() override { return macros; }
    pipeline::GlobalDSManager *getGlobalDSManager() const override { return globalSet; }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override { return globalLayout; }
    gfx::DescriptorSet *getDescriptorSet() const override { return nullptr; }
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override { return buffers; }
    services::PipelineSceneData *getPipelineSceneData() const override { return sceneData; }
    const std::string &getConstantMacros() const override { return constantMacros; }
    services::Model *getProfiler() const override { return nullptr; }
    void setProfiler(services::Model *) override {}
    pipeline::GeometryRenderer *getGeometryRenderer() const override { return nullptr; }
    float getShadingScale() const override { return 1.0F; }
    void setShadingScale(float) override {}
    const std::string &getMacroString(const std::string &) const override { return constantMacros; }
    int32_t getMacroInt(const std::string &) const override { return 0; }
    bool getMacroBool(const std::string &) const override { return false; }
    void setMacroString(const std::string &name, const std::string &value) override { macros[name] = value; }
    void setMacroInt(const std::string &name, int32_t value) override { macros[name] = value; }
    void setMacroBool(const std::string &name, bool value) override { macros[name] = value; }
    void onGlobalPipelineStateChanged() override { ++stateChanges; }
    void setValue(const std::string &name, int32_t value) override { macros[name] = value; }
    void setValue(const std::string &name, bool value) override { macros[name] = value; }
    bool isOcclusionQueryEnabled() const override { return false; }
    void resetRenderQueue(bool) override {}
    bool isRenderQueueReset() const override { return false; }

    gfx::Device *device{nullptr};
    gfx::DescriptorSetLayout *globalLayout{nullptr};
    services::PipelineSceneData *sceneData{nullptr};
    pipeline::GlobalDSManager *globalSet{nullptr};
    MacroRecord macros;
    std::string constantMacros;
    std::vector<gfx::CommandBuffer *> buffers;
    int stateChanges{0};
    // Sees each frame's camera list as the root hands it over.
    std::function<void(const std::vector<services::Camera *> &)> onRender;
};

} // namespace ox::test
