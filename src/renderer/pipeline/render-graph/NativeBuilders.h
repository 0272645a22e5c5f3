#pragma once

// The builders the pipeline hands to script, each a NativeSetter on one vertex of the frame being
// set up. A builder of an earlier setup, or one whose vertex is not of the kind it expects, logs
// and changes nothing; builders it would return are then null.

#include "renderer/pipeline/render-graph/NativeSetter.h"
#include "renderer/pipeline/render-graph/RenderBuilders.h"

namespace ox::render {

struct RasterPass;
struct ComputePass;

class NativeRenderQueueBuilder final : public NativeSetterFor<RenderQueueBuilder> {
public:
    using NativeSetterFor::NativeSetterFor;

    void addSceneOfCamera(scene::Camera *camera, LightInfo light, SceneFlags sceneFlags) override;
    SceneBuilder *addScene(const scene::Camera *camera, SceneFlags sceneFlags, scene::Light *light,
                           scene::RenderScene *scene) override;
    void addFullscreenQuad(Material *material, uint32_t passID, SceneFlags sceneFlags) override;
    void addCameraQuad(scene::Camera *camera, Material *material, uint32_t passID, SceneFlags sceneFlags) override;
    void addDraw3D(const scene::Camera *camera, const std::vector<scene::Model *> &models,
                   SceneFlags sceneFlags) override;
    void addDraw2D(const scene::Camera *camera) override;
    void addProfiler(const scene::Camera *camera) override;
    void clearRenderTarget(const std::string &name, const gfx::Color &color) override;
    void setViewport(const gfx::Viewport &viewport) override;
    void addCustomCommand(std::string_view customBehavior) override;

private:
    // A built-in queue ("UI Queue", "Profiler Queue") beside this one, under this queue's pass.
    uint32_t addBuiltinQueue(RenderGraph &g, const char *name);
};

class NativeSceneBuilder final : public NativeSetterFor<SceneBuilder> {
public:
    using NativeSetterFor::NativeSetterFor;
    void useLightFrustum(IntrusivePtr<scene::Light> light, uint32_t csmLevel, const scene::Camera *optCamera) override;
};

class NativeComputeQueueBuilder final : public NativeSetterFor<ComputeQueueBuilder> {
public:
    using NativeSetterFor::NativeSetterFor;
    void addDispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ,
                     Material *material, uint32_t passID) override;
};

class NativeRenderPassBuilder final : public NativeSetterFor<RenderPassBuilder> {
public:
    using NativeSetterFor::NativeSetterFor;

    void addRenderTarget(const std::string &name, gfx::LoadOp loadOp, gfx::StoreOp storeOp,
                         const gfx::Color &color) override;
    void addDepthStencil(const std::string &name, gfx::LoadOp loadOp, gfx::StoreOp storeOp, float depth,
                         uint8_t stencil, gfx::ClearFlagBit clearFlags) override;
    void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                    uint32_t plane) override;
    RenderQueueBuilder *addQueue(QueueHint hint, const std::string &phaseName, const std::string &passName) override;
    void setViewport(const gfx::Viewport &viewport) override;
    void setVersion(const std::string &name, uint64_t version) override;
    bool getShowStatistics() const override;
    void setShowStatistics(bool enable) override;
    void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addMaterialTexture(const std::string &resourceName, gfx::ShaderStageFlagBit flags) override;
    RenderSubpassBuilder *addRenderSubpass(const std::string &subpassName) override;
    MultisampleRenderSubpassBuilder *addMultisampleRenderSubpass(uint32_t count, uint32_t quality,
                                                                 const std::string &subpassName) override;
    ComputeSubpassBuilder *addComputeSubpass(const std::string &subpassName) override;
    void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) override;

private:
    RasterPass *pass(const char *operation) const;
    void addAttachment(const char *operation, const std::string &name, AttachmentType type, gfx::LoadOp loadOp,
                       gfx::StoreOp storeOp, gfx::ClearFlagBit flags, const gfx::Color &color);
    template <class Builder>
    Builder *addSubpass(const char *operation, uint32_t count, uint32_t quality, const std::string &subpassName);
};

