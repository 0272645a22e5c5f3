#include "gfx/metal/MTLPipelineState.h"

#include "base/Log.h"
#include "gfx/metal/MTLDescriptorSet.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLRenderPass.h"
#include "gfx/metal/MTLShader.h"
#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <map>
#include <new>

namespace ox::gfx {

namespace {

constexpr const char *SHADER_LAYOUT_MISMATCH =
    "Failed to create pipeline state, please check if shader/pileinelayout match with each other!";

bool isDepthFormat(Format format) { return format == Format::DEPTH || format == Format::DEPTH_STENCIL; }

OXMTLShader *metalShader(Shader *shader) { return static_cast<OXMTLShader *>(shader); }

mtl::StencilDescriptor stencilFace(ComparisonFunc func, uint32_t readMask, uint32_t writeMask, StencilOp fail,
                                   StencilOp zFail, StencilOp pass) {
    mtl::StencilDescriptor d;
    d.stencilCompareFunction = mu::toMTLCompareFunction(func);
    d.readMask = readMask;
    d.writeMask = writeMask;
    d.stencilFailureOperation = mu::toMTLStencilOperation(fail);
    d.depthFailureOperation = mu::toMTLStencilOperation(zFail);
    d.depthStencilPassOperation = mu::toMTLStencilOperation(pass);
    return d;
}

} // namespace

OXMTLPipelineState::~OXMTLPipelineState() { destroy(); }

OXMTLRenderPass *OXMTLPipelineState::renderPass() const { return static_cast<OXMTLRenderPass *>(_renderPass); }

void OXMTLPipelineState::doInit(const PipelineStateInfo & /*info*/) {
    // A second start replaces what the first made: its record, and the pipeline its first bind
    // built for the first info.
    doDestroy();
    createGPUPipelineState();
}

void OXMTLPipelineState::createGPUPipelineState() {
    _gpuPipelineState = new (std::nothrow) OXMTLGPUPipelineState();
    OX_FAIL_IF(!_gpuPipelineState, , "OXMTLPipelineState: new OXMTLGPUPipelineState failed.");
    OX_FAIL_IF(!_shader, , "OXMTLPipelineState: a pipeline state needs a shader.");
    if (_bindPoint == PipelineBindPoint::GRAPHICS) {
        // Render passes always have a subpass, so the pipeline is built at its first bind.
        if (renderPass() && renderPass()->getSubpasses().empty()) initRenderPipeline();
        return;
    }
    if (_bindPoint != PipelineBindPoint::COMPUTE) return;
    OXMTLDevice *device = OXMTLDevice::getInstance();
    OXMTLGPUShader *gpuShader = metalShader(_shader)->gpuShader(nullptr);
    mtl::Function *function = metalShader(_shader)->computeFunction();
    OX_FAIL_IF(!gpuShader || !function || !device || !device->mtlDevice(), ,
               "Create compute pipeline failed: %s", "the shader has no compute function");
    mtl::Error error;
    _mtlComputePipelineState = device->mtlDevice()->newComputePipelineStateWithFunction(function, &error);
    OX_FAIL_IF(!_mtlComputePipelineState, , "Create compute pipeline failed: %s", error.localizedDescription.c_str());
    _gpuPipelineState->mtlComputePipelineState = _mtlComputePipelineState.get();
    _gpuPipelineState->gpuShader = gpuShader;
    if (_pipelineLayout) {
        _gpuPipelineState->gpuPipelineLayout = static_cast<OXMTLPipelineLayout *>(_pipelineLayout)->gpuPipelineLayout();
    }
}

bool OXMTLPipelineState::check(RenderPass *pass) {
    if (pass) _renderPass = pass;
    if (_ready) return true;
    if (!_gpuPipelineState || _bindPoint != PipelineBindPoint::GRAPHICS) return false;
    return initRenderPipeline();
}

bool OXMTLPipelineState::initRenderPipeline() {
    if (!_shader || !renderPass()) return false;
    if (!createMTLRenderPipelineState()) return false;
    if (!createMTLDepthStencilState()) return false;
    OXMTLGPUPipelineState &rec = *_gpuPipelineState;
    rec.mtlRenderPipelineState = _mtlRenderPipelineState.get();
    rec.mtlDepthStencilState = _mtlDepthStencilState.get();
    rec.cullMode = mu::toMTLCullMode(_rasterizerState.cullMode);
    rec.fillMode = mu::toMTLTriangleFillMode(_rasterizerState.polygonMode);
    rec.depthClipMode = mu::toMTLDepthClipMode(_rasterizerState.isDepthClip != 0);
    rec.winding = mu::toMTLWinding(_rasterizerState.isFrontFaceCCW != 0);
    rec.stencilRefFront = _depthStencilState.stencilRefFront;
    rec.stencilRefBack = _depthStencilState.stencilRefBack;
    rec.primitiveType = mu::toMTLPrimitiveType(_primitive);
    if (_pipelineLayout) {
        rec.gpuPipelineLayout = static_cast<OXMTLPipelineLayout *>(_pipelineLayout)->gpuPipelineLayout();
    }
    const OXMTLSubpassSlots slots = renderPass()->subpassSlots(_subpass);
    rec.gpuShader = metalShader(_shader)->gpuShader(&slots);
    _ready = true;
    return true;
}

bool OXMTLPipelineState::createMTLRenderPipelineState() {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    OX_FAIL_IF(!device || !device->mtlDevice(), false, "%s", SHADER_LAYOUT_MISMATCH);
    mtl::RenderPipelineDescriptor descriptor;
    setMTLFunctionsAndFormats(descriptor);
    // A shader without functions was reported when it failed to compile.
    if (!descriptor.vertexFunction) return false;
    if (!setVertexDescriptor(descriptor)) return renderPipelineFailed(nullptr);
    setBlendStates(descriptor);
    mtl::Error error;
    _mtlRenderPipelineState = device->mtlDevice()->newRenderPipelineStateWithDescriptor(descriptor, &error);
    if (!_mtlRenderPipelineState) return renderPipelineFailed(error.localizedDescription.c_str());
    _renderPipelineFailure.ends();
    return true;
}

bool OXMTLPipelineState::renderPipelineFailed(const char *reason) {
    if (_renderPipelineFailure.starts()) {
        if (reason) OX_LOGE("Failed to create MTLRenderPipelineState: %s", reason);
        OX_LOGE("%s", SHADER_LAYOUT_MISMATCH);
    }
    return false;
}

void OXMTLPipelineState::setMTLFunctionsAndFormats(mtl::RenderPipelineDescriptor &descriptor) {
    OXMTLRenderPass *pass = renderPass();
    const OXMTLSubpassSlots slots = pass->subpassSlots(_subpass);
    if (!metalShader(_shader)->gpuShader(&slots)) return;

    const auto &attachments = pass->getColorAttachments();
    const size_t colorCount = std::min(attachments.size(), mtl::kMaxColorAttachments);
    const DepthStencilAttachment &depthStencil = pass->getDepthStencilAttachment();
    Format depthFormat = depthStencil.format;
    SampleCount sampleCount = depthStencil.sampleCount;
    // Each colour of the pipeline's subpass sits at its draw-buffer slot, the output location the
    // shader translation gave it; the encoder attaches the same textures at the same slots.
    const auto &subpasses = pass->getSubpasses();
    uint32_t depthIndex = INVALID_BINDING;
    if (_subpass < subpasses.size()) {
        const SubpassInfo &subpass = subpasses[_subpass];
        depthIndex = subpass.depthStencil;
        const std::vector<uint32_t> &slots = pass->colorIndices()[_subpass];
        for (size_t j = 0; j < subpass.colors.size() && j < slots.size(); ++j) {
            const uint32_t c = subpass.colors[j];
            if (c < colorCount && slots[j] < descriptor.colorAttachments.size()) {
                descriptor.colorAttachments[slots[j]].pixelFormat = mu::toMTLPixelFormat(attachments[c].format);
            }
        }
    }
    if (depthIndex != INVALID_BINDING && depthIndex < colorCount) {
        depthFormat = attachments[depthIndex].format;
        sampleCount = attachments[depthIndex].sampleCount;
    } else if (depthIndex == INVALID_BINDING) {
        // A subpass without depth draws with none attached, and its colours decide the sample count.
        depthFormat = Format::UNKNOWN;
        const auto &colors = _subpass < subpasses.size() ? subpasses[_subpass].colors : std::vector<uint32_t>{};
        if (!colors.empty() && colors[0] < colorCount) sampleCount = attachments[colors[0]].sampleCount;
    }
    descriptor.sampleCount = mu::toMTLSampleCount(sampleCount);
    descriptor.vertexFunction = metalShader(_shader)->vertexFunction();
    descriptor.fragmentFunction = metalShader(_shader)->fragmentFunction();
    const mtl::PixelFormat f = depthFormat == Format::UNKNOWN ? mtl::PixelFormat::Invalid : mu::toMTLPixelFormat(depthFormat);
    if (f != mtl::PixelFormat::Invalid) {
        descriptor.depthAttachmentPixelFormat = f;
        if (depthFormat == Format::DEPTH_STENCIL) descriptor.stencilAttachmentPixelFormat = f;
    }
}

bool OXMTLPipelineState::setVertexDescriptor(mtl::RenderPipelineDescriptor &descriptor) {
    OXMTLShader *shader = metalShader(_shader);
    const std::vector<Attribute> &shaderAttributes = shader->getAttributes();
    std::vector<uint32_t> streamOffset(mtl::kMaxVertexAttributes, 0);
    struct Layout {
        uint32_t stride{0};
        bool instanced{false};
    };
    std::map<uint32_t, Layout> layouts;
    std::vector<bool> matched(shaderAttributes.size(), false);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;

    for (const Attribute &a : _inputState.attributes) {
        OX_FAIL_IF(a.stream >= streamOffset.size(), false,
                   "OXMTLPipelineState: vertex stream %u is beyond the %zu Metal allows.", a.stream,
                   streamOffset.size());
        const uint32_t b = shader->getAvailableBufferBindingIndex(ShaderStageFlagBit::VERTEX, a.stream);
        const auto s = std::find_if(shaderAttributes.begin(), shaderAttributes.end(),
                                    [&](const Attribute &sa) { return sa.name == a.name; });
        if (s != shaderAttributes.end() && s->location < mtl::kMaxVertexAttributes) {
            mtl::VertexAttributeDescriptor &attribute = descriptor.vertexDescriptor.attributes[s->location];
            attribute.format = mu::toMTLVertexFormat(a.format, a.isNormalized);
            attribute.offset = streamOffset[a.stream];
            attribute.bufferIndex = b;
            if (std::find(pairs.begin(), pairs.end(), std::make_pair(b, a.stream)) == pairs.end()) {
                pairs.emplace_back(b, a.stream);
            }
            matched[s - shaderAttributes.begin()] = true;
        }
        const uint32_t size = GFX_FORMAT_INFOS[toNumber(a.format)].size;
        streamOffset[a.stream] += (size + 3) / 4 * 4;
        layouts[b] = {streamOffset[a.stream], a.isInstanced};
    }
    for (size_t i = 0; i < shaderAttributes.size(); ++i) {
        const Attribute &s = shaderAttributes[i];
        if (matched[i] || s.location >= mtl::kMaxVertexAttributes) continue;
        mtl::VertexAttributeDescriptor &attribute = descriptor.vertexDescriptor.attributes[s.location];
        attribute.format = mtl::VertexFormat::Float;
        attribute.offset = 0;
        attribute.bufferIndex = shader->getAvailableBufferBindingIndex(ShaderStageFlagBit::VERTEX, s.stream);
        OX_LOGW("Attribute %s is missing, add a dummy data for it.", s.name.c_str());
    }
    for (const auto &[b, stream] : pairs) {
        if (b >= mtl::kMaxBufferArguments) continue;
        mtl::VertexBufferLayoutDescriptor &layout = descriptor.vertexDescriptor.layouts[b];
        layout.stride = layouts[b].stride;
        layout.stepFunction = layouts[b].instanced ? mtl::VertexStepFunction::PerInstance : mtl::VertexStepFunction::PerVertex;
        layout.stepRate = 1;
    }
    _gpuPipelineState->vertexBufferBindings = pairs;
    return !pairs.empty();
}

void OXMTLPipelineState::setBlendStates(mtl::RenderPipelineDescriptor &descriptor) {
    descriptor.alphaToCoverageEnabled = _blendState.isA2C != 0;
    // Target i blends output location i, which sits at its draw-buffer slot.
    const auto &colorIndices = renderPass()->colorIndices();
    const std::vector<uint32_t> *slots = _subpass < colorIndices.size() ? &colorIndices[_subpass] : nullptr;
    for (size_t i = 0; i < _blendState.targets.size(); ++i) {
        const size_t slot = slots && i < slots->size() ? (*slots)[i] : i;
        if (slot >= descriptor.colorAttachments.size()) continue;
        const BlendTarget &t = _blendState.targets[i];
        mtl::RenderPipelineColorAttachmentDescriptor &c = descriptor.colorAttachments[slot];
        c.writeMask = mu::toMTLColorWriteMask(t.blendColorMask);
        c.blendingEnabled = t.blend != 0;
        if (!c.blendingEnabled) continue;
        c.sourceRGBBlendFactor = mu::toMTLBlendFactor(t.blendSrc);
        c.destinationRGBBlendFactor = mu::toMTLBlendFactor(t.blendDst);
        c.rgbBlendOperation = mu::toMTLBlendOperation(t.blendEq);
        c.sourceAlphaBlendFactor = mu::toMTLBlendFactor(t.blendSrcAlpha);
        c.destinationAlphaBlendFactor = mu::toMTLBlendFactor(t.blendDstAlpha);
        c.alphaBlendOperation = mu::toMTLBlendOperation(t.blendAlphaEq);
    }
}

bool OXMTLPipelineState::createMTLDepthStencilState() {
    OXMTLRenderPass *pass = renderPass();
    const auto &attachments = pass->getColorAttachments();
    const bool hasDepth = pass->getDepthStencilAttachment().format != Format::UNKNOWN ||
                          std::any_of(attachments.begin(), attachments.end(),
                                      [](const ColorAttachment &a) { return isDepthFormat(a.format); });
    if (!hasDepth) return true;
    const DepthStencilState &ds = _depthStencilState;
    mtl::DepthStencilDescriptor descriptor;
    descriptor.depthWriteEnabled = ds.depthWrite != 0;
    descriptor.depthCompareFunction =
        ds.depthTest != 0 ? mu::toMTLCompareFunction(ds.depthFunc) : mtl::CompareFunction::Always;
    descriptor.hasFrontFaceStencil = ds.stencilTestFront != 0;
    if (descriptor.hasFrontFaceStencil) {
        descriptor.frontFaceStencil = stencilFace(ds.stencilFuncFront, ds.stencilReadMaskFront, ds.stencilWriteMaskFront,
                                                  ds.stencilFailOpFront, ds.stencilZFailOpFront, ds.stencilPassOpFront);
    }
    descriptor.hasBackFaceStencil = ds.stencilTestBack != 0;
    if (descriptor.hasBackFaceStencil) {
        descriptor.backFaceStencil = stencilFace(ds.stencilFuncBack, ds.stencilReadMaskBack, ds.stencilWriteMaskBack,
                                                 ds.stencilFailOpBack, ds.stencilZFailOpBack, ds.stencilPassOpBack);
    }
    _mtlDepthStencilState = OXMTLDevice::getInstance()->mtlDevice()->newDepthStencilStateWithDescriptor(descriptor);
    OX_FAIL_IF(!_mtlDepthStencilState, false, "Failed to create MTLDepthStencilState.");
    return true;
}

void OXMTLPipelineState::doDestroy() {
    delete _gpuPipelineState;
    _gpuPipelineState = nullptr;
    _ready = false;
    if (_mtlRenderPipelineState || _mtlDepthStencilState || _mtlComputePipelineState) {
        OXMTLGPUGarbageCollectionPool::getInstance()->collect(
            [objects = std::array<mtl::Ref<mtl::Object>, 3>{std::move(_mtlRenderPipelineState),
                                                            std::move(_mtlDepthStencilState),
                                                            std::move(_mtlComputePipelineState)}]() mutable {
                for (auto &object : objects) object = nullptr;
            });
    }
}

} // namespace ox::gfx
