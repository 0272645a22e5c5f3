#include "gfx/metal/MTLCommandBuffer.h"
#include "gfx/metal/MTLTransfers.h"

#include "base/Log.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDescriptorSet.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLFramebuffer.h"
#include "gfx/metal/MTLPipelineState.h"
#include "gfx/metal/MTLQueue.h"
#include "gfx/metal/MTLRenderPass.h"
#include "gfx/metal/MTLSampler.h"
#include "gfx/metal/MTLShader.h"
#include "gfx/metal/MTLTexture.h"
#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ox::gfx {

namespace {

// A completion the GPU never reports must not stop the program for good.
constexpr auto FENCE_TIMEOUT = std::chrono::seconds(10);

bool isDepthFormat(Format format) { return format == Format::DEPTH || format == Format::DEPTH_STENCIL; }

OXMTLTexture *metalTexture(Texture *texture) { return static_cast<OXMTLTexture *>(texture); }

mtl::LoadAction depthLoadAction(uint32_t subpassIndex, LoadOp op) {
    return subpassIndex == 0 ? mu::toMTLLoadAction(op) : mtl::LoadAction::Load;
}

mtl::StoreAction lastStoreAction(StoreOp op, bool last, bool resolve) {
    if (!last) return resolve ? mtl::StoreAction::StoreAndMultisampleResolve : mtl::StoreAction::Store;
    const uint32_t store = op == StoreOp::STORE ? 1 : 0;
    return static_cast<mtl::StoreAction>(resolve ? store + 2 : store);
}

// A draw is not sent when it would read a buffer that has no storage (made empty, or refused its size):
// the GPU would read memory that is not the buffer's. Indices past the index buffer were refused
// before (admits()); one made empty holds none.
// Checked here, not in front: whether a buffer got its storage is known only on the render thread,
// and a failure was reported when it happened (a buffer made empty was refused in front).
bool drawFitsBuffers(const DrawInfo &info, const OXMTLInputAssembler *ia) {
    if (!ia) return true;
    auto *indexBuffer = static_cast<const OXMTLBuffer *>(ia->getIndexBuffer());
    if (indexBuffer && info.indexCount > 0 && !indexBuffer->mtlBuffer()) return false;
    const auto &buffers = ia->getVertexBuffers();
    for (const Attribute &attribute : ia->getAttributes()) {
        if (attribute.stream >= buffers.size() || !buffers[attribute.stream]) continue;
        if (!static_cast<const OXMTLBuffer *>(buffers[attribute.stream])->mtlBuffer()) return false;
    }
    return true;
}

// What one recording may draw, in vertices (or indices) times instances: 2^27, a thousand times a
// heavy frame's, which a software rasteriser still runs in seconds. The Metal layer refuses reads
// past the streams, but instances of a draw without per-instance streams read none: 2^31
// instances of a cube held the render thread for minutes. Checked here, not in front: it needs the
// recording's running total, which the front's checks (reading only their arguments) do not keep.
constexpr uint64_t MAX_RECORDING_INVOCATIONS = uint64_t{1} << 27;

// Vertices (indices) times instances a draw runs, each count taken no further than the streams
// that hold it: one reading past them is refused by the Metal layer with its own line.
uint64_t drawnInvocations(const DrawInfo &info, const OXMTLInputAssembler *ia) {
    const bool indexed = ia && ia->getIndexBuffer() && info.indexCount > 0;
    uint64_t vertices = indexed ? info.indexCount : info.vertexCount;
    uint64_t instances = std::max(info.instanceCount, 1U);
    if (ia) {
        const auto &buffers = ia->getVertexBuffers();
        for (const Attribute &attribute : ia->getAttributes()) {
            if (attribute.stream >= buffers.size() || !buffers[attribute.stream]) continue;
            const uint64_t held = buffers[attribute.stream]->getCount();
            if (attribute.isInstanced) {
                instances = std::min(instances, held);
            } else if (!indexed) {
                vertices = std::min(vertices, held);
            }
        }
    }
    return vertices * instances;
}

} // namespace

OXMTLCommandBuffer::OXMTLCommandBuffer() {
    setTypedID(generateTypedID<OXMTLCommandBuffer>());
    _runRecord = &_used; // released by the completion of the submission that carried the commands
    _checksCommands = true;
    _device = OXMTLDevice::getInstance();
    if (_device) {
        _indirectDrawSupported = _device->isIndirectDrawSupported();
        const size_t sets = _device->bindingMappingInfo().setIndices.size();
        _gpuDescriptorSets.resize(sets, nullptr);
        _dynamicOffsets.resize(sets);
    }
}

OXMTLCommandBuffer::~OXMTLCommandBuffer() { destroy(); }

void OXMTLCommandBuffer::doInit(const CommandBufferInfo & /*info*/) {
    _state = std::make_unique<OXMTLCommandBufferState>();
    _frameFence = std::make_shared<mtl::DispatchSemaphore>(FRAMES_IN_FLIGHT);
}

void OXMTLCommandBuffer::doDestroy() {
    if (_frameFence) {
        // Every submission still on the GPU finishes first; its handler holds the fence too.
        for (uint32_t i = 0; i < FRAMES_IN_FLIGHT; ++i) {
            if (!_frameFence->wait(FENCE_TIMEOUT)) OX_LOGE("OXMTLCommandBuffer: a submission did not finish in 10 s");
        }
        _frameFence.reset();
    }
    if (_state) {
        _renderEncoder.end();
        endComputeEncoder();
        if (_parallelEncoder) _parallelEncoder->endEncoding();
        _parallelEncoder = nullptr;
        // An enqueued Metal command buffer is committed even when recording never began (uploads
        // outside a frame record into it): left uncommitted, it would hold back every later one in
        // the queue's order and, held by the queue it holds, never be freed.
        if (_state->mtlCommandBuffer && !_state->isSecondary) commitRecorded();
        _state->mtlCommandBuffer = nullptr;
    }
    // A secondary's commands went into another's Metal command buffer, which the next submission carries.
    OXMTLGPUGarbageCollectionPool::getInstance()->collect(nullptr, _used);
    _commandBufferBegan = false;
    std::fill(_gpuDescriptorSets.begin(), _gpuDescriptorSets.end(), nullptr);
    for (auto &offsets : _dynamicOffsets) offsets.clear();
    _firstDirtyDescriptorSet = 0xFFFFFFFFU;
    _device = nullptr;
    _state.reset();
}

