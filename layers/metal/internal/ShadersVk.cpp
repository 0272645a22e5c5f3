#include "layers/metal/internal/ShadersVk.h"

#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {
namespace {

// The translation to Metal renames the reserved "main" to "main0"; other names stay.
std::string metalName(const std::string &spirvName) { return spirvName == "main" ? "main0" : spirvName; }

VkDescriptorType toVk(DescriptorKind kind) {
    switch (kind) {
    case DescriptorKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case DescriptorKind::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case DescriptorKind::SampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case DescriptorKind::StorageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case DescriptorKind::CombinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    case DescriptorKind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    }
    return VK_DESCRIPTOR_TYPE_SAMPLER;
}

// As in Metal, the reason goes to the caller, which reports it with what it was making; logged here
// only for a caller that takes none.
void setError(Error *error, LibraryError code, std::string text) {
    OX_FAIL_IF(!error, , "Metal layer: %s", text.c_str());
    *error = {static_cast<int64_t>(code), std::move(text)};
}

} // namespace

std::vector<std::string> LibraryVk::functionNames() const {
    std::vector<std::string> names;
    for (const EntryPoint &entry : _module->entryPoints) names.push_back(metalName(entry.name));
    return names;
}

Ref<Function> LibraryVk::newFunctionWithName(const std::string &name) {
    for (size_t i = 0; i < _module->entryPoints.size(); ++i) {
        if (metalName(_module->entryPoints[i].name) == name) {
            return Ref<Function>(new (std::nothrow) FunctionVk(_device.get(), name, i, _module));
        }
    }
    return nullptr;
}

Ref<Library> DeviceVk::newLibraryWithSource(const std::string &source, const CompileOptions &options, Error *error) {
    if (failureInjected(static_cast<uint32_t>(testing::FailurePoint::LibraryCreation))) {
        setError(error, LibraryError::CompileFailure, "library creation failed (injected)");
        return nullptr;
    }
    auto module = std::make_shared<ShaderModuleInfo>();
    std::string problem;
    if (!remapSpirv(options.spirv, options.resourceBindings, module.get(), &problem)) {
        setError(error, LibraryError::CompileFailure, "cannot make a library: " + problem);
        return nullptr;
    }
    return Ref<Library>(new (std::nothrow) LibraryVk(this, source, std::move(module)));
}

bool BindingLayout::create(DeviceVk &device, const std::vector<ShaderBinding> &shaderBindings,
                           VkShaderStageFlags stages) {
    bindings = shaderBindings;
    std::vector<VkDescriptorSetLayoutBinding> entries;
    uint32_t descriptors = 0;
    for (const ShaderBinding &b : bindings) {
        VkShaderStageFlags stage =
            b.vkBinding >= kFragmentBindingBase ? VkShaderStageFlags{VK_SHADER_STAGE_FRAGMENT_BIT} : stages;
        entries.push_back({b.vkBinding, toVk(b.kind), b.count, stage, nullptr});
        descriptors += b.count;
    }
    pushed = descriptors <= device.maxPushDescriptors() && !pooledDescriptorsForced();
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.flags = pushed ? VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR : 0;
    setInfo.bindingCount = static_cast<uint32_t>(entries.size());
    setInfo.pBindings = entries.data();
    if (!OX_VK_CHECK(vkCreateDescriptorSetLayout, device.vkDevice(), &setInfo, nullptr, &setLayout)) return false;
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    return OX_VK_CHECK(vkCreatePipelineLayout, device.vkDevice(), &layoutInfo, nullptr, &pipelineLayout);
}

void BindingLayout::destroy(VkDevice device) {
    if (pipelineLayout) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    if (setLayout) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
}

Ref<ComputePipelineState> DeviceVk::newComputePipelineStateWithFunction(Function *function, Error *error) {
    return ComputePipelineVk::create(this, static_cast<FunctionVk *>(function), error);
}

Ref<ComputePipelineVk> ComputePipelineVk::create(DeviceVk *device, FunctionVk *function, Error *error) {
    if (failureInjected(static_cast<uint32_t>(testing::FailurePoint::PipelineCreation))) {
        setError(error, LibraryError::Internal, "compute pipeline creation failed (injected)");
        return nullptr;
    }
    constexpr uint32_t kComputeModel = 5;
    if (!function || function->entryPoint().executionModel != kComputeModel) {
        setError(error, LibraryError::Unsupported, "a compute pipeline needs a compute function");
        return nullptr;
    }
    Ref<ComputePipelineVk> pipeline(new (std::nothrow) ComputePipelineVk(device));
    if (!pipeline) return nullptr;
    const EntryPoint &entry = function->entryPoint();
    for (int i = 0; i < 3; ++i) pipeline->_localSize[i] = entry.localSize[i] ? entry.localSize[i] : 1;
    if (!pipeline->_layout.create(*device, function->module().bindings, VK_SHADER_STAGE_COMPUTE_BIT)) {
        setError(error, LibraryError::Internal, "cannot create the compute pipeline's layout");
        return nullptr;
    }
    const std::vector<uint32_t> &words = function->module().words;
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    moduleInfo.codeSize = words.size() * sizeof(uint32_t);
    moduleInfo.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (!OX_VK_CHECK(vkCreateShaderModule, device->vkDevice(), &moduleInfo, nullptr, &module)) {
        setError(error, LibraryError::CompileFailure, "the driver rejects the compute shader");
        return nullptr;
    }
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = entry.name.c_str();
    info.layout = pipeline->_layout.pipelineLayout;
    const bool built = OX_VK_CHECK(vkCreateComputePipelines, device->vkDevice(), VK_NULL_HANDLE, 1, &info, nullptr,
                                   &pipeline->_pipeline);
    vkDestroyShaderModule(device->vkDevice(), module, nullptr);
    if (!built) {
        setError(error, LibraryError::CompileFailure, "the driver cannot build the compute pipeline");
        return nullptr;
    }
    return pipeline;
}

ComputePipelineVk::~ComputePipelineVk() {
    if (_pipeline) vkDestroyPipeline(_device->vkDevice(), _pipeline, nullptr);
    _layout.destroy(_device->vkDevice());
}

NSUInteger ComputePipelineVk::maxTotalThreadsPerThreadgroup() const {
    return _device->limits().maxComputeWorkGroupInvocations;
}

} // namespace mtl::internal
