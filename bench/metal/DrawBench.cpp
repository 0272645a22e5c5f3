// 10,000 small draws with a state change every 10 draws (scissor and cull mode), encoded and
// submitted through the Metal layer's render encoder, against the same draws written directly
// on Vulkan with dynamic state. CPU time of the recording thread, per draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "RawVulkan.h"
#include "kernels/ColoredVert.h"
#include "kernels/TintedFrag.h"
#include "layers/metal/MetalRender.h"

namespace {

constexpr uint32_t kTargetSize = 64;
constexpr int kDraws = 10000;
constexpr int kDrawsPerState = 10;
const float kTriangle[3][6] = {{-1, -1, 1, 0, 0, 1}, {0, -1, 0, 1, 0, 1}, {-1, 0, 0, 0, 1, 1}};
const float kParams[4] = {0.1f, 0.1f, 0.5f, 0.0f};

template <size_t N>
mtl::Ref<mtl::Function> function(mtl::Device *device, const uint32_t (&spirv)[N], uint32_t buffer) {
    mtl::CompileOptions options;
    options.spirv.assign(spirv, spirv + N);
    options.resourceBindings = {{0, 0, buffer, 0, 0}};
    mtl::Error error;
    mtl::Ref<mtl::Library> library = device->newLibraryWithSource("", options, &error);
    return library ? library->newFunctionWithName("main0") : nullptr;
}

void BM_Draws10000(benchmark::State &state) {
    mtl::Ref<mtl::Device> device = mtl::createSystemDefaultDevice();
    if (!device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    mtl::Ref<mtl::CommandQueue> queue = device->newCommandQueue();
    mtl::RenderPipelineDescriptor d;
    d.vertexFunction = function(device.get(), kColoredVertSpirv, 1);
    d.fragmentFunction = function(device.get(), kTintedFragSpirv, 0);
    d.vertexDescriptor.attributes[0] = {mtl::VertexFormat::Float2, 0, 30};
    d.vertexDescriptor.attributes[1] = {mtl::VertexFormat::Float4, 8, 30};
    d.vertexDescriptor.layouts[30] = {24, mtl::VertexStepFunction::PerVertex, 1};
    d.colorAttachments[0].pixelFormat = mtl::PixelFormat::RGBA8Unorm;
    mtl::Error error;
    mtl::Ref<mtl::RenderPipelineState> pipeline = device->newRenderPipelineStateWithDescriptor(d, &error);
    mtl::TextureDescriptor td = mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, kTargetSize, kTargetSize, false);
    td.usage = mtl::TextureUsageRenderTarget;
    td.storageMode = mtl::StorageMode::Private;
    mtl::Ref<mtl::Texture> target = device->newTexture(td);
    mtl::Ref<mtl::Buffer> vertices = device->newBuffer(sizeof(kTriangle), mtl::ResourceStorageModeShared);
    if (!pipeline || !target || !vertices) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::memcpy(vertices->contents(), kTriangle, sizeof(kTriangle));
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = mtl::LoadAction::Clear;
    pass.colorAttachments[0].storeAction = mtl::StoreAction::Store;
    for (auto _ : state) {
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(pass);
        encoder->setRenderPipelineState(pipeline.get());
        encoder->setVertexBuffer(vertices.get(), 0, 30);
        encoder->setVertexBytes(kParams, sizeof(kParams), 1);
        encoder->setFragmentBytes(kParams, sizeof(kParams), 0);
        for (int i = 0; i < kDraws; ++i) {
            if (i % kDrawsPerState == 0) {
                uint32_t step = static_cast<uint32_t>(i / kDrawsPerState);
                encoder->setScissorRect({step % 8, step % 8, kTargetSize / 2, kTargetSize / 2});
                encoder->setCullMode(step % 2 ? mtl::CullMode::Back : mtl::CullMode::None);
            }
            encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
        }
        encoder->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

struct RawDraws : RawVulkan {
    VkImage image{};
    VkImageView view{};
    VkDeviceMemory imageMemory{}, bufferMemory{};
    VkBuffer buffer{};
    void *mapped{};
    VkDescriptorSetLayout setLayout{};
    VkPipelineLayout layout{};
    VkDescriptorPool descriptorPool{};
    VkDescriptorSet set{};
    VkPipeline pipeline{};

    bool setUp() {
        if (!init()) return false;
        VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        imageInfo.extent = {kTargetSize, kTargetSize, 1};
        imageInfo.mipLevels = imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        vkCreateImage(device, &imageInfo, nullptr, &image);
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, image, &requirements);
        imageMemory = allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, nullptr);
        vkBindImageMemory(device, image, imageMemory, 0);
        VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = imageInfo.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &viewInfo, nullptr, &view);
        // One buffer: the triangle, then the parameters at offset 256.
        VkBufferCreateInfo bufferInfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bufferInfo.size = 512;
        bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        bufferMemory = allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                &mapped);
        vkBindBufferMemory(device, buffer, bufferMemory, 0);
        std::memcpy(mapped, kTriangle, sizeof(kTriangle));
        std::memcpy(static_cast<char *>(mapped) + 256, kParams, sizeof(kParams));

        VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                             VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        setInfo.bindingCount = 1;
        setInfo.pBindings = &binding;
        vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout);
        VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
        VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool);
        VkDescriptorSetAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        allocateInfo.descriptorPool = descriptorPool;
        allocateInfo.descriptorSetCount = 1;
        allocateInfo.pSetLayouts = &setLayout;
        vkAllocateDescriptorSets(device, &allocateInfo, &set);
        VkDescriptorBufferInfo uniform{buffer, 256, 16};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        write.pBufferInfo = &uniform;
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        return buildPipeline();
    }

    VkShaderModule module(const uint32_t *words, size_t count) {
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        info.codeSize = count * 4;
        info.pCode = words;
        VkShaderModule result = VK_NULL_HANDLE;
        vkCreateShaderModule(device, &info, nullptr, &result);
        return result;
    }

    bool buildPipeline() {
        VkShaderModule vertex = module(kColoredVertSpirv, std::size(kColoredVertSpirv));
        VkShaderModule fragment = module(kTintedFragSpirv, std::size(kTintedFragSpirv));
        VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                     {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        stages[1].pName = "main";
        VkVertexInputBindingDescription binding{0, 24, VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                                                           {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8}};
        VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 2;
        input.pVertexAttributeDescriptions = attributes;
        VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewport.viewportCount = viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        raster.lineWidth = 1;
        VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState attachment{};
        attachment.colorWriteMask = 0xF;
        VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        blend.attachmentCount = 1;
        blend.pAttachments = &attachment;
        VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_CULL_MODE};
        VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        dynamic.dynamicStateCount = 3;
        dynamic.pDynamicStates = dynamicStates;
        VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &format;
        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = layout;
        bool ok = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) == VK_SUCCESS;
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyShaderModule(device, fragment, nullptr);
        return ok;
    }

    void frame() {
        begin();
        imageBarrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        color.imageView = view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {kTargetSize, kTargetSize}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        vkCmdBeginRendering(cmd, &rendering);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
        VkViewport viewport{0, kTargetSize, kTargetSize, -static_cast<float>(kTargetSize), 0, 1};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        for (int i = 0; i < kDraws; ++i) {
            if (i % kDrawsPerState == 0) {
                int32_t step = i / kDrawsPerState;
                VkRect2D scissor{{step % 8, step % 8}, {kTargetSize / 2, kTargetSize / 2}};
                vkCmdSetScissor(cmd, 0, 1, &scissor);
                vkCmdSetCullMode(cmd, step % 2 ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE);
            }
            vkCmdDraw(cmd, 3, 1, 0, 0);
        }
        vkCmdEndRendering(cmd);
        submitAndWait();
    }

    ~RawDraws() {
        if (!device) return;
        vkDeviceWaitIdle(device);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, bufferMemory, nullptr);
        vkDestroyImageView(device, view, nullptr);
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, imageMemory, nullptr);
    }
};

void BM_Draws10000_VulkanBaseline(benchmark::State &state) {
    RawDraws vk;
    if (!vk.setUp()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    for (auto _ : state) vk.frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// CPU time of this thread: encoding and submission, not the software rasteriser's threads.
BENCHMARK(BM_Draws10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draws10000_VulkanBaseline)->Unit(benchmark::kMillisecond);

} // namespace