CommandContext OXMTLCommandBuffer::commandContext() const {
    return {_state ? _state->inputAssembler : nullptr};
}

mtl::CommandBuffer *OXMTLCommandBuffer::getMTLCommandBuffer() {
    if (!_state) return nullptr;
    if (!_state->mtlCommandBuffer) {
        auto *queue = static_cast<OXMTLQueue *>(_queue);
        mtl::CommandQueue *mtlQueue = queue ? queue->mtlCommandQueue() : nullptr;
        OX_FAIL_IF(!mtlQueue, nullptr, "OXMTLCommandBuffer: no Metal command queue to record into.");
        _state->mtlCommandBuffer = mtlQueue->commandBuffer();
        if (_state->mtlCommandBuffer) _state->mtlCommandBuffer->enqueue();
    }
    return _state->mtlCommandBuffer.get();
}

void OXMTLCommandBuffer::commitMTLCommandBuffer() {
    if (!_state || !_state->mtlCommandBuffer) return;
    commitRecorded();
    _state->mtlCommandBuffer = nullptr;
}

void OXMTLCommandBuffer::commitRecorded() {
    _recordingEnded = false;
    mtl::CommandBuffer *commandBuffer = _state->mtlCommandBuffer.get();
    commandBuffer->commit();
    OXMTLGPUGarbageCollectionPool::getInstance()->collect(commandBuffer, _used);
}

void OXMTLCommandBuffer::commit() {
    // Every submission signals its own completion, so a command buffer that is not the
    // presented one never runs out of fence slots. An empty submission takes an empty Metal
    // command buffer, which completes in order with the rest.
    mtl::CommandBuffer *commandBuffer = getMTLCommandBuffer();
    if (!commandBuffer || !_frameFence) return;
    commandBuffer->addCompletedHandler([fence = _frameFence](mtl::CommandBuffer &) { fence->signal(); });
    commitRecorded();
}

void OXMTLCommandBuffer::forgetFrameState() {
    _state->renderPass = nullptr;
    _state->framebuffer = nullptr;
    _state->inputAssembler = nullptr;
    _state->pipelineState = nullptr;
}

void OXMTLCommandBuffer::afterCommit() {
    if (!_state) return;
    forgetFrameState();
    const bool committed = _state->mtlCommandBuffer != nullptr;
    _state->mtlCommandBuffer = nullptr;
    if (committed && !_frameFence->wait(FENCE_TIMEOUT)) {
        OX_LOGE("OXMTLCommandBuffer: three submissions still unfinished after 10 s");
    }
}

void OXMTLCommandBuffer::waitFence() {
    if (!_frameFence) return;
    OX_FAIL_IF(!_frameFence->wait(FENCE_TIMEOUT), , "OXMTLCommandBuffer: no frame finished in 10 s");
    _frameFence->signal();
}

void OXMTLCommandBuffer::encode(cmd::begin, RenderPass * /*renderPass*/, uint32_t /*subpass*/,
                                Framebuffer * /*frameBuffer*/) {
    if (_commandBufferBegan) return;
    // A recording that ended and was never submitted goes to the GPU as it stands before this one
    // starts: otherwise recordings would pile up in one Metal command buffer, with all they name.
    if (_recordingEnded && _state && _state->mtlCommandBuffer && !_state->isSecondary) {
        commitMTLCommandBuffer();
        forgetFrameState();
    }
    _numDrawCalls = 0;
    _numInstances = 0;
    _numTris = 0;
    _drawnInvocations = 0;
    std::fill(_gpuDescriptorSets.begin(), _gpuDescriptorSets.end(), nullptr);
    for (auto &offsets : _dynamicOffsets) offsets.clear();
    _firstDirtyDescriptorSet = 0xFFFFFFFFU;
    _boundWithoutStorage = false;
    _commandBufferBegan = true;
    _queryCounting = false;
    _colorAppearedBefore.reset();
}

void OXMTLCommandBuffer::encode(cmd::end) {
    if (!_commandBufferBegan) return;
    _commandBufferBegan = false;
    _recordingEnded = true;
    if (_state && _state->isSecondary) {
        _renderEncoder.end();
        _state->mtlCommandBuffer = nullptr;
    }
}

bool OXMTLCommandBuffer::namesAbsentDrawable(const OXMTLFramebuffer &framebuffer) {
    for (Texture *texture : framebuffer.getColorTextures()) {
        const OXMTLTexture *color = texture ? metalTexture(texture) : nullptr;
        if (color && color->isSwapchainColor() && !color->mtlTexture()) return true;
    }
    return false;
}

bool OXMTLCommandBuffer::isRenderingEntireDrawable(const Rect &area, const OXMTLFramebuffer *framebuffer) const {
    if (!framebuffer) return true;
    auto covers = [&](Texture *texture) {
        const TextureInfo &info = metalTexture(texture)->textureInfo();
        return area.x == 0 && area.y == 0 && info.width == area.width && info.height == area.height;
    };
    for (Texture *texture : framebuffer->getColorTextures()) {
        if (texture && !covers(texture)) return false;
    }
    Texture *depthStencil = framebuffer->getDepthStencilTexture();
    return !depthStencil || covers(depthStencil);
}

