#pragma once

// Descriptor set layouts, descriptor sets and pipeline layouts: the records the command buffer
// reads to bind buffers, textures and samplers at draw time.

#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXPipelineLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox::gfx {

class OXMTLBuffer;
class OXMTLTexture;
class OXMTLSampler;

struct OXMTLGPUDescriptorSetLayout {
    std::vector<DescriptorSetLayoutBinding> bindings;
    // Binding numbers of the dynamic buffers, once per descriptor, in binding order.
    std::vector<uint32_t> dynamicBindings;
    std::vector<uint32_t> descriptorIndices;
    std::vector<uint32_t> bindingIndices;
    uint32_t descriptorCount{0};
};

struct OXMTLGPUDescriptor {
    DescriptorType type{DescriptorType::UNKNOWN};
    OXMTLBuffer *buffer{nullptr};
    OXMTLTexture *texture{nullptr};
    OXMTLSampler *sampler{nullptr};
};

struct OXMTLGPUDescriptorSet {
    std::vector<OXMTLGPUDescriptor> descriptors;
    const std::vector<uint32_t> *descriptorIndices{nullptr}; // the layout's
};

struct OXMTLGPUPipelineLayout {
    std::vector<const OXMTLGPUDescriptorSetLayout *> setLayouts;
    // Per set, indexed by binding: position of its first dynamic offset, or -1.
    std::vector<std::vector<int32_t>> dynamicOffsetIndices;
};

class OXMTLDescriptorSetLayout final : public DescriptorSetLayout {
public:
    ~OXMTLDescriptorSetLayout() override;
    const OXMTLGPUDescriptorSetLayout *gpuDescriptorSetLayout() const { return _gpu.get(); }

protected:
    void doInit(const DescriptorSetLayoutInfo &info) override;
    void doDestroy() override;

private:
    std::unique_ptr<OXMTLGPUDescriptorSetLayout> _gpu;
};

class OXMTLDescriptorSet final : public DescriptorSet {
public:
    ~OXMTLDescriptorSet() override;
    void update() override;
    void forceUpdate() override;
    const OXMTLGPUDescriptorSet *gpuDescriptorSet() const { return _gpu.get(); }

protected:
    void doInit(const DescriptorSetInfo &info) override;
    void doDestroy() override;

private:
    std::unique_ptr<OXMTLGPUDescriptorSet> _gpu;
};

class OXMTLPipelineLayout final : public PipelineLayout {
public:
    ~OXMTLPipelineLayout() override;
    const OXMTLGPUPipelineLayout *gpuPipelineLayout() const { return _gpu.get(); }

protected:
    void doInit(const PipelineLayoutInfo &info) override;
    void doDestroy() override;

private:
    std::unique_ptr<OXMTLGPUPipelineLayout> _gpu;
};

} // namespace ox::gfx
