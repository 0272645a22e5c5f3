#include "gfx/metal/MTLDescriptorSet.h"

#include "base/Log.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLSampler.h"
#include "gfx/metal/MTLTexture.h"

#include <algorithm>
#include <new>

namespace ox::gfx {

namespace {

constexpr DescriptorType BUFFER_TYPES = static_cast<DescriptorType>(0xF);
constexpr DescriptorType IMAGE_TYPES = static_cast<DescriptorType>(0x1F0);

template <typename T>
std::unique_ptr<T> makeRecord(const char *what) {
    std::unique_ptr<T> record(new (std::nothrow) T());
    if (!record) OX_LOGE("Out of memory for a Metal %s record", what);
    return record;
}

} // namespace

OXMTLDescriptorSetLayout::~OXMTLDescriptorSetLayout() { destroy(); }

void OXMTLDescriptorSetLayout::doInit(const DescriptorSetLayoutInfo & /*info*/) {
    _gpu = makeRecord<OXMTLGPUDescriptorSetLayout>("descriptor set layout");
    if (!_gpu) return;
    _gpu->descriptorCount = _descriptorCount;
    _gpu->descriptorIndices = _descriptorIndices;
    _gpu->bindingIndices = _bindingIndices;
    _gpu->bindings = _bindings;
    for (const DescriptorSetLayoutBinding &binding : _bindings) {
        if (hasFlag(binding.descriptorType, DYNAMIC_DESCRIPTOR_TYPES)) {
            _gpu->dynamicBindings.insert(_gpu->dynamicBindings.end(), binding.count, binding.binding);
        }
    }
}

void OXMTLDescriptorSetLayout::doDestroy() { _gpu.reset(); }

OXMTLDescriptorSet::~OXMTLDescriptorSet() { destroy(); }

void OXMTLDescriptorSet::doInit(const DescriptorSetInfo & /*info*/) {
    const auto *layout = static_cast<const OXMTLDescriptorSetLayout *>(_layout);
    const OXMTLGPUDescriptorSetLayout *layoutRecord = layout ? layout->gpuDescriptorSetLayout() : nullptr;
    OX_FAIL_IF(!layoutRecord, , "Descriptor set needs an initialised Metal descriptor set layout");
    _gpu = makeRecord<OXMTLGPUDescriptorSet>("descriptor set");
    if (!_gpu) return;
    _gpu->descriptorIndices = &layoutRecord->descriptorIndices;
    _gpu->descriptors.resize(layoutRecord->descriptorCount);
    size_t next = 0;
    for (const DescriptorSetLayoutBinding &binding : layoutRecord->bindings) {
        for (uint32_t i = 0; i < binding.count && next < _gpu->descriptors.size(); ++i) {
            _gpu->descriptors[next++].type = binding.descriptorType;
        }
    }
}

void OXMTLDescriptorSet::doDestroy() { _gpu.reset(); }

void OXMTLDescriptorSet::update() {
    if (!isDirty() || !_gpu) return;
    // What the record names from here on is what the set holds in effect.
    applyEntries();
    const size_t count = std::min({_gpu->descriptors.size(), _buffers.size(), _textures.size(), _samplers.size()});
    for (size_t i = 0; i < count; ++i) {
        OXMTLGPUDescriptor &descriptor = _gpu->descriptors[i];
        if (hasFlag(descriptor.type, BUFFER_TYPES)) {
            if (_buffers[i].buffer) descriptor.buffer = static_cast<OXMTLBuffer *>(_buffers[i].buffer);
        } else if (hasFlag(descriptor.type, IMAGE_TYPES)) {
            auto *sampler = static_cast<OXMTLSampler *>(_samplers[i].sampler);
            if (_textures[i].texture) {
                descriptor.texture = static_cast<OXMTLTexture *>(_textures[i].texture);
                descriptor.sampler = sampler ? sampler : OXMTLSampler::getDefaultSampler();
            } else if (sampler) {
                descriptor.texture = OXMTLTexture::getDefaultTexture();
                descriptor.sampler = sampler;
            }
        }
    }
}

void OXMTLDescriptorSet::forceUpdate() {
    markDirty();
    update();
}

OXMTLPipelineLayout::~OXMTLPipelineLayout() { destroy(); }

void OXMTLPipelineLayout::doInit(const PipelineLayoutInfo & /*info*/) {
    _gpu = makeRecord<OXMTLGPUPipelineLayout>("pipeline layout");
    if (!_gpu) return;
    for (DescriptorSetLayout *setLayout : _setLayouts) {
        const auto *record =
            setLayout ? static_cast<OXMTLDescriptorSetLayout *>(setLayout)->gpuDescriptorSetLayout() : nullptr;
        _gpu->setLayouts.push_back(record);
        std::vector<int32_t> &offsets = _gpu->dynamicOffsetIndices.emplace_back();
        if (!record) continue;
        offsets.assign(record->bindingIndices.size(), -1);
        for (size_t j = 0; j < record->dynamicBindings.size(); ++j) {
            const uint32_t binding = record->dynamicBindings[j];
            if (binding < offsets.size() && offsets[binding] < 0) offsets[binding] = static_cast<int32_t>(j);
        }
    }
}

void OXMTLPipelineLayout::doDestroy() { _gpu.reset(); }

} // namespace ox::gfx