void OXMTLCommandBuffer::encode(cmd::beginRenderPass, RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea,
                                const Color *colors, float depth, uint32_t stencil,
                                CommandBuffer *const *secondaryCBs, uint32_t secondaryCBCount) {
    if (!_state || _state->isSecondary) return;
    auto *pass = static_cast<OXMTLRenderPass *>(renderPass);
    auto *framebuffer = static_cast<OXMTLFramebuffer *>(fbo);
    mtl::RenderPassDescriptor *desc = pass ? pass->mtlRenderPassDescriptor() : nullptr;
    // The pass and framebuffer were admitted; a pass that could not be made has no descriptor.
    OX_FAIL_IF(!desc || (!colors && pass->colorAttachmentCount() > 0), ,
               "OXMTLCommandBuffer: a render pass needs a render pass, a framebuffer and clear colours.");
    _state->renderPass = pass;
    _state->framebuffer = framebuffer;
    const bool entire = isRenderingEntireDrawable(renderArea, framebuffer);
    const uint32_t areaClearMask = setUpColorAttachments(colors, entire);
    _writtenInPass.reset();
    _renderArea = renderArea;
    setUpFirstSubpass(*desc, depth, stencil);

    mtl::CommandBuffer *commandBuffer = getMTLCommandBuffer();
    if (!commandBuffer) return;
    _renderEncoder.end();
    endComputeEncoder();
    // A window that shows nothing this frame (its surface went away with the window system, or
    // it is minimised) gave no drawable: its passes draw nothing, which is no fault of theirs.
    if (namesAbsentDrawable(*framebuffer)) return;
    openPassEncoders(commandBuffer, *desc, secondaryCBs, secondaryCBCount);
    if (areaClearMask != 0 && !entire && _renderEncoder.mtlEncoder) {
        mu::clearRenderArea(_device, _renderEncoder.mtlEncoder.get(), pass, renderArea, colors, areaClearMask);
    }
    // The first attached target's size (slot 0 unless the first subpass draws no colour).
    _renderTargetWidth = _renderTargetHeight = 0;
    for (const auto &size : pass->renderTargetSizes()) {
        if (size[0] <= 0.F) continue;
        _renderTargetWidth = static_cast<int32_t>(size[0]);
        _renderTargetHeight = static_cast<int32_t>(size[1]);
        break;
    }
    setAreaViewport(renderArea);
}

uint32_t OXMTLCommandBuffer::setUpColorAttachments(const Color *colors, bool entire) {
    OXMTLRenderPass *pass = _state->renderPass;
    const auto &attachments = pass->getColorAttachments();
    const auto &textures = _state->framebuffer->getColorTextures();
    const uint32_t colorCount = std::min({pass->colorAttachmentCount(), static_cast<uint32_t>(textures.size()),
                                          static_cast<uint32_t>(_attachmentSetup.size())});
    // Attachments written earlier in this command buffer whose area alone is cleared now.
    uint32_t areaClearMask = 0;
    std::vector<bool> configured(colorCount, false);
    auto configure = [&](uint32_t a) {
        mtl::RenderPassColorAttachmentDescriptor &c = _attachmentSetup[a];
        c = {};
        c.texture = metalTexture(textures[a])->mtlTexture();
        c.clearColor = mu::toMTLClearColor(colors[a]);
        c.loadAction = mu::toMTLLoadAction(attachments[a].loadOp);
        c.storeAction = mu::toMTLStoreAction(attachments[a].storeOp);
        configured[a] = true;
    };
    for (const SubpassInfo &s : pass->getSubpasses()) {
        for (uint32_t a : s.inputs) {
            if (a >= colorCount || isDepthFormat(attachments[a].format) || configured[a]) continue;
            configure(a);
        }
        for (size_t j = 0; j < s.colors.size(); ++j) {
            const uint32_t c = s.colors[j];
            if (c >= colorCount || c >= _colorAppearedBefore.size()) continue;
            const bool first = !configured[c];
            if (first) configure(c);
            mtl::RenderPassColorAttachmentDescriptor &d = _attachmentSetup[c];
            const uint32_t resolve = j < s.resolves.size() ? s.resolves[j] : INVALID_BINDING;
            if (resolve != INVALID_BINDING && resolve < textures.size()) {
                d.resolveTexture = metalTexture(textures[resolve])->mtlTexture();
                d.resolveLevel = d.resolveSlice = d.resolveDepthPlane = 0;
                d.storeAction = mtl::StoreAction::MultisampleResolve;
            } else {
                d.resolveTexture = nullptr;
                d.storeAction = mu::toMTLStoreAction(attachments[c].storeOp);
            }
            if (!first) continue;
            if (!entire && _colorAppearedBefore[c]) {
                // Keep what is outside the area; clear the area alone when asked to clear.
                d.loadAction = mtl::LoadAction::Load;
                if (attachments[c].loadOp == LoadOp::CLEAR) areaClearMask |= 1U << c;
            }
            _colorAppearedBefore[c] = true;
        }
    }
    return areaClearMask;
}

void OXMTLCommandBuffer::setUpFirstSubpass(mtl::RenderPassDescriptor &descriptor, float depth, uint32_t stencil) {
    attachSubpassColors(0, descriptor);
    updateDepthStencilState(_state->renderPass->currentSubpass, descriptor);
    descriptor.depthAttachment.clearDepth = std::clamp(depth, 0.F, 1.F);
    descriptor.stencilAttachment.clearStencil = stencil;
    // Occlusion queries of the pass count into the device query pool's slots.
    auto *queryPool = static_cast<OXMTLQueryPool *>(_device ? _device->getQueryPool() : nullptr);
    const bool queries = _device && _device->getCapabilities().supportQuery && queryPool && queryPool->gpuQueryPool();
    descriptor.visibilityResultBuffer = queries ? queryPool->gpuQueryPool()->visibilityResultBuffer : nullptr;
}