// A raster pass with one multisampled subpass: values set through the setter reach the pass,
// everything else the subpass.
class NativeMultisampleRenderPassBuilder final : public NativeSetterFor<MultisampleRenderPassBuilder> {
public:
    NativeMultisampleRenderPassBuilder(PipelineRuntime *pipelineRuntime, RenderGraph *renderGraph, uint32_t nodeID,
                                       const LayoutGraphData *layoutGraph, uint32_t layoutID, uint32_t subpassID,
                                       uint32_t subpassLayoutID);

    void addRenderTarget(const std::string &name, gfx::LoadOp loadOp, gfx::StoreOp storeOp,
                         const gfx::Color &color) override;
    void addDepthStencil(const std::string &name, gfx::LoadOp loadOp, gfx::StoreOp storeOp, float depth,
                         uint8_t stencil, gfx::ClearFlagBit clearFlags) override;
    void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                    uint32_t plane) override;
    RenderQueueBuilder *addQueue(QueueHint hint, const std::string &phaseName, const std::string &passName) override;
    void setViewport(const gfx::Viewport &viewport) override;
    void setVersion(const std::string &name, uint64_t version) override;
    bool getShowStatistics() const override;
    void setShowStatistics(bool enable) override;
    void resolveRenderTarget(const std::string &source, const std::string &target) override;
    void resolveDepthStencil(const std::string &source, const std::string &target, gfx::ResolveMode depthMode,
                             gfx::ResolveMode stencilMode) override;
    void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) override;

    uint32_t subpassID{0xFFFFFFFF};
    uint32_t subpassLayoutID{0xFFFFFFFF};
};

// The operations both raster subpass builders share, on the builder's own subpass vertex.
template <class Interface>
class NativeRasterSubpassBuilderBase : public NativeSetterFor<Interface> {
public:
    using NativeSetterFor<Interface>::NativeSetterFor;

    void addRenderTarget(const std::string &name, AccessType accessType, const std::string &slotName,
                         gfx::LoadOp loadOp, gfx::StoreOp storeOp, const gfx::Color &color) override;
    void addDepthStencil(const std::string &name, AccessType accessType, const std::string &depthSlotName,
                         const std::string &stencilSlotName, gfx::LoadOp loadOp, gfx::StoreOp storeOp, float depth,
                         uint8_t stencil, gfx::ClearFlagBit clearFlags) override;
    void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                    uint32_t plane) override;
    void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void setViewport(const gfx::Viewport &viewport) override;
    RenderQueueBuilder *addQueue(QueueHint hint, const std::string &phaseName, const std::string &passName) override;
    bool getShowStatistics() const override;
    void setShowStatistics(bool enable) override;
    void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) override;
};

class NativeRenderSubpassBuilder final : public NativeRasterSubpassBuilderBase<RenderSubpassBuilder> {
public:
    using NativeRasterSubpassBuilderBase::NativeRasterSubpassBuilderBase;
};

class NativeMultisampleRenderSubpassBuilder final
: public NativeRasterSubpassBuilderBase<MultisampleRenderSubpassBuilder> {
public:
    using NativeRasterSubpassBuilderBase::NativeRasterSubpassBuilderBase;
    void resolveRenderTarget(const std::string &source, const std::string &target) override;
    void resolveDepthStencil(const std::string &source, const std::string &target, gfx::ResolveMode depthMode,
                             gfx::ResolveMode stencilMode) override;
};

class NativeComputeSubpassBuilder final : public NativeSetterFor<ComputeSubpassBuilder> {
public:
    using NativeSetterFor::NativeSetterFor;
    void addRenderTarget(const std::string &name, const std::string &slotName) override;
    void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                    uint32_t plane) override;
    void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) override;
    ComputeQueueBuilder *addQueue(const std::string &phaseName, const std::string &passName) override;
    void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) override;
};

class NativeComputePassBuilder final : public NativeSetterFor<ComputePassBuilder> {
public:
    using NativeSetterFor::NativeSetterFor;
    void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                    uint32_t plane) override;
    void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) override;
    void addMaterialTexture(const std::string &resourceName, gfx::ShaderStageFlagBit flags) override;
    ComputeQueueBuilder *addQueue(const std::string &phaseName, const std::string &passName) override;
    void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) override;

private:
    ComputePass *pass(const char *operation) const;
};

} // namespace ox::render
