#include "gfx/base/GFXDescriptorSetLayout.h"

#include <algorithm>

#include "base/Log.h"

namespace ox::gfx {

namespace {
// Binding numbers index the tables directly; a number past this (the unset marker among them)
// would make tables of gigabytes, so such a binding gets no table entry and cannot be bound.
constexpr uint32_t MAX_BINDING_NUMBER = 0xFFFF;
// Every descriptor of a layout gets entries in each set made from it (and each dynamic one a
// table entry of its own), so the layout's total is bounded as well.
constexpr uint64_t MAX_DESCRIPTOR_COUNT = 0x10000;
} // namespace

DescriptorSetLayout::DescriptorSetLayout() : GFXObject(ObjectType::DESCRIPTOR_SET_LAYOUT) {}

DescriptorSetLayout::~DescriptorSetLayout() = default;

void DescriptorSetLayout::initialize(const DescriptorSetLayoutInfo &info) {
    cancelDeferredDestroy();
    _bindings = info.bindings;
    _bindingIndices.clear();
    _descriptorIndices.clear();
    _dynamicBindings.clear();

    uint64_t total = 0;
    for (const DescriptorSetLayoutBinding &binding : _bindings) total += binding.count;
    if (total > MAX_DESCRIPTOR_COUNT) {
        OX_LOGE("Descriptor set layout asks for %llu descriptors, more than %llu: its bindings are refused",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(MAX_DESCRIPTOR_COUNT));
        _bindings.clear();
    }

    std::vector<uint32_t> firstDescriptor;
    firstDescriptor.reserve(_bindings.size());
    uint32_t sum = 0;
    uint32_t maxBinding = 0;
    for (const DescriptorSetLayoutBinding &binding : _bindings) {
        firstDescriptor.push_back(sum);
        sum += binding.count;
        if (binding.binding <= MAX_BINDING_NUMBER) {
            maxBinding = std::max(maxBinding, binding.binding);
        } else {
            OX_LOGE("Descriptor set layout binding number %u is out of range", binding.binding);
        }
    }
    _descriptorCount = sum;

    if (!_bindings.empty()) {
        _bindingIndices.assign(static_cast<size_t>(maxBinding) + 1, INVALID_BINDING);
        _descriptorIndices.assign(static_cast<size_t>(maxBinding) + 1, INVALID_BINDING);
        for (size_t j = 0; j < _bindings.size(); ++j) {
            if (_bindings[j].binding > MAX_BINDING_NUMBER) continue;
            _bindingIndices[_bindings[j].binding] = static_cast<uint32_t>(j);
            _descriptorIndices[_bindings[j].binding] = firstDescriptor[j];
        }
    }

    for (const DescriptorSetLayoutBinding &binding : _bindings) {
        if (hasFlag(binding.descriptorType, DYNAMIC_DESCRIPTOR_TYPES) && binding.count > 0) {
            _dynamicBindings.insert(_dynamicBindings.end(), binding.count, binding.binding);
        }
    }

    doInit(info);
}

void DescriptorSetLayout::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _bindings.clear();
    _bindingIndices.clear();
    _descriptorIndices.clear();
    _dynamicBindings.clear();
    _descriptorCount = 0;
}

} // namespace ox::gfx
