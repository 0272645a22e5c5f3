#pragma once

// What script sees of the objects through which it fills a frame: pass, subpass, queue and scene
// builders. Every builder is a Setter on one vertex of the frame's render graph; a returned
// builder belongs to the caller.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"
#include "renderer/pipeline/render-graph/Setter.h"

namespace ox {
class Material;
namespace scene {
class Light;
class Model;
class RenderScene;
} // namespace scene
} // namespace ox

namespace ox::render {

// The clear flags builders take by default: colour only, and depth with stencil.
inline constexpr auto CLEAR_COLOR = static_cast<gfx::ClearFlagBit>(0x1);
inline constexpr auto CLEAR_DEPTH_STENCIL = static_cast<gfx::ClearFlagBit>(0x6);

class RenderQueueBuilder;
class ComputeQueueBuilder;
class SceneBuilder;

class BasicRenderPassBuilder : public Setter {
public:
    virtual void addRenderTarget(const std::string &name, gfx::LoadOp loadOp = gfx::LoadOp::CLEAR,
                                 gfx::StoreOp storeOp = gfx::StoreOp::STORE, const gfx::Color &color = {}) = 0;
    virtual void addDepthStencil(const std::string &name, gfx::LoadOp loadOp = gfx::LoadOp::CLEAR,
                                 gfx::StoreOp storeOp = gfx::StoreOp::STORE, float depth = 1.F, uint8_t stencil = 0,
                                 gfx::ClearFlagBit clearFlags = CLEAR_DEPTH_STENCIL) = 0;
    virtual void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler = nullptr,
                            uint32_t plane = 0) = 0;
    virtual RenderQueueBuilder *addQueue(QueueHint hint = QueueHint::NONE, const std::string &phaseName = "default",
                                         const std::string &passName = "") = 0;
    virtual void setViewport(const gfx::Viewport &viewport) = 0;
    virtual void setVersion(const std::string &name, uint64_t version) = 0;
    virtual bool getShowStatistics() const = 0;
    virtual void setShowStatistics(bool enable) = 0;
};

class RenderSubpassBuilder;
class MultisampleRenderSubpassBuilder;
class ComputeSubpassBuilder;

class RenderPassBuilder : public BasicRenderPassBuilder {
public:
    virtual void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addMaterialTexture(const std::string &resourceName,
                                    gfx::ShaderStageFlagBit flags = gfx::ShaderStageFlagBit::VERTEX |
                                                                    gfx::ShaderStageFlagBit::FRAGMENT) = 0;
    virtual RenderSubpassBuilder *addRenderSubpass(const std::string &subpassName) = 0;
    virtual MultisampleRenderSubpassBuilder *addMultisampleRenderSubpass(uint32_t count, uint32_t quality,
                                                                         const std::string &subpassName) = 0;
    virtual ComputeSubpassBuilder *addComputeSubpass(const std::string &subpassName = "") = 0;
    virtual void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) = 0;
};

class BasicMultisampleRenderPassBuilder : public BasicRenderPassBuilder {
public:
    virtual void resolveRenderTarget(const std::string &source, const std::string &target) = 0;
    virtual void resolveDepthStencil(const std::string &source, const std::string &target,
                                     gfx::ResolveMode depthMode = gfx::ResolveMode::SAMPLE_ZERO,
                                     gfx::ResolveMode stencilMode = gfx::ResolveMode::SAMPLE_ZERO) = 0;
};

class MultisampleRenderPassBuilder : public BasicMultisampleRenderPassBuilder {
public:
    virtual void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
};

