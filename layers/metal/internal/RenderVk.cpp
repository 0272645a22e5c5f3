#include "layers/metal/internal/RenderVk.h"

#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/CommandsVk.h"
#include "layers/metal/internal/Formats.h"
#include "layers/metal/internal/ResourcesVk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {
namespace {

using ull = unsigned long long;

// Metal vertex format → Vulkan format and the bytes one value takes, indexed by Metal's value.
struct VertexFormatInfo {
    VkFormat vkFormat;
    uint32_t bytes;
};
constexpr VertexFormatInfo kVertexFormats[] = {
    {VK_FORMAT_UNDEFINED, 0},
    {VK_FORMAT_R8G8_UINT, 2}, {VK_FORMAT_R8G8B8_UINT, 3}, {VK_FORMAT_R8G8B8A8_UINT, 4},
    {VK_FORMAT_R8G8_SINT, 2}, {VK_FORMAT_R8G8B8_SINT, 3}, {VK_FORMAT_R8G8B8A8_SINT, 4},
    {VK_FORMAT_R8G8_UNORM, 2}, {VK_FORMAT_R8G8B8_UNORM, 3}, {VK_FORMAT_R8G8B8A8_UNORM, 4},
    {VK_FORMAT_R8G8_SNORM, 2}, {VK_FORMAT_R8G8B8_SNORM, 3}, {VK_FORMAT_R8G8B8A8_SNORM, 4},
    {VK_FORMAT_R16G16_UINT, 4}, {VK_FORMAT_R16G16B16_UINT, 6}, {VK_FORMAT_R16G16B16A16_UINT, 8},
    {VK_FORMAT_R16G16_SINT, 4}, {VK_FORMAT_R16G16B16_SINT, 6}, {VK_FORMAT_R16G16B16A16_SINT, 8},
    {VK_FORMAT_R16G16_UNORM, 4}, {VK_FORMAT_R16G16B16_UNORM, 6}, {VK_FORMAT_R16G16B16A16_UNORM, 8},
    {VK_FORMAT_R16G16_SNORM, 4}, {VK_FORMAT_R16G16B16_SNORM, 6}, {VK_FORMAT_R16G16B16A16_SNORM, 8},
    {VK_FORMAT_R16G16_SFLOAT, 4}, {VK_FORMAT_R16G16B16_SFLOAT, 6}, {VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {VK_FORMAT_R32_SFLOAT, 4}, {VK_FORMAT_R32G32_SFLOAT, 8}, {VK_FORMAT_R32G32B32_SFLOAT, 12},
    {VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {VK_FORMAT_R32_SINT, 4}, {VK_FORMAT_R32G32_SINT, 8}, {VK_FORMAT_R32G32B32_SINT, 12},
    {VK_FORMAT_R32G32B32A32_SINT, 16},
    {VK_FORMAT_R32_UINT, 4}, {VK_FORMAT_R32G32_UINT, 8}, {VK_FORMAT_R32G32B32_UINT, 12},
    {VK_FORMAT_R32G32B32A32_UINT, 16},
    {VK_FORMAT_A2B10G10R10_SNORM_PACK32, 4}, {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4}, {VK_FORMAT_B8G8R8A8_UNORM, 4},
};

const VertexFormatInfo &vertexFormatInfo(VertexFormat format) {
    auto index = static_cast<size_t>(format);
    return kVertexFormats[index < std::size(kVertexFormats) ? index : 0];
}
VkFormat vertexFormat(VertexFormat format) { return vertexFormatInfo(format).vkFormat; }

// Metal and Vulkan number blend factors differently (Vulkan's, indexed by Metal's value).
constexpr VkBlendFactor kBlendFactors[] = {
    VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
    VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,
};
VkBlendFactor blendFactor(BlendFactor factor) {
    auto index = static_cast<size_t>(factor);
    return index < std::size(kBlendFactors) ? kBlendFactors[index] : VK_BLEND_FACTOR_ZERO;
}

// Blend operations, compare functions, stencil operations and cull modes share Vulkan's numbers;
// values beyond the range fall back to the first.
template <typename Vk, typename Metal>
Vk sameNumber(Metal value, uint32_t last) {
    auto n = static_cast<uint32_t>(value);
    return static_cast<Vk>(n <= last ? n : 0);
}

VkColorComponentFlags writeMask(ColorWriteMask mask) {
    return ((mask & ColorWriteMaskRed) ? VK_COLOR_COMPONENT_R_BIT : 0) |
           ((mask & ColorWriteMaskGreen) ? VK_COLOR_COMPONENT_G_BIT : 0) |
           ((mask & ColorWriteMaskBlue) ? VK_COLOR_COMPONENT_B_BIT : 0) |
           ((mask & ColorWriteMaskAlpha) ? VK_COLOR_COMPONENT_A_BIT : 0);
}

VkPrimitiveTopology topologyOf(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::Point: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case PrimitiveType::Line: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveType::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveType::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Pipelines are built for one topology of a class; the draw's own topology is dynamic.
VkPrimitiveTopology classTopology(VkPrimitiveTopology topology) {
    switch (topology) {
    case VK_PRIMITIVE_TOPOLOGY_POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case VK_PRIMITIVE_TOPOLOGY_LINE_LIST:
    case VK_PRIMITIVE_TOPOLOGY_LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// As in Metal, the reason goes to the caller, which reports it with what it was making; logged here
// only for a caller that takes none.
void setError(Error *error, const std::string &text) {
    OX_FAIL_IF(!error, , "Metal layer: %s", text.c_str());
    *error = {static_cast<int64_t>(LibraryError::Internal), text};
}

VkShaderModule moduleOf(VkDevice device, const FunctionVk &function) {
    const std::vector<uint32_t> &words = function.module().words;
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = words.size() * sizeof(uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    OX_VK_CHECK(vkCreateShaderModule, device, &info, nullptr, &module);
    return module;
}

constexpr VkDynamicState kDynamicStates[] = {
    VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
    VK_DYNAMIC_STATE_DEPTH_BIAS,         VK_DYNAMIC_STATE_BLEND_CONSTANTS,
    VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK, VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
    VK_DYNAMIC_STATE_STENCIL_REFERENCE,  VK_DYNAMIC_STATE_CULL_MODE,
    VK_DYNAMIC_STATE_FRONT_FACE,         VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY,
    VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,  VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
    VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,   VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE,
    VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE, VK_DYNAMIC_STATE_STENCIL_OP,
    VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE,  VK_DYNAMIC_STATE_PRIMITIVE_RESTART_ENABLE,
    VK_DYNAMIC_STATE_RASTERIZER_DISCARD_ENABLE,
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Pipeline states

Ref<RenderPipelineState> DeviceVk::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor &descriptor,
                                                                        Error *error) {
    return RenderPipelineVk::create(this, descriptor, error);
}

Ref<DepthStencilState> DeviceVk::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor &descriptor) {
    return Ref<DepthStencilState>(new (std::nothrow) DepthStencilVk(this, descriptor));
}

Ref<RenderPipelineVk> RenderPipelineVk::create(DeviceVk *device, const RenderPipelineDescriptor &d, Error *error) {
    if (failureInjected(static_cast<uint32_t>(testing::FailurePoint::PipelineCreation))) {
        setError(error, "render pipeline creation failed (injected)");
        return nullptr;
    }
    constexpr uint32_t kVertexModel = 0, kFragmentModel = 4;
    auto *vertex = static_cast<FunctionVk *>(d.vertexFunction.get());
    auto *fragment = static_cast<FunctionVk *>(d.fragmentFunction.get());
    if (!vertex || vertex->entryPoint().executionModel != kVertexModel ||
        (fragment && fragment->entryPoint().executionModel != kFragmentModel)) {
        setError(error, "a render pipeline needs a vertex function and, if any, a fragment function");
        return nullptr;
    }
    if (d.sampleCount == 0 || !device->supportsTextureSampleCount(d.sampleCount)) {
        setError(error, "render pipeline sample count " + std::to_string(d.sampleCount) + " is not supported");
        return nullptr;
    }
    for (const auto &attachment : d.colorAttachments) {
        if (attachment.pixelFormat != PixelFormat::Invalid && !formatInfo(attachment.pixelFormat)) {
            setError(error, "render pipeline colour format has no Vulkan form");
            return nullptr;
        }
    }
    Ref<RenderPipelineVk> pipeline(new (std::nothrow) RenderPipelineVk(device));
    if (!pipeline) return nullptr;
    pipeline->_descriptor = d;
    // Vertex layouts: every buffer index an attribute in use reads, each once.
    for (const VertexAttributeDescriptor &attribute : d.vertexDescriptor.attributes) {
        if (attribute.format == VertexFormat::Invalid) continue;
        if (vertexFormat(attribute.format) == VK_FORMAT_UNDEFINED || attribute.bufferIndex >= kMaxBufferArguments) {
            setError(error, "vertex attribute with an unknown format or buffer index");
            return nullptr;
        }
        const VertexBufferLayoutDescriptor &layout = d.vertexDescriptor.layouts[attribute.bufferIndex];
        if (layout.stepFunction != VertexStepFunction::Constant && layout.stepRate != 1) {
            setError(error, "vertex step rates other than 1 need a Vulkan extension this layer does not use");
            return nullptr;
        }
        auto index = static_cast<uint32_t>(attribute.bufferIndex);
        auto &streams = pipeline->_vertexStreams;
        auto stream = std::find_if(streams.begin(), streams.end(), [index](const auto &s) { return s.index == index; });
        if (stream == streams.end()) {
            bool constant = layout.stepFunction == VertexStepFunction::Constant;
            stream = streams.insert(streams.end(), {index, layout.stepFunction, constant ? 0 : layout.stride, 0});
        }
        stream->end = std::max(stream->end, attribute.offset + vertexFormatInfo(attribute.format).bytes);
    }
    std::vector<ShaderBinding> bindings = vertex->module().bindings;
    if (fragment) {
        bindings.insert(bindings.end(), fragment->module().bindings.begin(), fragment->module().bindings.end());
    }
    if (!pipeline->_layout.create(*device, bindings, VK_SHADER_STAGE_VERTEX_BIT)) {
        setError(error, "cannot create the render pipeline's layout");
        return nullptr;
    }
    pipeline->_vertexModule = moduleOf(device->vkDevice(), *vertex);
    pipeline->_vertexEntry = vertex->entryPoint().name;
    if (fragment) {
        pipeline->_fragmentModule = moduleOf(device->vkDevice(), *fragment);
        pipeline->_fragmentEntry = fragment->entryPoint().name;
    }
    if (!pipeline->_vertexModule || (fragment && !pipeline->_fragmentModule)) {
        setError(error, "the driver rejects a shader of the render pipeline");
        return nullptr;
    }
    // The usual variant is built now, so a descriptor the driver rejects fails here.
    VkPrimitiveTopology topology = d.inputPrimitiveTopology == PrimitiveTopologyClass::Point ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST
                                   : d.inputPrimitiveTopology == PrimitiveTopologyClass::Line
                                       ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                                       : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    if (!pipeline->variant({TriangleFillMode::Fill, DepthClipMode::Clip, topology})) {
        setError(error, "the driver cannot build the render pipeline");
        return nullptr;
    }
    return pipeline;
}

RenderPipelineVk::~RenderPipelineVk() {
    VkDevice device = _device->vkDevice();
    for (auto &[key, pipeline] : _variants) vkDestroyPipeline(device, pipeline, nullptr);
    if (_vertexModule) vkDestroyShaderModule(device, _vertexModule, nullptr);
    if (_fragmentModule) vkDestroyShaderModule(device, _fragmentModule, nullptr);
    _layout.destroy(device);
}

VkPipeline RenderPipelineVk::variant(const VariantKey &key) {
    std::lock_guard lock(_mutex);
    auto it = _variants.find(key);
    if (it != _variants.end()) return it->second;
    VkPipeline pipeline = build(key);
    if (pipeline) _variants.emplace(key, pipeline);
    return pipeline;
}

VkPipeline RenderPipelineVk::build(const VariantKey &key) {
    const RenderPipelineDescriptor &d = _descriptor;
    auto [fill, clip, topology] = key;

    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = _vertexModule;
    stages[0].pName = _vertexEntry.c_str();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = _fragmentModule;
    stages[1].pName = _fragmentEntry.c_str();

    std::vector<VkVertexInputBindingDescription> vertexBindings;
    for (const VertexStream &stream : _vertexStreams) {
        vertexBindings.push_back({stream.index, static_cast<uint32_t>(stream.stride),
                                  stream.step == VertexStepFunction::PerInstance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                                 : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (uint32_t location = 0; location < kMaxVertexAttributes; ++location) {
        const VertexAttributeDescriptor &a = d.vertexDescriptor.attributes[location];
        if (a.format == VertexFormat::Invalid) continue;
        attributes.push_back({location, static_cast<uint32_t>(a.bufferIndex), vertexFormat(a.format),
                              static_cast<uint32_t>(a.offset)});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = topology;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = fill == TriangleFillMode::Lines && _device->features().fillModeNonSolid ? VK_POLYGON_MODE_LINE
                                                                                                 : VK_POLYGON_MODE_FILL;
    raster.depthClampEnable = clip == DepthClipMode::Clamp && _device->features().depthClamp;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.sampleCount);
    multisample.alphaToCoverageEnable = d.alphaToCoverageEnabled;
    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};

    std::vector<VkFormat> colorFormats;
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    for (size_t i = 0; i < kMaxColorAttachments; ++i) {
        if (d.colorAttachments[i].pixelFormat != PixelFormat::Invalid) colorFormats.resize(i + 1, VK_FORMAT_UNDEFINED);
    }
    for (size_t i = 0; i < colorFormats.size(); ++i) {
        const RenderPipelineColorAttachmentDescriptor &c = d.colorAttachments[i];
        const FormatInfo *info = formatInfo(c.pixelFormat);
        colorFormats[i] = info ? info->vkFormat : VK_FORMAT_UNDEFINED;
        VkPipelineColorBlendAttachmentState blend{};
        blend.blendEnable = c.blendingEnabled && info;
        blend.srcColorBlendFactor = blendFactor(c.sourceRGBBlendFactor);
        blend.dstColorBlendFactor = blendFactor(c.destinationRGBBlendFactor);
        blend.colorBlendOp = sameNumber<VkBlendOp>(c.rgbBlendOperation, 4);
        blend.srcAlphaBlendFactor = blendFactor(c.sourceAlphaBlendFactor);
        blend.dstAlphaBlendFactor = blendFactor(c.destinationAlphaBlendFactor);
        blend.alphaBlendOp = sameNumber<VkBlendOp>(c.alphaBlendOperation, 4);
        blend.colorWriteMask = info ? writeMask(c.writeMask) : 0;
        blends.push_back(blend);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = static_cast<uint32_t>(blends.size());
    blend.pAttachments = blends.data();
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(kDynamicStates));
    dynamic.pDynamicStates = kDynamicStates;

    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<uint32_t>(colorFormats.size());
    rendering.pColorAttachmentFormats = colorFormats.data();
    const FormatInfo *depth = formatInfo(d.depthAttachmentPixelFormat);
    const FormatInfo *stencil = formatInfo(d.stencilAttachmentPixelFormat);
    rendering.depthAttachmentFormat = depth && (depth->aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? depth->vkFormat
                                                                                             : VK_FORMAT_UNDEFINED;
    rendering.stencilAttachmentFormat = stencil && (stencil->aspects & VK_IMAGE_ASPECT_STENCIL_BIT)
                                            ? stencil->vkFormat
                                            : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
    info.stageCount = _fragmentModule ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = _layout.pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    OX_VK_FAIL_IF(vkCreateGraphicsPipelines, (_device->vkDevice(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
                  VK_NULL_HANDLE, "Metal layer: the driver cannot build a render pipeline variant");
    return pipeline;
}

// ---------------------------------------------------------------------------------------------
// Render command encoder

namespace {

VkAttachmentLoadOp loadOp(LoadAction action) {
    switch (action) {
    case LoadAction::Load: return VK_ATTACHMENT_LOAD_OP_LOAD;
    case LoadAction::Clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    default: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    }
}

VkAttachmentStoreOp storeOp(StoreAction action) {
    bool keeps = action == StoreAction::Store || action == StoreAction::StoreAndMultisampleResolve ||
                 action == StoreAction::CustomSampleDepthStore;
    return keeps ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

bool resolves(StoreAction action) {
    return action == StoreAction::MultisampleResolve || action == StoreAction::StoreAndMultisampleResolve;
}

bool integerFormat(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R8_UINT: case VK_FORMAT_R8G8_UINT: case VK_FORMAT_R8G8_SINT: case VK_FORMAT_R32_UINT:
    case VK_FORMAT_R32_SINT: case VK_FORMAT_R16G16_UINT: case VK_FORMAT_R16G16_SINT: case VK_FORMAT_R8G8B8A8_UINT:
    case VK_FORMAT_R8G8B8A8_SINT: case VK_FORMAT_A2B10G10R10_UINT_PACK32: case VK_FORMAT_R16G16B16A16_UINT:
    case VK_FORMAT_R16G16B16A16_SINT: case VK_FORMAT_R32G32B32A32_UINT: case VK_FORMAT_R32G32B32A32_SINT: return true;
    default: return false;
    }
}

// The visibility result buffer of one render pass and the offsets its encoders counted into,
// shared by the sub-encoders of a parallel encoder.
struct PassVisibility {
    Ref<BufferVk> buffer;
    std::mutex mutex;
    std::set<NSUInteger> counted;
};

// One setVisibilityResultMode span: an occlusion query whose result lands at `offset`.
struct VisibilitySpan {
    VkQueryPool pool;
    uint32_t query;
    NSUInteger offset;
};

// After the pass: each span's count lands in the buffer as a 64-bit value.
void copyVisibilityResults(CommandBufferVk &cb, const PassVisibility *visibility, const std::vector<VisibilitySpan> &spans) {
    if (!visibility || spans.empty()) return;
    cb.barrier();
    for (const VisibilitySpan &span : spans) {
        vkCmdCopyQueryPoolResults(cb.vk(), span.pool, span.query, 1, visibility->buffer->vkBuffer(), span.offset,
                                  sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    }
}

// What a render pass begins with, shared by the plain and the parallel encoder.
struct PassSetup {
    std::vector<VkRenderingAttachmentInfo> colors;
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    bool hasDepth{false}, hasStencil{false};
    VkExtent2D extent{};
    uint32_t layers{1};
    // For secondary command buffers recording inside the pass.
    std::vector<VkFormat> colorFormats;
    VkFormat depthFormat{VK_FORMAT_UNDEFINED}, stencilFormat{VK_FORMAT_UNDEFINED};
    VkSampleCountFlagBits samples{VK_SAMPLE_COUNT_1_BIT};
    std::shared_ptr<PassVisibility> visibility; // none without a visibility result buffer

    VkRenderingInfo info(VkRenderingFlags flags) const {
        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.flags = flags;
        info.renderArea = {{0, 0}, extent};
        info.layerCount = layers;
        info.colorAttachmentCount = static_cast<uint32_t>(colors.size());
        info.pColorAttachments = colors.data();
        info.pDepthAttachment = hasDepth ? &depth : nullptr;
        info.pStencilAttachment = hasStencil ? &stencil : nullptr;
        return info;
    }
};

bool setupPass(CommandBufferVk &cb, const RenderPassDescriptor &d, PassSetup *out);

struct SubEncoder {
    enum State { Recording, Ended, Abandoned };
    VkCommandBuffer cmd{VK_NULL_HANDLE};
    std::atomic<State> state{Recording};
    std::vector<VisibilitySpan> spans; // read by the parallel encoder once the sub-encoder ended
};

class RenderEncoderVk final : public EncoderVk<RenderCommandEncoder> {
public:
    // `sub` is set for a sub-encoder of a parallel encoder, which records into its own
    // secondary command buffer inside the parallel encoder's pass.
    RenderEncoderVk(CommandBufferVk *commandBuffer, VkCommandBuffer cmd, std::shared_ptr<SubEncoder> sub = nullptr)
        : EncoderVk(commandBuffer, "render"), _cmd(cmd), _sub(std::move(sub)) {}
    ~RenderEncoderVk() override {
        if (!_ended) endEncoding();
    }

    // Begins the pass on the command buffer itself.
    bool begin(const RenderPassDescriptor &d);
    // Sets Metal's defaults for a new encoder in the pass `setup` describes.
    void start(const PassSetup &setup);

    void endEncoding() override {
        if (_ended) return;
        auto recording = SubEncoder::Recording;
        if (_sub) {
            // Ended here, unless the parallel encoder already left it out.
            if (!abandoned()) endVisibilitySpan();
            if (_sub->state.compare_exchange_strong(recording, SubEncoder::Ended)) {
                OX_VK_CHECK(vkEndCommandBuffer, _cmd);
            }
        } else if (_begun) {
            endVisibilitySpan();
            vkCmdEndRendering(_cmd);
            copyVisibilityResults(*_cb, _visibility.get(), _spans);
        }
        EncoderVk::endEncoding();
    }

    bool abandoned() const override { return _sub && _sub->state == SubEncoder::Abandoned; }

    void setRenderPipelineState(RenderPipelineState *state) override {
        if (!open("setRenderPipelineState")) return;
        _cb->log(_kind, "setRenderPipelineState", {});
        if (!_cb->use(state, "setRenderPipelineState")) state = nullptr;
        _pipeline = static_cast<RenderPipelineVk *>(state);
        _bindingsDirty = true;
    }
    void setVertexBuffer(Buffer *buffer, NSUInteger offset, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setVertexBuffer")) bindStageBuffer(*_cb, _vertex, _kind, "setVertexBuffer", buffer, offset, index);
    }
    void setVertexBytes(const void *bytes, NSUInteger length, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setVertexBytes")) bindStageBytes(*_cb, _vertex, _kind, "setVertexBytes", bytes, length, index);
    }
    void setVertexTexture(Texture *texture, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setVertexTexture")) bindStageTexture(*_cb, _vertex, _kind, "setVertexTexture", texture, index);
    }
    void setVertexSamplerState(SamplerState *sampler, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setVertexSamplerState")) bindStageSampler(*_cb, _vertex, _kind, "setVertexSamplerState", sampler, index);
    }
    void setFragmentBuffer(Buffer *buffer, NSUInteger offset, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setFragmentBuffer")) bindStageBuffer(*_cb, _fragment, _kind, "setFragmentBuffer", buffer, offset, index);
    }
    void setFragmentBytes(const void *bytes, NSUInteger length, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setFragmentBytes")) bindStageBytes(*_cb, _fragment, _kind, "setFragmentBytes", bytes, length, index);
    }
    void setFragmentTexture(Texture *texture, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setFragmentTexture")) bindStageTexture(*_cb, _fragment, _kind, "setFragmentTexture", texture, index);
    }
    void setFragmentSamplerState(SamplerState *sampler, NSUInteger index) override {
        _bindingsDirty = true;
        if (open("setFragmentSamplerState")) {
            bindStageSampler(*_cb, _fragment, _kind, "setFragmentSamplerState", sampler, index);
        }
    }

    void setViewport(const Viewport &v) override {
        if (!open("setViewport")) return;
        bool finite = std::isfinite(v.originX) && std::isfinite(v.originY) && std::isfinite(v.width) &&
                      std::isfinite(v.height) && std::isfinite(v.znear) && std::isfinite(v.zfar);
        OX_FAIL_IF(!finite || v.width <= 0 || v.height <= 0, ,
                   "Metal layer: setViewport needs a finite, non-empty viewport");
        if (!_quiet) _cb->log(_kind, "setViewport", {});
        // Metal's clip space has y up and Vulkan's y down: a viewport of negative height flips it.
        VkViewport viewport{static_cast<float>(v.originX), static_cast<float>(v.originY + v.height),
                            static_cast<float>(v.width), -static_cast<float>(v.height),
                            static_cast<float>(std::clamp(v.znear, 0.0, 1.0)),
                            static_cast<float>(std::clamp(v.zfar, 0.0, 1.0))};
        vkCmdSetViewport(_cmd, 0, 1, &viewport);
    }
    void setScissorRect(const ScissorRect &r) override {
        if (!open("setScissorRect")) return;
        if (!_quiet) _cb->log(_kind, "setScissorRect", {r.x, r.y, r.width, r.height});
        // Kept inside the render area, as Metal requires of it.
        uint32_t x = static_cast<uint32_t>(std::min<NSUInteger>(r.x, _extent.width));
        uint32_t y = static_cast<uint32_t>(std::min<NSUInteger>(r.y, _extent.height));
        VkRect2D scissor{{static_cast<int32_t>(x), static_cast<int32_t>(y)},
                         {static_cast<uint32_t>(std::min<NSUInteger>(r.width, _extent.width - x)),
                          static_cast<uint32_t>(std::min<NSUInteger>(r.height, _extent.height - y))}};
        vkCmdSetScissor(_cmd, 0, 1, &scissor);
    }
    void setCullMode(CullMode mode) override {
        if (!open("setCullMode")) return;
        _cb->log(_kind, "setCullMode", {static_cast<uint64_t>(mode)});
        vkCmdSetCullMode(_cmd, sameNumber<VkCullModeFlags>(mode, 2));
    }
    void setFrontFacingWinding(Winding winding) override {
        if (!open("setFrontFacingWinding")) return;
        _cb->log(_kind, "setFrontFacingWinding", {static_cast<uint64_t>(winding)});
        vkCmdSetFrontFace(_cmd, winding == Winding::CounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                           : VK_FRONT_FACE_CLOCKWISE);
    }
    void setTriangleFillMode(TriangleFillMode mode) override {
        if (!open("setTriangleFillMode")) return;
        _cb->log(_kind, "setTriangleFillMode", {static_cast<uint64_t>(mode)});
        _fill = mode == TriangleFillMode::Lines ? mode : TriangleFillMode::Fill;
    }
    void setDepthClipMode(DepthClipMode mode) override {
        if (!open("setDepthClipMode")) return;
        _cb->log(_kind, "setDepthClipMode", {static_cast<uint64_t>(mode)});
        _clip = mode == DepthClipMode::Clamp ? mode : DepthClipMode::Clip;
    }
    void setDepthBias(float depthBias, float slopeScale, float clamp) override {
        if (!open("setDepthBias")) return;
        OX_FAIL_IF(!std::isfinite(depthBias) || !std::isfinite(slopeScale) || !std::isfinite(clamp), ,
                   "Metal layer: setDepthBias needs finite values");
        _cb->log(_kind, "setDepthBias", {});
        if (!static_cast<DeviceVk *>(_cb->device())->features().depthBiasClamp) clamp = 0.0f;
        vkCmdSetDepthBiasEnable(_cmd, depthBias != 0.0f || slopeScale != 0.0f);
        vkCmdSetDepthBias(_cmd, depthBias, clamp, slopeScale);
    }
    void setStencilReferenceValue(uint32_t value) override { setStencilFrontReferenceValue(value, value); }
    void setStencilFrontReferenceValue(uint32_t front, uint32_t back) override {
        if (!open("setStencilReferenceValue")) return;
        _cb->log(_kind, "setStencilReferenceValue", {front, back});
        vkCmdSetStencilReference(_cmd, VK_STENCIL_FACE_FRONT_BIT, front);
        vkCmdSetStencilReference(_cmd, VK_STENCIL_FACE_BACK_BIT, back);
    }
    void setBlendColor(float red, float green, float blue, float alpha) override {
        if (!open("setBlendColor")) return;
        _cb->log(_kind, "setBlendColor", {});
        float constants[4] = {red, green, blue, alpha};
        vkCmdSetBlendConstants(_cmd, constants);
    }
    void setDepthStencilState(DepthStencilState *state) override {
        if (!open("setDepthStencilState")) return;
        _cb->log(_kind, "setDepthStencilState", {});
        if (!_cb->use(state, "setDepthStencilState")) state = nullptr;
        applyDepthStencil(state ? static_cast<DepthStencilVk *>(state)->descriptor : DepthStencilDescriptor{});
    }

    void setVisibilityResultMode(VisibilityResultMode mode, NSUInteger offset) override {
        if (!open("setVisibilityResultMode")) return;
        _cb->log(_kind, "setVisibilityResultMode", {static_cast<uint64_t>(mode), offset});
        OX_FAIL_IF(static_cast<uint32_t>(mode) > static_cast<uint32_t>(VisibilityResultMode::Counting), ,
                   "Metal layer: unknown visibility result mode %u", static_cast<unsigned>(mode));
        if (mode != VisibilityResultMode::Disabled && !claimVisibilityOffset(offset)) return;
        endVisibilitySpan();
        if (mode == VisibilityResultMode::Disabled) return;
        VisibilitySpan span{VK_NULL_HANDLE, 0, offset};
        if (!_cb->allocateQuery(&span.pool, &span.query)) return;
        // Counting needs the exact number of samples; Boolean only whether there were any.
        bool precise = mode == VisibilityResultMode::Counting &&
                       static_cast<DeviceVk *>(_cb->device())->features().occlusionQueryPrecise;
        vkCmdBeginQuery(_cmd, span.pool, span.query, precise ? VK_QUERY_CONTROL_PRECISE_BIT : 0);
        spans().push_back(span);
        _spanOpen = true;
    }

    void drawPrimitives(PrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount, NSUInteger instanceCount,
                        NSUInteger baseInstance) override {
        if (!open("drawPrimitives")) return;
        _cb->log(_kind, "drawPrimitives", {static_cast<uint64_t>(type), vertexStart, vertexCount, instanceCount, baseInstance});
        if (vertexCount == 0 || instanceCount == 0) return;
        if (!fits32({vertexStart, vertexCount, instanceCount, baseInstance}) ||
            !streamsHold(vertexStart + vertexCount - 1, baseInstance + instanceCount - 1, false) || !prepare(type, false)) {
            return;
        }
        vkCmdDraw(_cmd, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(instanceCount),
                  static_cast<uint32_t>(vertexStart), static_cast<uint32_t>(baseInstance));
    }

    void drawIndexedPrimitives(PrimitiveType type, NSUInteger indexCount, IndexType indexType, Buffer *indexBuffer,
                               NSUInteger indexBufferOffset, NSUInteger instanceCount, int64_t baseVertex,
                               NSUInteger baseInstance) override {
        if (!open("drawIndexedPrimitives")) return;
        _cb->log(_kind, "drawIndexedPrimitives",
                 {static_cast<uint64_t>(type), indexCount, static_cast<uint64_t>(indexType), indexBufferOffset,
                  instanceCount, static_cast<uint64_t>(baseVertex), baseInstance});
        if (indexCount == 0 || instanceCount == 0) return;
        NSUInteger indexSize = indexType == IndexType::UInt32 ? 4 : 2;
        auto *indices = static_cast<BufferVk *>(indexBuffer);
        // The gfx backend's draws had their index range admitted in front of it. The layer is an
        // API of its own, called straight too (its tests are such callers), and only it knows the
        // buffer's bytes here: Vulkan leaves reads past an index buffer undefined.
        OX_FAIL_IF(!indices || indexBufferOffset % indexSize || indexCount > UINT32_MAX ||
                   !indices->contains(indexBufferOffset, indexCount * indexSize) || baseVertex < INT32_MIN ||
                   baseVertex > INT32_MAX || !fits32({instanceCount, baseInstance}), ,
                   "Metal layer: indexed draw with a missing, misaligned or too short index buffer");
        if (!streamsHold(0, baseInstance + instanceCount - 1, true) || !bindIndices(indices, indexBufferOffset, indexType) ||
            !prepare(type, true)) {
            return;
        }
        vkCmdDrawIndexed(_cmd, static_cast<uint32_t>(indexCount), static_cast<uint32_t>(instanceCount), 0,
                         static_cast<int32_t>(baseVertex), static_cast<uint32_t>(baseInstance));
    }

    void drawPrimitivesIndirect(PrimitiveType type, Buffer *indirectBuffer, NSUInteger offset) override {
        if (!open("drawPrimitivesIndirect")) return;
        _cb->log(_kind, "drawPrimitivesIndirect", {static_cast<uint64_t>(type), offset});
        auto *b = static_cast<BufferVk *>(indirectBuffer);
        OX_FAIL_IF(!b || offset % 4 || !b->contains(offset, 16), ,
                   "Metal layer: indirect draw arguments at offset %llu do not fit the buffer",
                   static_cast<ull>(offset));
        if (!_cb->use(b, "drawPrimitivesIndirect") || !prepare(type, false)) return;
        vkCmdDrawIndirect(_cmd, b->vkBuffer(), offset, 1, 16);
    }

    void drawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, Buffer *indexBuffer,
                                       NSUInteger indexBufferOffset, Buffer *indirectBuffer, NSUInteger offset) override {
        if (!open("drawIndexedPrimitivesIndirect")) return;
        _cb->log(_kind, "drawIndexedPrimitivesIndirect", {static_cast<uint64_t>(type), indexBufferOffset, offset});
        auto *b = static_cast<BufferVk *>(indirectBuffer);
        auto *indices = static_cast<BufferVk *>(indexBuffer);
        NSUInteger indexSize = indexType == IndexType::UInt32 ? 4 : 2;
        OX_FAIL_IF(!b || offset % 4 || !b->contains(offset, 20) || !indices || indexBufferOffset % indexSize ||
                   indexBufferOffset >= indices->length(), ,
                   "Metal layer: indexed indirect draw with unusable buffers or offsets");
        if (!_cb->use(b, "drawIndexedPrimitivesIndirect")) return;
        if (!bindIndices(indices, indexBufferOffset, indexType) || !prepare(type, true)) return;
        vkCmdDrawIndexedIndirect(_cmd, b->vkBuffer(), offset, 1, 20);
    }

private:
    std::vector<VisibilitySpan> &spans() { return _sub ? _sub->spans : _spans; }

    void endVisibilitySpan() {
        if (!_spanOpen) return;
        const VisibilitySpan &span = spans().back();
        vkCmdEndQuery(_cmd, span.pool, span.query);
        _spanOpen = false;
    }

    // An offset takes the count of one span per pass: Vulkan cannot add one query's count to another's.
    bool claimVisibilityOffset(NSUInteger offset) {
        OX_FAIL_IF(!_visibility, false,
                   "Metal layer: setVisibilityResultMode needs a pass with a visibility result buffer");
        OX_FAIL_IF(offset % sizeof(uint64_t) || !_visibility->buffer->contains(offset, sizeof(uint64_t)), false,
                   "Metal layer: visibility result offset %llu is not an aligned 8-byte slot of the buffer",
                   static_cast<ull>(offset));
        std::lock_guard lock(_visibility->mutex);
        OX_FAIL_IF(!_visibility->counted.insert(offset).second, false,
                   "Metal layer: visibility result offset %llu was already counted in this render pass",
                   static_cast<ull>(offset));
        return true;
    }

    static bool fits32(std::initializer_list<NSUInteger> values) {
        for (NSUInteger v : values) {
            OX_FAIL_IF(v > UINT32_MAX, false, "Metal layer: draw argument %llu is beyond 32 bits", static_cast<ull>(v));
        }
        return true;
    }

    // Whether the bound vertex buffers hold the last vertex and the last instance a draw reads.
    // An indexed draw's vertices are wherever its indices say; the device's robust buffer access
    // keeps those fetches inside their buffers. Checked here, for every caller: only the layer
    // knows the pipeline's stream strides and ends and the byte range bound at each index.
    bool streamsHold(NSUInteger lastVertex, NSUInteger lastInstance, bool indexed) const {
        if (!_pipeline) return true; // prepare refuses the draw
        for (const RenderPipelineVk::VertexStream &stream : _pipeline->vertexStreams()) {
            if (indexed && stream.step == VertexStepFunction::PerVertex) continue;
            const BoundBuffer &bound = _vertex.buffers[stream.index];
            if (!bound.buffer) continue; // prepare refuses the draw
            NSUInteger last = stream.step == VertexStepFunction::PerInstance ? lastInstance
                              : stream.step == VertexStepFunction::PerVertex ? lastVertex
                                                                             : 0;
            bool holds = stream.end <= bound.range &&
                         (stream.stride == 0 || last <= (bound.range - stream.end) / stream.stride);
            OX_FAIL_IF(!holds, false,
                       "Metal layer: draw refused: %s %llu reads past the %llu bytes bound at vertex buffer %u",
                       stream.step == VertexStepFunction::PerInstance ? "instance" : "vertex", static_cast<ull>(last),
                       static_cast<ull>(bound.range), stream.index);
        }
        return true;
    }

    bool bindIndices(BufferVk *indices, NSUInteger offset, IndexType type) {
        if (!_cb->use(indices, "an indexed draw")) return false;
        vkCmdBindIndexBuffer(_cmd, indices->vkBuffer(), offset,
                             type == IndexType::UInt32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
        return true;
    }

    // Binds the pipeline variant, vertex buffers and resources a draw needs.
    bool prepare(PrimitiveType type, bool indexed) {
        OX_FAIL_IF(!_pipeline, false, "Metal layer: draw without a render pipeline state");
        // Draws repeat most of their state: only what changed since the last draw is recorded.
        VkPrimitiveTopology topology = topologyOf(type);
        RenderPipelineVk::VariantKey key{_fill, _clip, classTopology(topology)};
        if (_pipeline != _variantOf || key != _variantKey) {
            VkPipeline pipeline = _pipeline->variant(key);
            if (!pipeline) return false;
            if (pipeline != _boundPipeline) vkCmdBindPipeline(_cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            _boundPipeline = pipeline;
            _variantOf = _pipeline;
            _variantKey = key;
            _bindingsDirty = true;
        }
        if (_bindingsDirty) {
            for (const RenderPipelineVk::VertexStream &stream : _pipeline->vertexStreams()) {
                const BoundBuffer &bound = _vertex.buffers[stream.index];
                OX_FAIL_IF(!bound.buffer, false, "Metal layer: draw without a vertex buffer at index %u", stream.index);
                vkCmdBindVertexBuffers(_cmd, stream.index, 1, &bound.buffer, &bound.offset);
            }
            if (!_cb->bindResources(_cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, _pipeline->layout(), _vertex, &_fragment)) {
                return false;
            }
            _bindingsDirty = false;
        }
        if (topology != _topology) {
            vkCmdSetPrimitiveTopology(_cmd, topology);
            _topology = topology;
        }
        // Metal restarts strips at the all-ones index; lists never restart.
        bool restart = indexed && (topology == VK_PRIMITIVE_TOPOLOGY_LINE_STRIP ||
                                   topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
        if (restart != _restart) {
            vkCmdSetPrimitiveRestartEnable(_cmd, restart);
            _restart = restart;
        }
        return true;
    }

    void applyDepthStencil(const DepthStencilDescriptor &d) {
        VkCommandBuffer cmd = _cmd;
        bool depthTest = _hasDepth && (d.depthWriteEnabled || d.depthCompareFunction != CompareFunction::Always);
        vkCmdSetDepthTestEnable(cmd, depthTest);
        vkCmdSetDepthWriteEnable(cmd, _hasDepth && d.depthWriteEnabled);
        vkCmdSetDepthCompareOp(cmd, sameNumber<VkCompareOp>(d.depthCompareFunction, 7));
        vkCmdSetDepthBoundsTestEnable(cmd, VK_FALSE);
        vkCmdSetStencilTestEnable(cmd, _hasStencil && (d.hasFrontFaceStencil || d.hasBackFaceStencil));
        auto face = [&](VkStencilFaceFlags which, bool present, const StencilDescriptor &s) {
            StencilDescriptor keep; // an absent face passes and keeps
            const StencilDescriptor &use = present ? s : keep;
            vkCmdSetStencilOp(cmd, which, sameNumber<VkStencilOp>(use.stencilFailureOperation, 7),
                              sameNumber<VkStencilOp>(use.depthStencilPassOperation, 7),
                              sameNumber<VkStencilOp>(use.depthFailureOperation, 7),
                              sameNumber<VkCompareOp>(use.stencilCompareFunction, 7));
            vkCmdSetStencilCompareMask(cmd, which, use.readMask);
            vkCmdSetStencilWriteMask(cmd, which, present ? use.writeMask : 0);
        };
        face(VK_STENCIL_FACE_FRONT_BIT, d.hasFrontFaceStencil, d.frontFaceStencil);
        face(VK_STENCIL_FACE_BACK_BIT, d.hasBackFaceStencil, d.backFaceStencil);
    }

    StageBindings _vertex, _fragment;
    RenderPipelineVk *_pipeline{nullptr}; // kept alive by the command buffer
    VkPipeline _boundPipeline{VK_NULL_HANDLE};
    TriangleFillMode _fill{TriangleFillMode::Fill};
    DepthClipMode _clip{DepthClipMode::Clip};
    VkCommandBuffer _cmd;
    std::shared_ptr<SubEncoder> _sub;
    // What the last draw left bound; a binding setter marks the bindings dirty.
    RenderPipelineVk *_variantOf{nullptr};
    RenderPipelineVk::VariantKey _variantKey{};
    VkPrimitiveTopology _topology{VK_PRIMITIVE_TOPOLOGY_MAX_ENUM};
    bool _restart{false};
    bool _bindingsDirty{true};
    bool _quiet{false}; // setting the encoder's defaults, which the command log leaves out
    VkExtent2D _extent{};
    bool _hasDepth{false}, _hasStencil{false}, _begun{false};
    std::shared_ptr<PassVisibility> _visibility;
    std::vector<VisibilitySpan> _spans; // a sub-encoder keeps its spans in `_sub`
    bool _spanOpen{false};
};

// Whether a level and slice range of the texture exists and has the pass's size. 3D textures are
// never drawn into: their depth planes are not slices.
bool fitsPass(const TextureVk &texture, NSUInteger level, NSUInteger slice, NSUInteger layers, Size size) {
    if (level >= texture.mipmapLevelCount() || slice >= texture.sliceCount() || layers > texture.sliceCount() - slice ||
        texture.textureType() == TextureType::Type3D) {
        return false;
    }
    const Size s = texture.levelSize(level);
    return s.width == size.width && s.height == size.height;
}

// Every attachment is one level and slice range of a texture, all of one size: the pass's extent,
// layers and samples come from them.
bool measurePass(const RenderPassDescriptor &d, PassSetup *out, Size *size) {
    struct Target {
        TextureVk *texture;
        NSUInteger level, slice;
    };
    std::vector<Target> targets;
    for (const auto &c : d.colorAttachments) {
        if (c.texture) targets.push_back({static_cast<TextureVk *>(c.texture.get()), c.level, c.slice});
    }
    for (const RenderPassAttachmentDescriptor *a : {static_cast<const RenderPassAttachmentDescriptor *>(&d.depthAttachment),
                                                    static_cast<const RenderPassAttachmentDescriptor *>(&d.stencilAttachment)}) {
        if (a->texture) targets.push_back({static_cast<TextureVk *>(a->texture.get()), a->level, a->slice});
    }
    const NSUInteger layers = std::max<NSUInteger>(d.renderTargetArrayLength, 1);
    OX_FAIL_IF(targets.empty(), false, "Metal layer: a render pass needs at least one attachment");
    const Target &first = targets.front();
    *size = first.level < first.texture->mipmapLevelCount() ? first.texture->levelSize(first.level) : Size{};
    for (const Target &t : targets) {
        OX_FAIL_IF(!fitsPass(*t.texture, t.level, t.slice, layers, *size), false,
                   "Metal layer: render pass attachments differ in size or name missing levels or slices");
    }
    out->extent = {static_cast<uint32_t>(size->width), static_cast<uint32_t>(size->height)};
    out->layers = static_cast<uint32_t>(layers);
    out->samples = static_cast<VkSampleCountFlagBits>(targets.front().texture->sampleCount());
    return true;
}

// Integer targets clear to the integer value of each channel.
VkClearColorValue clearValueOf(const ClearColor &color, bool integer) {
    VkClearColorValue clear{};
    const double values[4] = {color.red, color.green, color.blue, color.alpha};
    for (int k = 0; k < 4; ++k) {
        const double v = std::isfinite(values[k]) ? values[k] : 0.0;
        if (integer) {
            clear.int32[k] = static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
        } else {
            clear.float32[k] = static_cast<float>(v);
        }
    }
    return clear;
}

// Fills one attachment's rendering info (its view, load and store, and resolve target), holding
// the textures for the command buffer.
struct PassAttacher {
    CommandBufferVk &cb;
    Size size;
    NSUInteger layers;

    bool operator()(const RenderPassAttachmentDescriptor &a, VkRenderingAttachmentInfo *info, VkImageView reuse) const {
        auto *texture = static_cast<TextureVk *>(a.texture.get());
        if (!cb.use(texture, "renderCommandEncoderWithDescriptor")) return false;
        info->imageView = reuse ? reuse : cb.attachmentView(texture, a.level, a.slice, layers);
        info->imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        info->loadOp = loadOp(a.loadAction);
        info->storeOp = storeOp(a.storeAction);
        if (resolves(a.storeAction)) {
            auto *target = static_cast<TextureVk *>(a.resolveTexture.get());
            OX_FAIL_IF(!target || texture->sampleCount() == 1 || target->sampleCount() != 1, false,
                       "Metal layer: a multisample resolve needs a multisample attachment and a single-sample target");
            OX_FAIL_IF(target->format().vkFormat != texture->format().vkFormat ||
                       !fitsPass(*target, a.resolveLevel, a.resolveSlice, layers, size), false,
                       "Metal layer: a resolve target differs from its attachment in format or size or names "
                       "missing levels or slices");
            if (!cb.use(target, "renderCommandEncoderWithDescriptor")) return false;
            info->resolveImageView = cb.attachmentView(target, a.resolveLevel, a.resolveSlice, layers);
            info->resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
        }
        return info->imageView != VK_NULL_HANDLE;
    }
};

bool attachColors(const RenderPassDescriptor &d, const PassAttacher &attach, PassSetup *out) {
    std::vector<VkRenderingAttachmentInfo> &colors = out->colors;
    for (size_t i = 0; i < kMaxColorAttachments; ++i) {
        if (d.colorAttachments[i].texture) colors.resize(i + 1, {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO});
    }
    out->colorFormats.assign(colors.size(), VK_FORMAT_UNDEFINED);
    for (size_t i = 0; i < colors.size(); ++i) {
        const RenderPassColorAttachmentDescriptor &c = d.colorAttachments[i];
        if (!c.texture) continue;
        out->colorFormats[i] = static_cast<TextureVk *>(c.texture.get())->format().vkFormat;
        if (!attach(c, &colors[i], VK_NULL_HANDLE)) return false;
        const bool integer = integerFormat(static_cast<TextureVk *>(c.texture.get())->format().vkFormat);
        if (colors[i].resolveImageView) {
            colors[i].resolveMode = integer ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT : VK_RESOLVE_MODE_AVERAGE_BIT;
        }
        colors[i].clearValue.color = clearValueOf(c.clearColor, integer);
    }
    return true;
}

bool attachDepthStencil(const RenderPassDescriptor &d, const PassAttacher &attach, PassSetup *out) {
    VkRenderingAttachmentInfo &depth = out->depth;
    VkRenderingAttachmentInfo &stencil = out->stencil;
    out->hasDepth = d.depthAttachment.texture &&
                    (static_cast<TextureVk *>(d.depthAttachment.texture.get())->format().aspects & VK_IMAGE_ASPECT_DEPTH_BIT);
    out->hasStencil = d.stencilAttachment.texture &&
                      (static_cast<TextureVk *>(d.stencilAttachment.texture.get())->format().aspects &
                       VK_IMAGE_ASPECT_STENCIL_BIT);
    if (out->hasDepth) {
        if (!attach(d.depthAttachment, &depth, VK_NULL_HANDLE)) return false;
        out->depthFormat = static_cast<TextureVk *>(d.depthAttachment.texture.get())->format().vkFormat;
        const double clearDepth = std::isfinite(d.depthAttachment.clearDepth) ? d.depthAttachment.clearDepth : 1.0;
        depth.clearValue.depthStencil.depth = static_cast<float>(std::clamp(clearDepth, 0.0, 1.0));
        static constexpr VkResolveModeFlagBits kDepthResolve[] = {VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, VK_RESOLVE_MODE_MIN_BIT,
                                                                  VK_RESOLVE_MODE_MAX_BIT};
        if (depth.resolveImageView) {
            depth.resolveMode = kDepthResolve[std::min<uint32_t>(static_cast<uint32_t>(d.depthAttachment.depthResolveFilter), 2)];
        }
    }
    if (out->hasStencil) {
        // One depth-stencil texture is one attachment view for both.
        const bool shared = out->hasDepth && d.stencilAttachment.texture == d.depthAttachment.texture &&
                            d.stencilAttachment.level == d.depthAttachment.level &&
                            d.stencilAttachment.slice == d.depthAttachment.slice;
        if (!attach(d.stencilAttachment, &stencil, shared ? depth.imageView : VK_NULL_HANDLE)) return false;
        stencil.clearValue.depthStencil.stencil = d.stencilAttachment.clearStencil;
        out->stencilFormat = static_cast<TextureVk *>(d.stencilAttachment.texture.get())->format().vkFormat;
        if (stencil.resolveImageView) stencil.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
    }
    return true;
}

bool setupPass(CommandBufferVk &cb, const RenderPassDescriptor &d, PassSetup *out) {
    Size size;
    if (!measurePass(d, out, &size)) return false;
    if (d.visibilityResultBuffer) {
        if (!cb.use(d.visibilityResultBuffer.get(), "renderCommandEncoderWithDescriptor")) return false;
        out->visibility = std::make_shared<PassVisibility>();
        out->visibility->buffer = static_cast<BufferVk *>(d.visibilityResultBuffer.get());
    }
    const PassAttacher attach{cb, size, out->layers};
    return attachColors(d, attach, out) && attachDepthStencil(d, attach, out);
}

bool RenderEncoderVk::begin(const RenderPassDescriptor &d) {
    PassSetup setup;
    if (!setupPass(*_cb, d, &setup)) return false;
    _cb->log(_kind, "renderCommandEncoderWithDescriptor", {setup.extent.width, setup.extent.height, setup.layers});
    _cb->barrier();
    VkRenderingInfo info = setup.info(0);
    vkCmdBeginRendering(_cmd, &info);
    _begun = true;
    start(setup);
    return true;
}

void RenderEncoderVk::start(const PassSetup &setup) {
    _quiet = true;
    _extent = setup.extent;
    _hasDepth = setup.hasDepth;
    _hasStencil = setup.hasStencil;
    _visibility = setup.visibility;
    // Metal's defaults for a new encoder: the whole target, no culling, clockwise front faces,
    // no bias, no depth or stencil test.
    VkCommandBuffer cmd = _cmd;
    setViewport({0, 0, static_cast<double>(_extent.width), static_cast<double>(_extent.height), 0, 1});
    setScissorRect({0, 0, _extent.width, _extent.height});
    vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
    vkCmdSetFrontFace(cmd, VK_FRONT_FACE_CLOCKWISE);
    vkCmdSetDepthBiasEnable(cmd, VK_FALSE);
    vkCmdSetDepthBias(cmd, 0.0f, 0.0f, 0.0f);
    float zero[4] = {0, 0, 0, 0};
    vkCmdSetBlendConstants(cmd, zero);
    vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    vkCmdSetRasterizerDiscardEnable(cmd, VK_FALSE);
    vkCmdSetPrimitiveRestartEnable(cmd, VK_FALSE);
    _restart = false;
    applyDepthStencil(DepthStencilDescriptor{});
    _quiet = false;
}

class ParallelRenderEncoderVk final : public EncoderVk<ParallelRenderCommandEncoder> {
public:
    explicit ParallelRenderEncoderVk(CommandBufferVk *commandBuffer) : EncoderVk(commandBuffer, "parallel") {}
    ~ParallelRenderEncoderVk() override {
        if (!_ended) endEncoding();
    }

    bool begin(const RenderPassDescriptor &d) {
        if (!setupPass(*_cb, d, &_setup)) return false;
        _cb->log(_kind, "parallelRenderCommandEncoderWithDescriptor", {_setup.extent.width, _setup.extent.height});
        _cb->barrier();
        VkRenderingInfo info = _setup.info(VK_RENDERING_CONTENTS_SECONDARY_COMMAND_BUFFERS_BIT);
        vkCmdBeginRendering(_cb->vk(), &info);
        _begun = true;
        return true;
    }

    Ref<RenderCommandEncoder> renderCommandEncoder() override {
        if (!open("renderCommandEncoder")) return nullptr;
        auto sub = std::make_shared<SubEncoder>();
        sub->cmd = _cb->secondaryCommandBuffer();
        if (!sub->cmd) return nullptr;
        VkCommandBufferInheritanceRenderingInfo rendering{VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_RENDERING_INFO};
        rendering.colorAttachmentCount = static_cast<uint32_t>(_setup.colorFormats.size());
        rendering.pColorAttachmentFormats = _setup.colorFormats.data();
        rendering.depthAttachmentFormat = _setup.depthFormat;
        rendering.stencilAttachmentFormat = _setup.stencilFormat;
        rendering.rasterizationSamples = _setup.samples;
        VkCommandBufferInheritanceInfo inheritance{VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO, &rendering};
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT | VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
        begin.pInheritanceInfo = &inheritance;
        if (!OX_VK_CHECK(vkBeginCommandBuffer, sub->cmd, &begin)) return nullptr;
        Ref<RenderEncoderVk> encoder(new (std::nothrow) RenderEncoderVk(_cb.get(), sub->cmd, sub));
        if (!encoder) return nullptr;
        encoder->start(_setup);
        std::lock_guard lock(_mutex);
        _subs.push_back(std::move(sub));
        return encoder;
    }

    // Replays the sub-encoders in the order they were made.
    void endEncoding() override {
        if (_ended) return;
        std::vector<VkCommandBuffer> recorded;
        std::vector<VisibilitySpan> spans; // of the sub-encoders that run
        {
            std::lock_guard lock(_mutex);
            for (const auto &sub : _subs) {
                auto recording = SubEncoder::Recording;
                if (!sub->state.compare_exchange_strong(recording, SubEncoder::Abandoned)) {
                    recorded.push_back(sub->cmd);
                    spans.insert(spans.end(), sub->spans.begin(), sub->spans.end());
                } else {
                    OX_LOGE("Metal layer: a sub-encoder was still open when its parallel encoder ended; it is left out");
                }
            }
        }
        if (_begun) {
            if (!recorded.empty()) {
                vkCmdExecuteCommands(_cb->vk(), static_cast<uint32_t>(recorded.size()), recorded.data());
            }
            vkCmdEndRendering(_cb->vk());
            copyVisibilityResults(*_cb, _setup.visibility.get(), spans);
        }
        EncoderVk::endEncoding();
    }

private:
    PassSetup _setup;
    std::mutex _mutex;
    std::vector<std::shared_ptr<SubEncoder>> _subs;
    bool _begun{false};
};

} // namespace

Ref<ParallelRenderCommandEncoder> CommandBufferVk::parallelRenderCommandEncoderWithDescriptor(
    const RenderPassDescriptor &descriptor) {
    Ref<ParallelRenderEncoderVk> encoder(new (std::nothrow) ParallelRenderEncoderVk(this));
    if (!encoder || !beginEncoder(encoder.get())) return nullptr;
    if (!encoder->begin(descriptor)) {
        encoder->endEncoding();
        return nullptr;
    }
    return encoder;
}

Ref<RenderCommandEncoder> CommandBufferVk::renderCommandEncoderWithDescriptor(const RenderPassDescriptor &descriptor) {
    Ref<RenderEncoderVk> encoder(new (std::nothrow) RenderEncoderVk(this, vk()));
    if (!encoder || !beginEncoder(encoder.get())) return nullptr;
    if (!encoder->begin(descriptor)) {
        encoder->endEncoding();
        return nullptr;
    }
    return encoder;
}

} // namespace mtl::internal
