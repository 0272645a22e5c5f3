#pragma once

// What script sees of the render-graph pipeline: the runtime interface the root drives, the
// frame set-up (resources by name, passes returned as builders, graph-wide values) and the
// storage, compute and transfer passes of the full pipeline.

#include <cstdint>
#include <string>
#include <vector>

#include "core/PipelineRuntime.h"
#include "renderer/pipeline/render-graph/RenderBuilders.h"

namespace ox {
namespace gfx {
class DescriptorSetLayout;
class Texture;
class Buffer;
struct BufferInfo;
struct TextureInfo;
} // namespace gfx
namespace scene {
class RenderWindow;
} // namespace scene
} // namespace ox

namespace ox::render {

enum class UpdateFrequency : uint8_t;

enum class PipelineType : uint32_t { BASIC = 0, STANDARD = 1 };

struct PipelineCapabilities {
    uint32_t subpass{0};
};

class BasicPipeline : public PipelineRuntime {
public:
    virtual PipelineType getType() const = 0;
    virtual PipelineCapabilities getCapabilities() const = 0;
    virtual void beginSetup() = 0;
    virtual void endSetup() = 0;
    virtual bool getEnableCpuLightCulling() const = 0;
    virtual void setEnableCpuLightCulling(bool enable) = 0;
    virtual bool containsResource(const std::string &name) const = 0;
    virtual uint32_t addRenderWindow(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                     scene::RenderWindow *renderWindow, const std::string &depthStencilName = "") = 0;
    virtual void updateRenderWindow(const std::string &name, scene::RenderWindow *renderWindow,
                                    const std::string &depthStencilName = "") = 0;
    virtual uint32_t addRenderTarget(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                     ResourceResidency residency = ResourceResidency::MANAGED) = 0;
    virtual uint32_t addDepthStencil(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                     ResourceResidency residency = ResourceResidency::MANAGED) = 0;
    virtual void updateRenderTarget(const std::string &name, uint32_t width, uint32_t height,
                                    gfx::Format format = gfx::Format::UNKNOWN) = 0;
    virtual void updateDepthStencil(const std::string &name, uint32_t width, uint32_t height,
                                    gfx::Format format = gfx::Format::UNKNOWN) = 0;
    virtual uint32_t addBuffer(const std::string &name, uint32_t size, ResourceFlags flags,
                               ResourceResidency residency) = 0;
    virtual void updateBuffer(const std::string &name, uint32_t size) = 0;
    virtual uint32_t addExternalTexture(const std::string &name, gfx::Texture *texture, ResourceFlags flags) = 0;
    virtual void updateExternalTexture(const std::string &name, gfx::Texture *texture) = 0;
    virtual uint32_t addTexture(const std::string &name, gfx::TextureType type, gfx::Format format, uint32_t width,
                                uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                                gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency) = 0;
    virtual void updateTexture(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                               uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                               gfx::SampleCount sampleCount) = 0;
    virtual uint32_t addResource(const std::string &name, ResourceDimension dimension, gfx::Format format,
                                 uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize,
                                 uint32_t mipLevels, gfx::SampleCount sampleCount, ResourceFlags flags,
                                 ResourceResidency residency) = 0;
    virtual void updateResource(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                                gfx::SampleCount sampleCount) = 0;
    virtual void beginFrame() = 0;
    virtual void update(const scene::Camera *camera) = 0;
    virtual void endFrame() = 0;
    virtual BasicRenderPassBuilder *addRenderPass(uint32_t width, uint32_t height, const std::string &passName) = 0;
    virtual BasicMultisampleRenderPassBuilder *addMultisampleRenderPass(uint32_t width, uint32_t height,
                                                                        uint32_t count, uint32_t quality,
                                                                        const std::string &passName) = 0;
    virtual void addResolvePass(const std::vector<ResolvePair> &resolvePairs) = 0;
    virtual void addCopyPass(const std::vector<CopyPair> &copyPairs) = 0;
    virtual void addBuiltinReflectionProbePass(const scene::Camera *camera) = 0;
    virtual gfx::DescriptorSetLayout *getDescriptorSetLayout(const std::string &shaderName,
                                                             UpdateFrequency frequency) = 0;
    using PipelineRuntime::getDescriptorSetLayout;
    OX_RENDER_SETTER_OPERATIONS(virtual, = 0)
};

class Pipeline : public BasicPipeline {
public:
    virtual uint32_t addStorageBuffer(const std::string &name, gfx::Format format, uint32_t size,
                                      ResourceResidency residency = ResourceResidency::MANAGED) = 0;
    virtual uint32_t addStorageTexture(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                       ResourceResidency residency = ResourceResidency::MANAGED) = 0;
    virtual uint32_t addShadingRateTexture(const std::string &name, uint32_t width, uint32_t height,
                                           ResourceResidency residency = ResourceResidency::MANAGED) = 0;
    virtual void updateStorageBuffer(const std::string &name, uint32_t size,
                                     gfx::Format format = gfx::Format::UNKNOWN) = 0;
    virtual void updateStorageTexture(const std::string &name, uint32_t width, uint32_t height,
                                      gfx::Format format = gfx::Format::UNKNOWN) = 0;
    virtual void updateShadingRateTexture(const std::string &name, uint32_t width, uint32_t height) = 0;
    virtual ComputePassBuilder *addComputePass(const std::string &passName) = 0;
    virtual void addUploadPass(std::vector<UploadPair> &uploadPairs) = 0;
    virtual void addMovePass(const std::vector<MovePair> &movePairs) = 0;
    virtual uint32_t addCustomBuffer(const std::string &name, const gfx::BufferInfo &info,
                                     const std::string &type) = 0;
    virtual uint32_t addCustomTexture(const std::string &name, const gfx::TextureInfo &info,
                                      const std::string &type) = 0;
};

} // namespace ox::render
