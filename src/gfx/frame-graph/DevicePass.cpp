#include "gfx/frame-graph/DevicePass.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXDevice.h"

namespace ox::framegraph {

namespace {

constexpr uint32_t INVALID_INDEX = gfx::INVALID_BINDING;

// After sorting, the depth-stencil entry that was at `depthStencil` is last and the entries after it
// moved up by one.
void remap(std::vector<uint32_t> &positions, uint32_t depthStencil, uint32_t last) {
    for (uint32_t &position : positions) {
        if (position == depthStencil) {
            position = last;
        } else if (depthStencil != INVALID_INDEX && position > depthStencil) {
            --position;
        }
    }
}

std::vector<RenderTargetAttachment> &flattenedAttachments() {
    static ProcessLifetime<std::vector<RenderTargetAttachment>> attachments;
    return *attachments;
}

// Clear colours of the render pass being begun; reused so that steady frames do not allocate.
std::vector<gfx::Color> &clearColors() {
    static ProcessLifetime<std::vector<gfx::Color>> colors;
    return *colors;
}

} // namespace

DevicePass::DevicePass(const FrameGraph &graph, const std::vector<PassNode *> &subpassNodes) {
    build(graph, subpassNodes);
}

void DevicePass::build(const FrameGraph &graph, const std::vector<PassNode *> &subpassNodes) {
    _subpasses.resize(subpassNodes.size());
    _attachments.clear();
    _slotMask = 0;
    _resourceTable._reads.clear();
    _resourceTable._writes.clear();
    _resourceTable._renderPass = nullptr;
    _resourceTable._subpassIndex = 0;
    _viewport = {};
    _scissor = {};
    _curViewport = {};
    _curScissor = {};

    auto &attachments = flattenedAttachments();
    attachments.clear();
    for (size_t i = 0; i < subpassNodes.size(); ++i) append(graph, subpassNodes[i], _subpasses[i], attachments);
    if (gfx::Device *device = gfx::Device::getInstance()) device->enableAutoBarrier(true);

    const auto count = static_cast<uint32_t>(attachments.size());
    uint32_t depthStencil = INVALID_INDEX;
    for (uint32_t i = count; i-- > 0;) {
        if (!attachments[i].isColor()) {
            depthStencil = i;
            break;
        }
    }
    sortByUsageAndSlot(attachments);
    _attachments.reserve(attachments.size());
    for (SubpassEntry &subpass : _subpasses) {
        remap(subpass.info.inputs, depthStencil, count - 1);
        remap(subpass.info.resolves, depthStencil, count - 1);
        remap(subpass.info.preserves, depthStencil, count - 1);
    }
    for (const RenderTargetAttachment &attachment : attachments) {
        gfx::GFXObject *object = graph.getResourceNode(attachment.textureHandle).virtualResource->getDeviceObject();
        _attachments.push_back({attachment, DevicePassResourceTable::as<gfx::Texture>(object)});
    }
    for (const PassNode *node : subpassNodes) _resourceTable.extract(graph, node);
}

void DevicePass::append(const FrameGraph &graph, const PassNode *passNode, SubpassEntry &subpass,
                        std::vector<RenderTargetAttachment> &attachments) {
    subpass.info.inputs.clear();
    subpass.info.colors.clear();
    subpass.info.resolves.clear();
    subpass.info.preserves.clear();
    subpass.info.depthStencil = INVALID_INDEX;
    subpass.info.depthStencilResolve = INVALID_INDEX;
    subpass.info.shadingRate = INVALID_INDEX;
    subpass.info.depthResolveMode = gfx::ResolveMode::NONE;
    subpass.info.stencilResolveMode = gfx::ResolveMode::NONE;
    subpass.passes.clear();
    for (const PassNode *node = passNode; node; node = node->_next) {
        subpass.passes.push_back({node->_executable.get(), node->_customViewport, node->_viewport, node->_scissor});
        for (const RenderTargetAttachment &attachment : node->_attachments) {
            append(graph, attachment, attachments, subpass.info);
        }
        for (const Handle &handle : node->_reads) {
            const auto found = std::find_if(attachments.begin(), attachments.end(),
                                            [&](const RenderTargetAttachment &a) { return a.textureHandle == handle; });
            if (found == attachments.end()) continue;
            const auto position = static_cast<uint32_t>(found - attachments.begin());
            auto &inputs = subpass.info.inputs;
            if (std::find(inputs.begin(), inputs.end(), position) == inputs.end()) inputs.push_back(position);
        }
    }
}

bool DevicePass::takeColorSlot(uint8_t &slot) {
    const auto free = static_cast<uint16_t>(~_slotMask & RenderTargetAttachment::COLOR_SLOTS);
    OX_FAIL_IF(!free, false, "frame graph: a render pass has no colour slot left for another target");
    slot = static_cast<uint8_t>(__builtin_ctz(free));
    _slotMask |= static_cast<uint16_t>(1U << slot);
    return true;
}

void DevicePass::append(const FrameGraph &graph, const RenderTargetAttachment &attachment,
                        std::vector<RenderTargetAttachment> &attachments, gfx::SubpassInfo &subpass) {
    const bool color = attachment.isColor();
    uint32_t slot = attachment.desc.slot;
    if (color) slot = attachment.desc.slot < subpass.colors.size() ? subpass.colors[attachment.desc.slot] : INVALID_INDEX;
    auto existing = std::find_if(attachments.begin(), attachments.end(), [&](const RenderTargetAttachment &a) {
        return a.desc.usage == attachment.desc.usage && a.desc.slot == slot;
    });
    const VirtualResource *resource = graph.getResourceNode(attachment.textureHandle).virtualResource;
    const bool shared = existing != attachments.end() &&
                        graph.getResourceNode(existing->textureHandle).virtualResource == resource;

    RenderTargetAttachment *output = nullptr;
    if (shared) {
        if (attachment.storeOp != gfx::StoreOp::DISCARD) {
            existing->storeOp = attachment.storeOp;
            existing->desc.endAccesses = attachment.desc.endAccesses;
        }
        output = &*existing;
    } else if (color) {
        RenderTargetAttachment copy = attachment;
        if (!takeColorSlot(copy.desc.slot)) return;
        attachments.push_back(std::move(copy));
        output = &attachments.back();
    } else {
        // One render pass has one depth-stencil attachment.
        const bool hasDepthStencil = std::any_of(attachments.begin(), attachments.end(),
                                                 [](const RenderTargetAttachment &a) { return !a.isColor(); });
        OX_FAIL_IF(hasDepthStencil, ,
                   "frame graph: a render pass meets a second depth-stencil target \"%s\"; it is left out",
                   FrameGraph::handleToString(resource->getName()));
        _slotMask |= static_cast<uint16_t>(1U << attachment.desc.slot);
        attachments.push_back(attachment);
        output = &attachments.back();
    }

    if (color) {
        const uint32_t outputSlot = output->desc.slot;
        if (std::find(subpass.colors.begin(), subpass.colors.end(), outputSlot) == subpass.colors.end()) {
            subpass.colors.push_back(outputSlot);
        }
    } else {
        subpass.depthStencil = output->desc.slot;
    }
}

void DevicePass::chooseRenderArea() {
    bool fullTarget = false;
    for (const SubpassEntry &subpass : _subpasses) {
        for (const PassEntry &pass : subpass.passes) fullTarget = fullTarget || !pass.customViewport;
    }
    if (fullTarget) {
        uint32_t width = std::numeric_limits<uint32_t>::max();
        uint32_t height = std::numeric_limits<uint32_t>::max();
        for (const AttachmentEntry &entry : _attachments) {
            width = std::min(width, entry.texture->getWidth());
            height = std::min(height, entry.texture->getHeight());
        }
        _viewport = {0, 0, width, height, 0.F, 1.F};
        _scissor = {0, 0, width, height};
        return;
    }
    // The bounding box of every pass's viewport, computed wide so that no value can overflow.
    int64_t left = std::numeric_limits<int32_t>::max();
    int64_t top = std::numeric_limits<int32_t>::max();
    int64_t right = 0;
    int64_t bottom = 0;
    for (const SubpassEntry &subpass : _subpasses) {
        for (const PassEntry &pass : subpass.passes) {
            left = std::min<int64_t>(left, pass.viewport.left);
            top = std::min<int64_t>(top, pass.viewport.top);
            right = std::max<int64_t>(right, int64_t{pass.viewport.left} + pass.viewport.width);
            bottom = std::max<int64_t>(bottom, int64_t{pass.viewport.top} + pass.viewport.height);
        }
    }
    const auto extent = [](int64_t from, int64_t to) {
        return static_cast<uint32_t>(std::clamp<int64_t>(to - from, 0, std::numeric_limits<uint32_t>::max()));
    };
    _viewport.left = static_cast<int32_t>(left);
    _viewport.top = static_cast<int32_t>(top);
    _viewport.width = extent(left, right);
    _viewport.height = extent(top, bottom);
    _scissor = {_viewport.left, _viewport.top, _viewport.width, _viewport.height};
}

void DevicePass::begin(gfx::CommandBuffer *cmdBuff) {
    if (_attachments.empty()) return;
    for (const AttachmentEntry &entry : _attachments) {
        OX_FAIL_IF(!entry.texture, ,
                   "frame graph: a render target has no texture; its passes run without a render pass");
    }
    chooseRenderArea();

    gfx::Device *device = gfx::Device::getInstance();
    auto &colors = clearColors();
    colors.clear();
    float clearDepth = 1.F;
    uint32_t clearStencil = 0;
    // The descriptions are rebuilt in place, so their lists keep their capacity from frame to frame.
    gfx::RenderPassInfo &renderPassInfo = _renderPass.desc;
    renderPassInfo.colorAttachments.clear();
    renderPassInfo.depthStencilAttachment = {};
    renderPassInfo.depthStencilResolveAttachment = {};
    renderPassInfo.dependencies.clear();
    gfx::FramebufferInfo &framebufferInfo = _framebuffer.desc;
    framebufferInfo.colorTextures.clear();
    framebufferInfo.depthStencilTexture = nullptr;
    framebufferInfo.depthStencilResolveTexture = nullptr;
    for (const AttachmentEntry &entry : _attachments) {
        const RenderTargetAttachment &attachment = entry.attachment;
        gfx::GeneralBarrier *barrier =
            device->getGeneralBarrier({attachment.desc.beginAccesses, attachment.desc.endAccesses, gfx::BarrierType{}});
        if (attachment.isColor()) {
            renderPassInfo.colorAttachments.push_back(
                {entry.texture->getFormat(), gfx::SampleCount::X1, attachment.desc.loadOp, attachment.storeOp, barrier});
            framebufferInfo.colorTextures.push_back(entry.texture);
            colors.push_back(attachment.desc.clearColor);
            continue;
        }
        gfx::DepthStencilAttachment &depthStencil = renderPassInfo.depthStencilAttachment;
        depthStencil.format = entry.texture->getFormat();
        depthStencil.depthLoadOp = depthStencil.stencilLoadOp = attachment.desc.loadOp;
        depthStencil.depthStoreOp = depthStencil.stencilStoreOp = attachment.storeOp;
        depthStencil.barrier = barrier;
        framebufferInfo.depthStencilTexture = entry.texture;
        clearDepth = attachment.desc.clearDepth;
        clearStencil = attachment.desc.clearStencil;
    }
    renderPassInfo.subpasses.resize(_subpasses.size());
    for (size_t i = 0; i < _subpasses.size(); ++i) renderPassInfo.subpasses[i] = _subpasses[i].info;

    _renderPass.request();
    _resourceTable._renderPass = _renderPass.deviceObject;
    framebufferInfo.renderPass = _renderPass.deviceObject;
    _framebuffer.request();
    if (!_renderPass.deviceObject || !_framebuffer.deviceObject) {
        _renderPass.release();
        _framebuffer.release();
        return;
    }

    cmdBuff->beginRenderPass(_renderPass.deviceObject, _framebuffer.deviceObject, _scissor, colors.data(), clearDepth,
                             clearStencil, nullptr, 0);
    cmdBuff->setViewport(_viewport);
    cmdBuff->setScissor(_scissor);
    _curViewport = _viewport;
    _curScissor = _scissor;
}

void DevicePass::next(gfx::CommandBuffer *cmdBuff) noexcept {
    if (_renderPass.deviceObject && _framebuffer.deviceObject) cmdBuff->nextSubpass();
}

void DevicePass::end(gfx::CommandBuffer *cmdBuff) {
    if (!_renderPass.deviceObject || !_framebuffer.deviceObject) return;
    cmdBuff->endRenderPass();
    _renderPass.release();
    _framebuffer.release();
}

void DevicePass::execute() {
    gfx::Device *device = gfx::Device::getInstance();
    gfx::CommandBuffer *cmdBuff = device ? device->getCommandBuffer() : nullptr;
    OX_FAIL_IF(!cmdBuff, , "frame graph: no gfx command buffer to record into");
    begin(cmdBuff);
    for (size_t i = 0; i < _subpasses.size(); ++i) {
        _resourceTable._subpassIndex = static_cast<uint32_t>(i);
        for (const PassEntry &pass : _subpasses[i].passes) {
            const gfx::Viewport &viewport = pass.customViewport ? pass.viewport : _viewport;
            const gfx::Rect &scissor = pass.customViewport ? pass.scissor : _scissor;
            if (!(viewport == _curViewport)) {
                cmdBuff->setViewport(viewport);
                _curViewport = viewport;
            }
            if (!(scissor == _curScissor)) {
                cmdBuff->setScissor(scissor);
                _curScissor = scissor;
            }
            pass.executable->execute(_resourceTable);
        }
        if (i + 1 < _subpasses.size()) next(cmdBuff);
    }
    end(cmdBuff);
}

} // namespace ox::framegraph