class RenderSubpassBuilder : public Setter {
public:
    virtual void addRenderTarget(const std::string &name, AccessType accessType, const std::string &slotName = "",
                                 gfx::LoadOp loadOp = gfx::LoadOp::CLEAR, gfx::StoreOp storeOp = gfx::StoreOp::STORE,
                                 const gfx::Color &color = {}) = 0;
    virtual void addDepthStencil(const std::string &name, AccessType accessType, const std::string &depthSlotName = "",
                                 const std::string &stencilSlotName = "", gfx::LoadOp loadOp = gfx::LoadOp::CLEAR,
                                 gfx::StoreOp storeOp = gfx::StoreOp::STORE, float depth = 1.F, uint8_t stencil = 0,
                                 gfx::ClearFlagBit clearFlags = CLEAR_DEPTH_STENCIL) = 0;
    virtual void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler = nullptr,
                            uint32_t plane = 0) = 0;
    virtual void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void setViewport(const gfx::Viewport &viewport) = 0;
    virtual RenderQueueBuilder *addQueue(QueueHint hint = QueueHint::NONE, const std::string &phaseName = "default",
                                         const std::string &passName = "") = 0;
    virtual bool getShowStatistics() const = 0;
    virtual void setShowStatistics(bool enable) = 0;
    virtual void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) = 0;
};

class MultisampleRenderSubpassBuilder : public RenderSubpassBuilder {
public:
    virtual void resolveRenderTarget(const std::string &source, const std::string &target) = 0;
    virtual void resolveDepthStencil(const std::string &source, const std::string &target,
                                     gfx::ResolveMode depthMode = gfx::ResolveMode::SAMPLE_ZERO,
                                     gfx::ResolveMode stencilMode = gfx::ResolveMode::SAMPLE_ZERO) = 0;
};

class ComputeSubpassBuilder : public Setter {
public:
    virtual void addRenderTarget(const std::string &name, const std::string &slotName) = 0;
    virtual void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler = nullptr,
                            uint32_t plane = 0) = 0;
    virtual void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual ComputeQueueBuilder *addQueue(const std::string &phaseName = "default",
                                          const std::string &passName = "") = 0;
    virtual void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) = 0;
};

class ComputePassBuilder : public Setter {
public:
    virtual void addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler = nullptr,
                            uint32_t plane = 0) = 0;
    virtual void addStorageBuffer(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addStorageImage(const std::string &name, AccessType accessType, const std::string &slotName) = 0;
    virtual void addMaterialTexture(const std::string &resourceName,
                                    gfx::ShaderStageFlagBit flags = gfx::ShaderStageFlagBit::COMPUTE) = 0;
    virtual ComputeQueueBuilder *addQueue(const std::string &phaseName = "default",
                                          const std::string &passName = "") = 0;
    virtual void setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) = 0;
};

class RenderQueueBuilder : public Setter {
public:
    virtual void addSceneOfCamera(scene::Camera *camera, LightInfo light, SceneFlags sceneFlags = SceneFlags::NONE) = 0;
    virtual SceneBuilder *addScene(const scene::Camera *camera, SceneFlags sceneFlags, scene::Light *light = nullptr,
                                   scene::RenderScene *scene = nullptr) = 0;
    virtual void addFullscreenQuad(Material *material, uint32_t passID, SceneFlags sceneFlags = SceneFlags::NONE) = 0;
    virtual void addCameraQuad(scene::Camera *camera, Material *material, uint32_t passID,
                               SceneFlags sceneFlags = SceneFlags::NONE) = 0;
    virtual void addDraw3D(const scene::Camera *camera, const std::vector<scene::Model *> &models,
                           SceneFlags sceneFlags = SceneFlags::NON_BUILTIN) = 0;
    virtual void addDraw2D(const scene::Camera *camera) = 0;
    virtual void addProfiler(const scene::Camera *camera) = 0;
    virtual void clearRenderTarget(const std::string &name, const gfx::Color &color = {}) = 0;
    virtual void setViewport(const gfx::Viewport &viewport) = 0;
    virtual void addCustomCommand(std::string_view customBehavior) = 0;
};

class SceneBuilder : public Setter {
public:
    virtual void useLightFrustum(IntrusivePtr<scene::Light> light, uint32_t csmLevel = 0,
                                 const scene::Camera *optCamera = nullptr) = 0;
};

class ComputeQueueBuilder : public Setter {
public:
    virtual void addDispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ,
                             Material *material, uint32_t passID) = 0;
};

} // namespace ox::render
