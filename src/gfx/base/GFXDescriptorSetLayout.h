#pragma once

#include <cstdint>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// The bindings of a descriptor set and the index tables that place each binding's descriptors in
// the flat descriptor arrays of a set.
class DescriptorSetLayout : public GFXObject, public RefCounted {
public:
    DescriptorSetLayout();
    ~DescriptorSetLayout() override;

    void initialize(const DescriptorSetLayoutInfo &info);
    void destroy();

    const std::vector<DescriptorSetLayoutBinding> &getBindings() const { return _bindings; }
    const std::vector<uint32_t> &getDynamicBindings() const { return _dynamicBindings; }
    // Indexed by binding number: position in getBindings(), INVALID_BINDING where none has that number.
    const std::vector<uint32_t> &getBindingIndices() const { return _bindingIndices; }
    // Indexed by binding number: the binding's first descriptor, INVALID_BINDING where none has that number.
    const std::vector<uint32_t> &getDescriptorIndices() const { return _descriptorIndices; }
    uint32_t getDescriptorCount() const { return _descriptorCount; }

protected:
    virtual void doInit(const DescriptorSetLayoutInfo &info) = 0;
    virtual void doDestroy() = 0;

    std::vector<DescriptorSetLayoutBinding> _bindings;
    uint32_t _descriptorCount{0};
    std::vector<uint32_t> _bindingIndices;
    std::vector<uint32_t> _descriptorIndices;
    std::vector<uint32_t> _dynamicBindings;
};

} // namespace ox::gfx
