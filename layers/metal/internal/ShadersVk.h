#pragma once

#include "layers/metal/internal/DeviceVk.h"
#include "layers/metal/internal/SpirvRemap.h"

#include <memory>

namespace mtl::internal {

class LibraryVk final : public Library {
public:
    LibraryVk(DeviceVk *device, std::string source, std::shared_ptr<const ShaderModuleInfo> module)
        : _device(device), _source(std::move(source)), _module(std::move(module)) {}
    Device *device() const override { return _device.get(); }
    const std::string &source() const override { return _source; }
    std::vector<std::string> functionNames() const override;
    Ref<Function> newFunctionWithName(const std::string &name) override;

private:
    Ref<DeviceVk> _device;
    std::string _source;
    std::shared_ptr<const ShaderModuleInfo> _module;
};

class FunctionVk final : public Function {
public:
    FunctionVk(DeviceVk *device, std::string name, size_t entry, std::shared_ptr<const ShaderModuleInfo> module)
        : _device(device), _name(std::move(name)), _entry(entry), _module(std::move(module)) {}
    Device *device() const override { return _device.get(); }
    const std::string &name() const override { return _name; }
    const ShaderModuleInfo &module() const { return *_module; }
    const EntryPoint &entryPoint() const { return _module->entryPoints[_entry]; }

private:
    Ref<DeviceVk> _device;
    std::string _name;
    size_t _entry;
    std::shared_ptr<const ShaderModuleInfo> _module;
};

// The descriptor layout of a pipeline's bindings: pushed at each dispatch or draw when it fits
// the push limit, else written into a set taken from the command buffer's pool.
struct BindingLayout {
    std::vector<ShaderBinding> bindings;
    VkDescriptorSetLayout setLayout{VK_NULL_HANDLE};
    VkPipelineLayout pipelineLayout{VK_NULL_HANDLE};
    bool pushed{true};

    // Bindings at kFragmentBindingBase and above belong to the fragment stage, the rest to `stages`.
    bool create(DeviceVk &device, const std::vector<ShaderBinding> &shaderBindings, VkShaderStageFlags stages);
    void destroy(VkDevice device);
};

class ComputePipelineVk final : public ComputePipelineState {
public:
    static Ref<ComputePipelineVk> create(DeviceVk *device, FunctionVk *function, Error *error);
    ~ComputePipelineVk() override;
    Device *device() const override { return _device.get(); }
    NSUInteger maxTotalThreadsPerThreadgroup() const override;

    VkPipeline vkPipeline() const { return _pipeline; }
    const BindingLayout &layout() const { return _layout; }
    const uint32_t *localSize() const { return _localSize; }

private:
    explicit ComputePipelineVk(DeviceVk *device) : _device(device) {}
    Ref<DeviceVk> _device;
    BindingLayout _layout;
    VkPipeline _pipeline{VK_NULL_HANDLE};
    uint32_t _localSize[3]{1, 1, 1};
};

} // namespace mtl::internal
