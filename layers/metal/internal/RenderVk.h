#pragma once

#include "layers/metal/MetalRender.h"
#include "layers/metal/internal/ShadersVk.h"

#include <map>
#include <mutex>
#include <tuple>

namespace mtl::internal {

// One Vulkan pipeline per render pipeline state, plus variants for the little that Vulkan
// cannot set on the command buffer without extensions: fill mode, depth clamping and the
// topology class of the draw.
class RenderPipelineVk final : public RenderPipelineState {
public:
    static Ref<RenderPipelineVk> create(DeviceVk *device, const RenderPipelineDescriptor &descriptor, Error *error);
    ~RenderPipelineVk() override;
    Device *device() const override { return _device.get(); }

    using VariantKey = std::tuple<TriangleFillMode, DepthClipMode, VkPrimitiveTopology>;
    VkPipeline variant(const VariantKey &key);
    const BindingLayout &layout() const { return _layout; }
    const RenderPipelineDescriptor &descriptor() const { return _descriptor; }
    // A buffer the vertex descriptor reads, each once, in binding order: vertex (or instance) `n`
    // reads up to `n * stride + end` bytes past the offset it is bound at.
    struct VertexStream {
        uint32_t index;
        VertexStepFunction step;
        NSUInteger stride;
        NSUInteger end; // past the last byte an attribute reads of the first element
    };
    const std::vector<VertexStream> &vertexStreams() const { return _vertexStreams; }

private:
    explicit RenderPipelineVk(DeviceVk *device) : _device(device) {}
    VkPipeline build(const VariantKey &key);

    Ref<DeviceVk> _device;
    RenderPipelineDescriptor _descriptor;
    BindingLayout _layout;
    VkShaderModule _vertexModule{VK_NULL_HANDLE}, _fragmentModule{VK_NULL_HANDLE};
    std::string _vertexEntry, _fragmentEntry;
    std::vector<VertexStream> _vertexStreams;
    std::mutex _mutex; // variants are built while encoding, possibly on several threads
    std::map<VariantKey, VkPipeline> _variants;
};

// Depth-stencil states are plain values applied as dynamic state.
class DepthStencilVk final : public DepthStencilState {
public:
    DepthStencilVk(DeviceVk *device, const DepthStencilDescriptor &descriptor)
        : _device(device), descriptor(descriptor) {}
    Device *device() const override { return _device.get(); }

private:
    Ref<DeviceVk> _device;

public:
    const DepthStencilDescriptor descriptor;
};

} // namespace mtl::internal