// Secondary command buffers record into the sub-encoders of one parallel encoder.
void OXMTLCommandBuffer::openPassEncoders(mtl::CommandBuffer *commandBuffer, const mtl::RenderPassDescriptor &descriptor,
                                          CommandBuffer *const *secondaryCBs, uint32_t secondaryCBCount) {
    if (secondaryCBCount == 0 || !secondaryCBs) {
        _renderEncoder.mtlEncoder = commandBuffer->renderCommandEncoderWithDescriptor(descriptor);
        _renderEncoder.initialize();
        return;
    }
    _parallelEncoder = commandBuffer->parallelRenderCommandEncoderWithDescriptor(descriptor);
    for (uint32_t i = 0; i < secondaryCBCount && _parallelEncoder; ++i) {
        auto *secondary = static_cast<OXMTLCommandBuffer *>(secondaryCBs[i]);
        if (!secondary || !secondary->_state) continue;
        secondary->_renderEncoder.mtlEncoder = _parallelEncoder->renderCommandEncoder();
        secondary->_renderEncoder.initialize();
        secondary->_state->mtlCommandBuffer = commandBuffer;
        secondary->_state->isSecondary = true;
        secondary->_state->renderPass = _state->renderPass;
        secondary->_state->framebuffer = _state->framebuffer;
    }
}

void OXMTLCommandBuffer::setAreaViewport(const Rect &area) {
    const Rect scissor = clampToTarget(area);
    _renderEncoder.setViewport({area.x, area.y, scissor.width, scissor.height, 0.F, 1.F});
    _renderEncoder.setScissor(scissor);
}

