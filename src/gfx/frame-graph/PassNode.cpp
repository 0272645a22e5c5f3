#include "gfx/frame-graph/PassNode.h"

#include <algorithm>

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"

namespace ox::framegraph {

using Usage = RenderTargetAttachment::Usage;

PassNode::PassNode(PassInsertPoint insertPoint, const StringHandle &name, ID id, Executable *executable)
: _executable(executable), _name(name), _id(id), _insertPoint(insertPoint) {}

PassNode::~PassNode() = default;

void PassNode::reuse(PassInsertPoint insertPoint, const StringHandle &name, ID id, Executable *executable) {
    _executable.reset(executable);
    _reads.clear();
    _writes.clear();
    _attachments.clear();
    _resourceRequests.clear();
    _resourceReleases.clear();
    _name = name;
    _refCount = 0;
    _head = nullptr;
    _next = nullptr;
    _distanceToHead = 0;
    _usedRenderTargetSlotMask = 0;
    _id = id;
    _devicePassId = 0;
    _insertPoint = insertPoint;
    _sideEffect = false;
    _subpass = false;
    _subpassEnd = false;
    _hasClearedAttachment = false;
    _clearActionIgnorable = false;
    _customViewport = false;
    _viewport = {};
    _scissor = {};
    _barriers.frontBarriers.clear();
    _barriers.rearBarriers.clear();
}

Handle PassNode::read(FrameGraph &graph, const Handle &input) {
    OX_FAIL_IF(!graph.isValid(input), Handle{},
               "frame graph: pass \"%s\" reads an unknown resource handle %u", FrameGraph::handleToString(_name),
               static_cast<unsigned>(input.value()));
    if (std::find(_reads.begin(), _reads.end(), input) == _reads.end()) _reads.push_back(input);
    return input;
}

Handle PassNode::write(FrameGraph &graph, const Handle &output) {
    OX_FAIL_IF(!graph.isValid(output), Handle{},
               "frame graph: pass \"%s\" writes an unknown resource handle %u", FrameGraph::handleToString(_name),
               static_cast<unsigned>(output.value()));
    VirtualResource *resource = graph.getResourceNode(output).virtualResource;
    ++resource->_version;
    const Handle handle = graph.createResourceNode(resource);
    if (!handle.isValid()) {
        --resource->_version; // a refused write makes no version
        return handle;
    }
    if (!_sideEffect) _sideEffect = resource->_imported;
    graph.getResourceNode(handle).writer = this;
    _writes.push_back(handle);
    return handle;
}

bool PassNode::createRenderTargetAttachment(RenderTargetAttachment &&attachment) {
    RenderTargetAttachment::Descriptor &desc = attachment.desc;
    const char *name = FrameGraph::handleToString(_name);
    if (!attachment.isColor()) {
        const auto usage = static_cast<uint8_t>(desc.usage);
        OX_FAIL_IF(usage > RenderTargetAttachment::MAX_USAGE, false,
                   "frame graph: pass \"%s\" gives an unknown attachment usage %u", name, usage);
        desc.slot = static_cast<uint8_t>(usage + RenderTargetAttachment::NON_COLOR_SLOT_BASE);
    } else if (desc.slot == RenderTargetAttachment::AUTO_SLOT) {
        const auto freeSlots = static_cast<uint16_t>(~_usedRenderTargetSlotMask & RenderTargetAttachment::COLOR_SLOTS);
        OX_FAIL_IF(!freeSlots, false, "frame graph: pass \"%s\" has no colour slot left for another target", name);
        desc.slot = static_cast<uint8_t>(__builtin_ctz(freeSlots));
    } else if (desc.slot >= RenderTargetAttachment::COLOR_SLOT_COUNT) {
        OX_LOGE("frame graph: pass \"%s\" asks for colour slot %u of %u", name, desc.slot,
                RenderTargetAttachment::COLOR_SLOT_COUNT);
        return false;
    }
    _usedRenderTargetSlotMask |= static_cast<uint16_t>(1U << desc.slot);
    if (desc.loadOp == gfx::LoadOp::CLEAR) _hasClearedAttachment = true;
    _attachments.push_back(std::move(attachment));
    return true;
}

void PassNode::setBarrier(const PassBarrierPair &barrier) {
    if (&barrier == &_barriers) return;
    _barriers = barrier;
}

bool PassNode::canMerge(const FrameGraph &graph, const PassNode &passNode) const {
    if (passNode._hasClearedAttachment) return false;
    if (_attachments.size() != passNode._attachments.size()) return false;
    for (size_t i = 0; i < _attachments.size(); ++i) {
        const RenderTargetAttachment &a = _attachments[i];
        const RenderTargetAttachment &b = passNode._attachments[i];
        if (a.desc.usage != b.desc.usage || a.desc.slot != b.desc.slot || a.desc.writeMask != b.desc.writeMask ||
            a.level != b.level || a.layer != b.layer || a.index != b.index ||
            graph.getResourceNode(a.textureHandle).virtualResource !=
                graph.getResourceNode(b.textureHandle).virtualResource) {
            return false;
        }
    }
    return true;
}

RenderTargetAttachment *PassNode::getRenderTargetAttachment(const Handle &handle) {
    for (RenderTargetAttachment &attachment : _attachments) {
        if (attachment.textureHandle == handle) return &attachment;
    }
    return nullptr;
}

RenderTargetAttachment *PassNode::getRenderTargetAttachment(const FrameGraph &graph,
                                                            const VirtualResource *resource) {
    for (RenderTargetAttachment &attachment : _attachments) {
        if (graph.getResourceNode(attachment.textureHandle).virtualResource == resource) return &attachment;
    }
    return nullptr;
}

Handle PassNode::getWriteResourceNodeHandle(const FrameGraph &graph, const VirtualResource *resource) const {
    for (const Handle &handle : _writes) {
        if (graph.getResourceNode(handle).virtualResource == resource) return handle;
    }
    return Handle{};
}

void PassNode::requestTransientResources() {
    for (PassNode *node = this; node; node = node->_next) {
        for (VirtualResource *resource : node->_resourceRequests) {
            if (!resource->isImported()) resource->requestDeviceObject();
        }
    }
}

void PassNode::releaseTransientResources() {
    for (PassNode *node = this; node; node = node->_next) {
        for (auto it = node->_resourceReleases.rbegin(); it != node->_resourceReleases.rend(); ++it) {
            if (!(*it)->isImported()) (*it)->releaseDeviceObject();
        }
    }
}

void PassNode::setDevicePassId(ID id) {
    for (PassNode *node = this; node; node = node->_next) node->_devicePassId = id;
}

} // namespace ox::framegraph
