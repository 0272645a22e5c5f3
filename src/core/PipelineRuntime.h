#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ox {

namespace gfx {
class Device;
class Swapchain;
class DescriptorSetLayout;
class DescriptorSet;
class CommandBuffer;
} // namespace gfx
namespace pipeline {
class GlobalDSManager;
class GeometryRenderer;
} // namespace pipeline
namespace services {
class Camera;
class Model;
class PipelineSceneData;
} // namespace services

// A shader macro value: none, int32, bool or text.
using MacroValue = std::variant<std::monostate, int32_t, bool, std::string>;
using MacroRecord = std::unordered_map<std::string, MacroValue>;

namespace render {

// What the root drives every frame, whichever pipeline is active: the render-graph pipeline
// implements it natively, a classic pipeline through the root's bridge.
class PipelineRuntime {
public:
    virtual ~PipelineRuntime() = default;

    virtual bool activate(gfx::Swapchain *swapchain) = 0;
    virtual bool destroy() = 0;
    virtual void render(const std::vector<services::Camera *> &cameras) = 0;
    virtual gfx::Device *getDevice() const = 0;
    virtual MacroRecord &getMacros() = 0;
    virtual pipeline::GlobalDSManager *getGlobalDSManager() const = 0;
    virtual gfx::DescriptorSetLayout *getDescriptorSetLayout() const = 0;
    virtual gfx::DescriptorSet *getDescriptorSet() const = 0;
    virtual const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const = 0;
    virtual services::PipelineSceneData *getPipelineSceneData() const = 0;
    virtual const std::string &getConstantMacros() const = 0;
    virtual services::Model *getProfiler() const = 0;
    virtual void setProfiler(services::Model *profiler) = 0;
    virtual pipeline::GeometryRenderer *getGeometryRenderer() const = 0;
    virtual float getShadingScale() const = 0;
    virtual void setShadingScale(float scale) = 0;
    virtual const std::string &getMacroString(const std::string &name) const = 0;
    virtual int32_t getMacroInt(const std::string &name) const = 0;
    virtual bool getMacroBool(const std::string &name) const = 0;
    virtual void setMacroString(const std::string &name, const std::string &value) = 0;
    virtual void setMacroInt(const std::string &name, int32_t value) = 0;
    virtual void setMacroBool(const std::string &name, bool value) = 0;
    virtual void onGlobalPipelineStateChanged() = 0;
    virtual void setValue(const std::string &name, int32_t value) = 0;
    virtual void setValue(const std::string &name, bool value) = 0;
    virtual bool isOcclusionQueryEnabled() const = 0;
    virtual void resetRenderQueue(bool reset) = 0;
    virtual bool isRenderQueueReset() const = 0;
};

class Pipeline; // the render-graph pipeline

} // namespace render
} // namespace ox