Rect OXMTLCommandBuffer::clampToTarget(const Rect &rect) const {
    const int64_t width = std::clamp<int64_t>(int64_t{_renderTargetWidth} - rect.x, 0, rect.width);
    const int64_t height = std::clamp<int64_t>(int64_t{_renderTargetHeight} - rect.y, 0, rect.height);
    return {rect.x, rect.y, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

void OXMTLCommandBuffer::updateDepthStencilState(uint32_t subpassIndex, mtl::RenderPassDescriptor &desc) {
    OXMTLRenderPass *pass = _state->renderPass;
    const auto &subpasses = pass->getSubpasses();
    if (subpassIndex >= subpasses.size()) return;
    const SubpassInfo &s = subpasses[subpassIndex];
    const bool last = subpassIndex + 1 == subpasses.size();
    const DepthStencilAttachment &ds = pass->getDepthStencilAttachment();
    auto applyActions = [&] {
        desc.depthAttachment.loadAction = depthLoadAction(subpassIndex, ds.depthLoadOp);
        desc.stencilAttachment.loadAction = depthLoadAction(subpassIndex, ds.stencilLoadOp);
        desc.depthAttachment.storeAction = lastStoreAction(ds.depthStoreOp, last, false);
        desc.stencilAttachment.storeAction = lastStoreAction(ds.stencilStoreOp, last, false);
    };
    if (s.depthStencil == INVALID_BINDING) {
        if (ds.format != Format::UNKNOWN) applyActions();
        return;
    }
    const auto &textures = _state->framebuffer->getColorTextures();
    Texture *t = s.depthStencil < textures.size() ? textures[s.depthStencil] : _state->framebuffer->getDepthStencilTexture();
    OX_FAIL_IF(!t, , "OXMTLCommandBuffer: the framebuffer has no depth-stencil texture for the pass.");
    // Also gives a pass without colours its render-target size.
    pass->setDepthStencilAttachment(metalTexture(t), 0);
    desc.depthAttachment.texture = metalTexture(t)->mtlTexture();
    desc.stencilAttachment.texture = t->getFormat() == Format::DEPTH_STENCIL ? metalTexture(t)->mtlTexture() : nullptr;
    applyActions();
    Texture *resolve = _state->framebuffer->getDepthStencilResolveTexture();
    if (s.depthStencilResolve == INVALID_BINDING || !resolve) return;
    for (mtl::RenderPassAttachmentDescriptor *a :
         {static_cast<mtl::RenderPassAttachmentDescriptor *>(&desc.depthAttachment),
          static_cast<mtl::RenderPassAttachmentDescriptor *>(&desc.stencilAttachment)}) {
        a->resolveTexture = metalTexture(resolve)->mtlTexture();
        a->resolveLevel = a->resolveSlice = a->resolveDepthPlane = 0;
    }
    desc.depthAttachment.depthResolveFilter = mu::toMTLDepthResolveMode(s.depthResolveMode);
    desc.stencilAttachment.stencilResolveFilter = mu::toMTLStencilResolveMode(s.stencilResolveMode);
    desc.depthAttachment.storeAction = lastStoreAction(ds.depthStoreOp, last, true);
    desc.stencilAttachment.storeAction = lastStoreAction(ds.stencilStoreOp, last, true);
}

void OXMTLCommandBuffer::encode(cmd::endRenderPass) {
    if (_parallelEncoder) {
        _parallelEncoder->endEncoding();
        _parallelEncoder = nullptr;
    } else {
        _renderEncoder.end();
    }
    _renderTargetWidth = _renderTargetHeight = 0;
    if (_state && _state->renderPass) _state->renderPass->currentSubpass = 0;
}

void OXMTLCommandBuffer::attachSubpassColors(uint32_t subpassIndex, mtl::RenderPassDescriptor &descriptor) {
    OXMTLRenderPass *pass = _state->renderPass;
    const auto &subpasses = pass->getSubpasses();
    for (auto &c : descriptor.colorAttachments) c = {};
    if (subpassIndex >= subpasses.size()) return;
    const SubpassInfo &subpass = subpasses[subpassIndex];
    const std::vector<uint32_t> &slots = pass->colorIndices()[subpassIndex];
    const bool last = subpassIndex + 1 == subpasses.size();
    const uint32_t colorCount = std::min({pass->colorAttachmentCount(),
                                          static_cast<uint32_t>(_state->framebuffer->getColorTextures().size()),
                                          static_cast<uint32_t>(_attachmentSetup.size())});
    // Each colour sits at its draw-buffer slot, the output location the shader translation gave it.
    for (size_t j = 0; j < subpass.colors.size() && j < slots.size(); ++j) {
        const uint32_t c = subpass.colors[j];
        const uint32_t slot = slots[j];
        if (c >= colorCount || slot >= descriptor.colorAttachments.size()) continue;
        mtl::RenderPassColorAttachmentDescriptor d = _attachmentSetup[c];
        if (_writtenInPass[c]) d.loadAction = mtl::LoadAction::Load;
        // A later subpass may read what this one writes.
        if (!last && d.storeAction == mtl::StoreAction::DontCare) d.storeAction = mtl::StoreAction::Store;
        descriptor.colorAttachments[slot] = d;
        pass->setColorAttachment(slot, metalTexture(_state->framebuffer->getColorTextures()[c]), 0);
        _writtenInPass[c] = true;
    }
}

void OXMTLCommandBuffer::beginSubpassEncoder(uint32_t subpassIndex) {
    OXMTLRenderPass *pass = _state->renderPass;
    const SubpassInfo &subpass = pass->getSubpasses()[subpassIndex];
    mtl::RenderPassDescriptor &desc = *pass->mtlRenderPassDescriptor();
    const auto &textures = _state->framebuffer->getColorTextures();
    attachSubpassColors(subpassIndex, desc);
    updateDepthStencilState(subpassIndex, desc);
    mtl::CommandBuffer *commandBuffer = getMTLCommandBuffer();
    if (!commandBuffer) return;
    _renderEncoder.end();
    _renderEncoder.mtlEncoder = commandBuffer->renderCommandEncoderWithDescriptor(desc);
    _renderEncoder.initialize();
    setAreaViewport(_renderArea);
    // Input i is the fragment texture i, read at the fragment's own position.
    const auto &attachments = pass->getColorAttachments();
    for (uint32_t i = 0; i < subpass.inputs.size(); ++i) {
        const uint32_t a = subpass.inputs[i];
        // The depth-stencil attachment comes after the colour ones (a deferred lighting subpass
        // reads the depth its G-buffer subpass wrote).
        Texture *depth = _state->framebuffer->getDepthStencilTexture();
        if (a == attachments.size() && depth) {
            _renderEncoder.setFragmentTexture(metalTexture(depth)->mtlTexture(), i);
            continue;
        }
        if (a >= textures.size() || a >= attachments.size() || isDepthFormat(attachments[a].format)) {
            OX_LOGE("OXMTLCommandBuffer: subpass input %u reads no colour attachment.", i);
            continue;
        }
        _renderEncoder.setFragmentTexture(metalTexture(textures[a])->mtlTexture(), i);
    }
}

void OXMTLCommandBuffer::encode(cmd::nextSubpass) {
    if (!_state || !_state->renderPass) return;
    OXMTLRenderPass *pass = _state->renderPass;
    ++pass->currentSubpass;
    // The Metal layer has no framebuffer fetch: each subpass draws in an encoder of its own and
    // reads earlier subpasses' results as textures.
    if (pass->currentSubpass >= pass->getSubpasses().size() || _parallelEncoder || !_renderEncoder.mtlEncoder) return;
    beginSubpassEncoder(pass->currentSubpass);
}

void OXMTLCommandBuffer::encode(cmd::bindPipelineState, PipelineState *pso) {
    auto *ps = static_cast<OXMTLPipelineState *>(pso);
    if (!_state || !ps) return;
    // A pipeline that cannot be built stays bound, so that the draws meant for it are dropped.
    _state->pipelineState = ps;
    if (!ps->gpuPipelineState()) return;
    if (ps->getBindPoint() == PipelineBindPoint::GRAPHICS) {
        if (!ps->check(_state->renderPass)) return;
        const OXMTLGPUPipelineState &rec = *ps->gpuPipelineState();
        _primitiveType = rec.primitiveType;
        _renderEncoder.setCullMode(rec.cullMode);
        _renderEncoder.setFrontFacingWinding(rec.winding);
        _renderEncoder.setTriangleFillMode(rec.fillMode);
        _renderEncoder.setDepthClipMode(rec.depthClipMode);
        _renderEncoder.setRenderPipelineState(rec.mtlRenderPipelineState);
        if (rec.mtlDepthStencilState) {
            _renderEncoder.setStencilFrontBackReferenceValue(rec.stencilRefFront, rec.stencilRefBack);
            _renderEncoder.setDepthStencilState(rec.mtlDepthStencilState);
        }
    } else if (ps->getBindPoint() == PipelineBindPoint::COMPUTE) {
        if (!_computeEncoder.active) {
            mtl::CommandBuffer *commandBuffer = getMTLCommandBuffer();
            if (!commandBuffer) return;
            _computeEncoder.mtlEncoder = commandBuffer->computeCommandEncoder();
            _computeEncoder.active = true;
        }
        _computeEncoder.setComputePipelineState(ps->gpuPipelineState()->mtlComputePipelineState);
    }
}

void OXMTLCommandBuffer::encode(cmd::bindDescriptorSet, uint32_t set, DescriptorSet *descriptorSet,
                                uint32_t dynamicOffsetCount, const uint32_t *dynamicOffsets) {
    // The set index was admitted: it is one of the sets.
    if (dynamicOffsetCount > 0 && dynamicOffsets) {
        _dynamicOffsets[set].assign(dynamicOffsets, dynamicOffsets + dynamicOffsetCount);
        _firstDirtyDescriptorSet = std::min(_firstDirtyDescriptorSet, set);
    }
    auto *gpuSet = static_cast<OXMTLDescriptorSet *>(descriptorSet);
    if (_gpuDescriptorSets[set] != gpuSet) {
        _gpuDescriptorSets[set] = gpuSet;
        _firstDirtyDescriptorSet = std::min(_firstDirtyDescriptorSet, set);
    }
}

void OXMTLCommandBuffer::encode(cmd::bindInputAssembler, InputAssembler *ia) {
    if (!ia || !_state) return;
    _state->inputAssembler = static_cast<OXMTLInputAssembler *>(ia);
}

void OXMTLCommandBuffer::encodeVertexStreams() {
    const OXMTLGPUPipelineState *rec = _state->pipelineState->gpuPipelineState();
    if (!_state->inputAssembler) return;
    const auto &buffers = _state->inputAssembler->getVertexBuffers();
    for (const auto &[index, stream] : rec->vertexBufferBindings) {
        if (stream >= buffers.size() || !buffers[stream]) continue;
        static_cast<OXMTLBuffer *>(buffers[stream])->encodeBuffer(_renderEncoder, 0, index, ShaderStageFlagBit::VERTEX);
    }
}

void OXMTLCommandBuffer::bindDescriptorSets() {
    const OXMTLGPUPipelineState *rec = _state->pipelineState->gpuPipelineState();
    if (!rec || !rec->gpuShader) return;
    const bool compute = rec->mtlComputePipelineState != nullptr;
    if (!compute) encodeVertexStreams();
    // The descriptor a (set, binding) names, or null.
    auto descriptorFor = [&](uint32_t set, uint32_t binding) -> const OXMTLGPUDescriptor * {
        const OXMTLGPUDescriptorSet *d =
            set < _gpuDescriptorSets.size() && _gpuDescriptorSets[set] ? _gpuDescriptorSets[set]->gpuDescriptorSet() : nullptr;
        if (!d || !d->descriptorIndices || binding >= d->descriptorIndices->size()) return nullptr;
        const uint32_t index = (*d->descriptorIndices)[binding];
        return index < d->descriptors.size() ? &d->descriptors[index] : nullptr;
    };
    _boundWithoutStorage = false;
    for (const auto &[key, b] : rec->gpuShader->bufferBindings) {
        const OXMTLGPUDescriptor *slot = descriptorFor(b.set, b.binding);
        if (!slot || !slot->buffer) {
            OX_LOGE("Buffer binding %s at set %d binding %d is not bounded.", b.name.c_str(), static_cast<int>(b.set),
                    static_cast<int>(b.binding));
            continue;
        }
        if (!slot->buffer->mtlBuffer()) _boundWithoutStorage = true;
        uint32_t offset = 0;
        if (const OXMTLGPUPipelineLayout *layout = rec->gpuPipelineLayout;
            layout && b.set < layout->dynamicOffsetIndices.size() &&
            b.binding < layout->dynamicOffsetIndices[b.set].size()) {
            const int32_t k = layout->dynamicOffsetIndices[b.set][b.binding];
            if (k >= 0 && static_cast<size_t>(k) < _dynamicOffsets[b.set].size()) offset = _dynamicOffsets[b.set][k];
        }
        if (compute) {
            slot->buffer->encodeBuffer(_computeEncoder, offset, b.mappedBinding, b.stages);
        } else {
            slot->buffer->encodeBuffer(_renderEncoder, offset, b.mappedBinding, b.stages);
        }
    }
    for (const auto &[key, t] : rec->gpuShader->textureBindings) {
        const OXMTLGPUDescriptor *slot = descriptorFor(t.set, t.binding);
        // A storage image has no sampler to go with it.
        if (t.storage && slot && slot->texture) {
            mtl::Texture *image = slot->texture->mtlTexture();
            if (hasFlag(t.stages, ShaderStageFlagBit::FRAGMENT)) _renderEncoder.setFragmentTexture(image, t.textureIndex);
            if (hasFlag(t.stages, ShaderStageFlagBit::COMPUTE) && _computeEncoder.mtlEncoder) {
                _computeEncoder.mtlEncoder->setTexture(image, t.textureIndex);
            }
            continue;
        }
        if (!slot || !slot->texture || !slot->sampler) {
            OX_LOGE("Sampler binding %s at set %d binding %d is not bounded.", t.name.c_str(), static_cast<int>(t.set),
                    static_cast<int>(t.binding));
            continue;
        }
        mtl::Texture *texture = slot->texture->mtlTexture();
        if (!texture) _boundWithoutStorage = true;
        mtl::SamplerState *sampler = slot->sampler->mtlSamplerState();
        if (hasFlag(t.stages, ShaderStageFlagBit::VERTEX)) {
            _renderEncoder.setVertexTexture(texture, t.textureIndex);
            _renderEncoder.setVertexSamplerState(sampler, t.samplerIndex);
        }
        if (hasFlag(t.stages, ShaderStageFlagBit::FRAGMENT)) {
            _renderEncoder.setFragmentTexture(texture, t.textureIndex);
            _renderEncoder.setFragmentSamplerState(sampler, t.samplerIndex);
        }
        if (hasFlag(t.stages, ShaderStageFlagBit::COMPUTE) && _computeEncoder.mtlEncoder) {
            _computeEncoder.mtlEncoder->setTexture(texture, t.textureIndex);
            _computeEncoder.mtlEncoder->setSamplerState(sampler, t.samplerIndex);
        }
    }
}

void OXMTLCommandBuffer::encode(cmd::draw, const DrawInfo &info) {
    if (!_state || !_state->pipelineState || !_state->pipelineState->gpuPipelineState() ||
        !_state->pipelineState->gpuPipelineState()->mtlRenderPipelineState) {
        return;
    }
    if (_firstDirtyDescriptorSet < _gpuDescriptorSets.size()) {
        bindDescriptorSets();
    } else {
        encodeVertexStreams();
    }
    // A resource without storage was reported when it failed to get it: the draw that would read it
    // is dropped here, rather than refused by the Metal layer at every frame.
    if (_boundWithoutStorage) return;
    mtl::RenderCommandEncoder *encoder = _renderEncoder.mtlEncoder.get();
    OXMTLInputAssembler *ia = _state->inputAssembler;
    if (!drawFitsBuffers(info, ia)) return;
    const uint64_t invocations = drawnInvocations(info, ia);
    if (_drawnInvocations + invocations > MAX_RECORDING_INVOCATIONS) {
        if (!std::exchange(_drawBudgetLogged, true)) {
            OX_LOGE("Draw of %llu vertices refused: one recording draws at most %llu (vertices times instances)",
                    static_cast<unsigned long long>(invocations), static_cast<unsigned long long>(MAX_RECORDING_INVOCATIONS));
        }
        return;
    }
    _drawnInvocations += invocations;
    auto *indexBuffer = ia ? static_cast<OXMTLBuffer *>(ia->getIndexBuffer()) : nullptr;
    auto *indirectBuffer = ia ? static_cast<OXMTLBuffer *>(ia->getIndirectBuffer()) : nullptr;
    if (indirectBuffer && _indirectDrawSupported) {
        _numDrawCalls.fetch_add(1, std::memory_order_relaxed);
        if (!encoder) return;
        if (indirectBuffer->isDrawIndirectByIndex() && indexBuffer) {
            encoder->drawIndexedPrimitivesIndirect(_primitiveType, indexBuffer->indexType(), indexBuffer->mtlBuffer(),
                                                   indexBuffer->bindOffset(), indirectBuffer->mtlBuffer(),
                                                   indirectBuffer->bindOffset());
        } else {
            encoder->drawPrimitivesIndirect(_primitiveType, indirectBuffer->mtlBuffer(), indirectBuffer->bindOffset());
        }
        return;
    }
    const uint32_t instances = std::max(info.instanceCount, 1U);
    if (indexBuffer && info.indexCount > 0) {
        const uint64_t offset = uint64_t{indexBuffer->getStride()} * info.firstIndex + indexBuffer->bindOffset();
        // Base vertex and base instance are passed, so offset draws read the vertices they name.
        if (encoder) {
            encoder->drawIndexedPrimitives(_primitiveType, info.indexCount, indexBuffer->indexType(),
                                           indexBuffer->mtlBuffer(), offset, instances, info.vertexOffset,
                                           info.firstInstance);
        }
    } else if (!indexBuffer && info.vertexCount > 0 && encoder) {
        encoder->drawPrimitives(_primitiveType, info.firstVertex, info.vertexCount, instances, info.firstInstance);
    }
    _numDrawCalls.fetch_add(1, std::memory_order_relaxed);
    _numInstances.fetch_add(info.instanceCount, std::memory_order_relaxed);
    const uint32_t n = info.indexCount != 0 ? info.indexCount : info.vertexCount;
    if (_primitiveType == mtl::PrimitiveType::TriangleStrip && n >= 2) {
        _numTris.fetch_add((n - 2) * instances, std::memory_order_relaxed);
    } else if (_primitiveType == mtl::PrimitiveType::Triangle) {
        _numTris.fetch_add(n / 3 * instances, std::memory_order_relaxed);
    }
}

void OXMTLCommandBuffer::encode(cmd::dispatch, const DispatchInfo &info) {
    if (!_state || !_state->pipelineState) return;
    const OXMTLGPUPipelineState *rec = _state->pipelineState->gpuPipelineState();
    if (!rec || !rec->mtlComputePipelineState || !rec->gpuShader) return;
    if (!_computeEncoder.active) {
        // Each dispatch closes its encoder: a following dispatch opens a new one with the
        // pipeline that is still bound.
        mtl::CommandBuffer *commandBuffer = getMTLCommandBuffer();
        if (!commandBuffer) return;
        _computeEncoder.mtlEncoder = commandBuffer->computeCommandEncoder();
        _computeEncoder.active = true;
        _computeEncoder.setComputePipelineState(rec->mtlComputePipelineState);
    }
    if (_firstDirtyDescriptorSet < _gpuDescriptorSets.size()) bindDescriptorSets();
    if (_boundWithoutStorage) {
        endComputeEncoder();
        return;
    }
    const auto &size = rec->gpuShader->workGroupSize;
    const mtl::Size threads{size[0], size[1], size[2]};
    if (mtl::ComputeCommandEncoder *encoder = _computeEncoder.mtlEncoder.get()) {
        if (info.indirectBuffer) {
            auto *indirect = static_cast<OXMTLBuffer *>(info.indirectBuffer);
            encoder->dispatchThreadgroupsWithIndirectBuffer(indirect->mtlBuffer(),
                                                            uint64_t{info.indirectOffset} + indirect->bindOffset(), threads);
        } else {
            encoder->dispatchThreadgroups({info.groupCountX, info.groupCountY, info.groupCountZ}, threads);
        }
    }
    endComputeEncoder();
}

void OXMTLCommandBuffer::endComputeEncoder() { _computeEncoder.end(); }

void OXMTLCommandBuffer::encode(cmd::setViewport, const Viewport &vp) { _renderEncoder.setViewport(vp); }
void OXMTLCommandBuffer::encode(cmd::setScissor, const Rect &rect) { _renderEncoder.setScissor(clampToTarget(rect)); }
void OXMTLCommandBuffer::encode(cmd::setDepthBias, float constant, float clamp, float slope) {
    _renderEncoder.setDepthBias(constant, clamp, slope);
}
void OXMTLCommandBuffer::encode(cmd::setBlendConstants, const Color &constants) {
    _renderEncoder.setBlendColor(constants);
}
// Never admitted (admits()).
void OXMTLCommandBuffer::encode(cmd::setLineWidth, float) {}
void OXMTLCommandBuffer::encode(cmd::setDepthBound, float, float) {}
void OXMTLCommandBuffer::encode(cmd::setStencilWriteMask, StencilFace, uint32_t) {}
void OXMTLCommandBuffer::encode(cmd::setStencilCompareMask, StencilFace, uint32_t, uint32_t) {}

void OXMTLCommandBuffer::encode(cmd::execute, CommandBuffer *const *cmdBuffs, uint32_t count) {
    if (!cmdBuffs) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (!cmdBuffs[i]) continue;
        // A secondary recorded into this one's Metal command buffer: what it used goes with it.
        auto *secondary = static_cast<OXMTLCommandBuffer *>(cmdBuffs[i]);
        if (secondary != this) _used.append(secondary->_used);
        _numDrawCalls.fetch_add(cmdBuffs[i]->getNumDrawCalls(), std::memory_order_relaxed);
        _numInstances.fetch_add(cmdBuffs[i]->getNumInstances(), std::memory_order_relaxed);
        _numTris.fetch_add(cmdBuffs[i]->getNumTris(), std::memory_order_relaxed);
    }
}

// A query is the visibility result slot numbered by the ids recorded so far: the render
// encoder counts into it between beginQuery and endQuery.
namespace {
bool hasFreeQuerySlot(const OXMTLQueryPool *pool) {
    return pool && pool->gpuQueryPool() && pool->ids.size() < pool->gpuQueryPool()->maxQueryObjects;
}
} // namespace

void OXMTLCommandBuffer::encode(cmd::beginQuery, QueryPool *queryPool, uint32_t /*id*/) {
    auto *pool = static_cast<OXMTLQueryPool *>(queryPool);
    if (!hasFreeQuerySlot(pool) || !_renderEncoder.mtlEncoder) return;
    _renderEncoder.mtlEncoder->setVisibilityResultMode(mtl::VisibilityResultMode::Boolean,
                                                       sizeof(uint64_t) * pool->ids.size());
    _queryCounting = true;
}
void OXMTLCommandBuffer::encode(cmd::endQuery, QueryPool *queryPool, uint32_t id) {
    auto *pool = static_cast<OXMTLQueryPool *>(queryPool);
    if (!hasFreeQuerySlot(pool)) return;
    // A query begun outside a render pass counted nothing: its slot still holds an earlier frame's value.
    OX_FAIL_IF(!_queryCounting, ,
               "OXMTLCommandBuffer: query %u was not begun inside a render pass; it has no result.", id);
    _queryCounting = false;
    if (_renderEncoder.mtlEncoder) {
        _renderEncoder.mtlEncoder->setVisibilityResultMode(mtl::VisibilityResultMode::Disabled,
                                                           sizeof(uint64_t) * pool->ids.size());
    }
    pool->ids.push_back(id);
}
void OXMTLCommandBuffer::encode(cmd::resetQueryPool, QueryPool *queryPool) {
    if (queryPool) static_cast<OXMTLQueryPool *>(queryPool)->ids.clear();
}
void OXMTLCommandBuffer::encode(cmd::completeQueryPool, QueryPool *queryPool) {
    auto *pool = static_cast<OXMTLQueryPool *>(queryPool);
    mtl::CommandBuffer *commandBuffer = getMTLCommandBuffer();
    if (!pool || !pool->gpuQueryPool() || !commandBuffer) return;
    commandBuffer->addCompletedHandler(
        [semaphore = pool->gpuQueryPool()->semaphore](mtl::CommandBuffer &) { semaphore->signal(); });
}

// Transfers are recorded by the transfer commands, which are wired in separately.
// Transfers share their encoding with the device's own uploads and read-backs.
void OXMTLCommandBuffer::encode(cmd::updateBuffer, Buffer *buff, const void *data, uint32_t size) {
    mtltransfer::updateBuffer(*this, buff, data, size);
}
void OXMTLCommandBuffer::encode(cmd::copyBuffersToTexture, const uint8_t *const *buffers, Texture *texture,
                                const BufferTextureCopy *regions, uint32_t count) {
    mtltransfer::copyBuffersToTexture(*this, buffers, texture, regions, count);
}
void OXMTLCommandBuffer::copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                                              uint32_t count) {
    _used.use(src);
    mtltransfer::copyTextureToBuffers(*this, src, buffers, regions, count);
}
void OXMTLCommandBuffer::encode(cmd::blitTexture, Texture *srcTexture, Texture *dstTexture, const TextureBlit *regions,
                                uint32_t count, Filter filter) {
    mtltransfer::blitTexture(*this, srcTexture, dstTexture, regions, count, filter);
}
void OXMTLCommandBuffer::encode(cmd::copyTexture, Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions,
                                uint32_t count) {
    mtltransfer::copyTexture(*this, srcTexture, dstTexture, regions, count);
}
// Multisampled attachments resolve at the end of their pass; there is nothing to record.
void OXMTLCommandBuffer::encode(cmd::resolveTexture, Texture *, Texture *, const TextureCopy *, uint32_t) {}
// Markers and barriers have no Metal counterpart (the layer places its own barriers), nor is
// anything here written to run a custom command.
void OXMTLCommandBuffer::encode(cmd::insertMarker, const MarkerInfo &) {}
void OXMTLCommandBuffer::encode(cmd::beginMarker, const MarkerInfo &) {}
void OXMTLCommandBuffer::encode(cmd::endMarker) {}
void OXMTLCommandBuffer::encode(cmd::customCommand, CustomCommand &&) {}
void OXMTLCommandBuffer::encode(cmd::pipelineBarrier, const GeneralBarrier *, const BufferBarrier *const *,
                                const Buffer *const *, uint32_t, const TextureBarrier *const *, const Texture *const *,
                                uint32_t) {}

} // namespace ox::gfx
