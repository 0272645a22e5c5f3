#include "gfx/frame-graph/FrameGraph.h"

#include <algorithm>
#include <string_view>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "gfx/frame-graph/DevicePass.h"
#include "gfx/base/GFXDevice.h"

namespace ox::framegraph {

namespace {

// Texts hash one character at a time with the block step of MurmurHash3, without finalisation.
struct NameHash {
    size_t operator()(std::string_view text) const noexcept {
        uint32_t h = 0;
        for (char c : text) h = gfx::hashCombine(h, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))));
        return h;
    }
};

class NameTable {
public:
    StringHandle intern(std::string_view text) {
        const auto it = _handles.find(text);
        if (it != _handles.end()) return it->second;
        auto copy = std::make_unique<char[]>(text.size() + 1);
        std::copy(text.begin(), text.end(), copy.get());
        copy[text.size()] = '\0';
        const StringHandle handle(static_cast<unsigned int>(_texts.size()), copy.get());
        _handles.emplace(std::string_view(copy.get(), text.size()), handle);
        _texts.push_back(std::move(copy));
        return handle;
    }
    const char *text(const StringHandle &handle) const noexcept {
        return handle.handle < _texts.size() ? _texts[handle.handle].get() : "";
    }

private:
    std::unordered_map<std::string_view, StringHandle, NameHash> _handles;
    std::vector<std::unique_ptr<char[]>> _texts;
};

NameTable &names() {
    static ProcessLifetime<NameTable> table;
    return *table;
}

struct PassDataPresent {
    TextureHandle input;
};

// A target presented with the move flag, imported under its own name in every frame.
struct PresentTarget {
    StringHandle name;
    Texture resource;
};

std::unordered_map<uint32_t, PresentTarget> &presentTargets() {
    static ProcessLifetime<std::unordered_map<uint32_t, PresentTarget>> targets;
    return *targets;
}

// Scratch lists kept for the life of the process, so that compiling allocates nothing once grown.
template <typename T>
T &scratch() {
    static ProcessLifetime<T> list;
    list->clear();
    return *list;
}

bool isLive(const std::unique_ptr<PassNode> &node) { return node->getRefCount() != 0; }

} // namespace

FrameGraph::FrameGraph() = default;

FrameGraph::~FrameGraph() = default;

StringHandle FrameGraph::stringToHandle(const char *name) { return names().intern(name ? name : ""); }

const char *FrameGraph::handleToString(const StringHandle &handle) noexcept { return names().text(handle); }

PassNode *FrameGraph::createPassNode(PassInsertPoint insertPoint, const StringHandle &name, Executable *executable) {
    std::unique_ptr<Executable> owned(executable);
    OX_FAIL_IF(_passNodes.size() >= Handle::UNINITIALIZED, nullptr,
               "frame graph: pass \"%s\" refused, the graph holds %zu passes", handleToString(name), _passNodes.size());
    const auto id = static_cast<ID>(_passNodes.size());
    if (_freePassNodes.empty()) {
        _passNodes.push_back(std::make_unique<PassNode>(insertPoint, name, id, owned.release()));
    } else {
        _passNodes.push_back(std::move(_freePassNodes.back()));
        _freePassNodes.pop_back();
        _passNodes.back()->reuse(insertPoint, name, id, owned.release());
    }
    return _passNodes.back().get();
}

Handle FrameGraph::create(VirtualResource *virtualResource) {
    std::unique_ptr<VirtualResource> owned(virtualResource);
    OX_FAIL_IF(!virtualResource || _virtualResources.size() >= Handle::UNINITIALIZED ||
               _resourceNodes.size() >= Handle::UNINITIALIZED, Handle{},
               "frame graph: resource refused, the graph holds %zu resources", _virtualResources.size());
    _virtualResources.push_back(std::move(owned));
    return createResourceNode(virtualResource);
}

Handle FrameGraph::createResourceNode(VirtualResource *virtualResource) {
    OX_FAIL_IF(_resourceNodes.size() >= Handle::UNINITIALIZED, Handle{},
               "frame graph: resource version refused, the graph holds %zu versions", _resourceNodes.size());
    const auto index = static_cast<uint16_t>(_resourceNodes.size());
    _resourceNodes.push_back({virtualResource, nullptr, 0, virtualResource->_version});
    return Handle(index);
}

const ResourceNode *FrameGraph::getResourceNode(const VirtualResource *virtualResource, Version version) const {
    for (const ResourceNode &node : _resourceNodes) {
        if (node.virtualResource == virtualResource && node.version == version) return &node;
    }
    return nullptr;
}

bool FrameGraph::hasPass(const StringHandle &name) const {
    return std::any_of(_passNodes.begin(), _passNodes.end(), [&](const auto &node) { return node->getName() == name; });
}

void FrameGraph::move(const TextureHandle &from, const TextureHandle &to, uint8_t level, uint8_t face,
                      uint8_t position) {
    OX_FAIL_IF(!isValid(from) || !isValid(to), ,
               "frame graph: move between unknown resource handles %u and %u", static_cast<unsigned>(from.value()),
               static_cast<unsigned>(to.value()));
    VirtualResource *source = getResourceNode(from).virtualResource;
    VirtualResource *target = getResourceNode(to).virtualResource;
    for (ResourceNode &node : _resourceNodes) {
        if (node.virtualResource == source) node.virtualResource = target;
    }
    for (const auto &passNode : _passNodes) {
        for (RenderTargetAttachment &attachment : passNode->_attachments) {
            if (getResourceNode(attachment.textureHandle).virtualResource != target) continue;
            attachment.level = level;
            attachment.layer = face;
            attachment.index = position;
        }
    }
}

void FrameGraph::present(const TextureHandle &input, gfx::Texture *target, bool useMoveSemantic) {
    OX_FAIL_IF(!target, , "frame graph: present without a target texture");
    OX_FAIL_IF(!isValid(input) || !getResourceNode(input).writer, ,
               "frame graph: present of resource handle %u, which no pass writes",
               static_cast<unsigned>(input.value()));
    static const StringHandle presentName = stringToHandle("Present");
    auto execute = [target](const PassDataPresent &data, const DevicePassResourceTable &table) {
        gfx::Device *device = gfx::Device::getInstance();
        gfx::Texture *source = table.getRead(data.input);
        if (!device || !device->getCommandBuffer() || !source || source == target) return;
        gfx::TextureBlit region;
        region.srcExtent = {source->getWidth(), source->getHeight(), 1};
        region.dstExtent = {target->getWidth(), target->getHeight(), 1};
        device->getCommandBuffer()->blitTexture(source, target, &region, 1, gfx::Filter::POINT);
    };
    auto *pass = new CallbackPass<PassDataPresent, decltype(execute)>(execute);
    PassNode *node = createPassNode(getResourceNode(input).writer->getInsertPoint(), presentName, pass);
    if (!node) return;
    PassNodeBuilder builder(*this, *node);
    PassDataPresent &data = pass->getData();
    data.input = builder.read(input);
    builder.markSideEffect();
    if (!useMoveSemantic) return;

    // Object ids name one texture for the life of the process, unlike per-backend typed ids.
    const uint32_t id = target->getObjectID();
    auto entry = presentTargets().find(id);
    if (entry == presentTargets().end()) {
        Texture resource;
        resource.desc = target->getInfo();
        resource.deviceObject = target;
        const StringHandle name = stringToHandle(StringUtil::format("Present Target %u", id).c_str());
        entry = presentTargets().emplace(id, PresentTarget{name, resource}).first;
    }
    const PresentTarget &presentTarget = entry->second;
    const auto known = _blackboard.find(presentTarget.name);
    TextureHandle output = known == _blackboard.end() ? TextureHandle{} : TextureHandle(known->second);
    if (!output.isValid()) {
        output = importResource(presentTarget.name, presentTarget.resource);
        if (!output.isValid()) return;
        _blackboard.insert_or_assign(presentTarget.name, output);
    }
    move(data.input, output, 0, 0, 0);
    data.input = output;
}

void FrameGraph::presentLastVersion(const VirtualResource *virtualResource, gfx::Texture *target,
                                    bool useMoveSemantic) {
    Handle last;
    for (size_t i = _resourceNodes.size(); i-- > 0;) {
        if (_resourceNodes[i].virtualResource == virtualResource) {
            last = Handle(static_cast<uint16_t>(i));
            break;
        }
    }
    present(TextureHandle(last), target, useMoveSemantic);
}

void FrameGraph::presentFromBlackboard(const StringHandle &inputName, gfx::Texture *target, bool useMoveSemantic) {
    const auto it = _blackboard.find(inputName);
    present(it == _blackboard.end() ? TextureHandle{} : TextureHandle(it->second), target, useMoveSemantic);
}

void FrameGraph::compile() {
    if (_passNodes.empty()) return;
    OX_FAIL_IF(_compiled, , "frame graph: compiled twice without reset");
    _compiled = true;
    sort();
    cull();
    computeResourceLifetime();
    if (_merge) mergePassNodes();
    computeStoreActionAndMemoryless();
    generateDevicePasses();
}

void FrameGraph::sort() noexcept {
    std::stable_sort(_passNodes.begin(), _passNodes.end(),
                     [](const auto &a, const auto &b) { return a->getInsertPoint() < b->getInsertPoint(); });
}

void FrameGraph::cull() {
    for (const auto &passNode : _passNodes) {
        passNode->_refCount = static_cast<uint32_t>(passNode->_writes.size()) + (passNode->_sideEffect ? 1 : 0);
        for (const Handle &handle : passNode->_reads) ++getResourceNode(handle).readerCount;
    }
    auto &stack = scratch<std::vector<ResourceNode *>>();
    stack.reserve(_resourceNodes.size());
    for (ResourceNode &node : _resourceNodes) {
        if (node.writer && node.readerCount == 0) stack.push_back(&node);
    }
    cullWritersOfUnreadNodes(stack);
    cullUnconsumedRings(stack);
    for (const ResourceNode &node : _resourceNodes) node.virtualResource->_refCount += node.readerCount;
}

void FrameGraph::cullWritersOfUnreadNodes(std::vector<ResourceNode *> &stack) {
    while (!stack.empty()) {
        PassNode *writer = stack.back()->writer;
        stack.pop_back();
        if (!writer || writer->_refCount == 0 || --writer->_refCount != 0) continue;
        unread(*writer, stack);
    }
}

void FrameGraph::unread(const PassNode &culled, std::vector<ResourceNode *> &stack) {
    for (const Handle &handle : culled._reads) {
        ResourceNode &node = getResourceNode(handle);
        if (node.readerCount != 0 && --node.readerCount == 0) stack.push_back(&node);
    }
}

// Passes that read each other's results keep each other's counts up although nothing outside
// the ring uses them. A live pass stays only when a consumer reaches it through reads: a pass with
// a side effect, or a version held by a load (loads count as readers without being listed).
void FrameGraph::cullUnconsumedRings(std::vector<ResourceNode *> &stack) {
    // Passes get rising ids as they are declared, so a ring holds a read of a version written by
    // the reader itself or by a pass declared after it; most graphs have none.
    const bool mayHoldRing = std::any_of(_passNodes.begin(), _passNodes.end(), [&](const auto &passNode) {
        return isLive(passNode) && std::any_of(passNode->_reads.begin(), passNode->_reads.end(), [&](const Handle &handle) {
                   const PassNode *writer = getResourceNode(handle).writer;
                   return writer && writer->_id >= passNode->_id;
               });
    });
    if (!mayHoldRing) return;
    auto &listedReaders = scratch<std::vector<uint32_t>>();
    listedReaders.resize(_resourceNodes.size());
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode)) continue;
        for (const Handle &handle : passNode->_reads) ++listedReaders[handle.value()];
    }
    auto &reached = scratch<std::vector<bool>>();
    reached.resize(_passNodes.size());
    auto &pending = scratch<std::vector<PassNode *>>();
    const auto reach = [&](PassNode *passNode) {
        if (!passNode || passNode->_refCount == 0 || reached[passNode->_id]) return;
        reached[passNode->_id] = true;
        pending.push_back(passNode);
    };
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode)) continue;
        const bool loaded = std::any_of(passNode->_writes.begin(), passNode->_writes.end(), [&](const Handle &handle) {
            return getResourceNode(handle).readerCount > listedReaders[handle.value()];
        });
        if (passNode->_sideEffect || loaded) reach(passNode.get());
    }
    while (!pending.empty()) {
        PassNode *passNode = pending.back();
        pending.pop_back();
        for (const Handle &handle : passNode->_reads) reach(getResourceNode(handle).writer);
    }
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode) || reached[passNode->_id]) continue;
        passNode->_refCount = 0;
        unread(*passNode, stack);
    }
    // Writers of versions only the ring read count those writes as unread; reached ones stay live.
    cullWritersOfUnreadNodes(stack);
}

void FrameGraph::computeResourceLifetime() {
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode)) continue;
        for (const Handle &handle : passNode->_reads) getResourceNode(handle).virtualResource->updateLifetime(passNode.get());
        for (const Handle &handle : passNode->_writes) {
            VirtualResource *resource = getResourceNode(handle).virtualResource;
            resource->updateLifetime(passNode.get());
            ++resource->_writerCount;
        }
        sortByUsageAndSlot(passNode->_attachments);
    }
    for (const auto &resource : _virtualResources) {
        PassNode *first = resource->_firstUsePass;
        PassNode *last = resource->_lastUsePass;
        if (!first || !last) continue;
        // A target drawn into but never read still needs a device object.
        if (resource->_refCount == 0 && !last->getRenderTargetAttachment(*this, resource.get())) continue;
        first->_resourceRequests.push_back(resource.get());
        last->_resourceReleases.push_back(resource.get());
    }
}

void FrameGraph::mergePassNodes() noexcept {
    const size_t count = _passNodes.size();
    size_t h = 0;
    while (h < count && !isLive(_passNodes[h])) ++h;
    if (h == count) return;
    PassNode *tail = _passNodes[h].get();
    uint16_t chainLength = 1;
    for (size_t i = h + 1; i < count; ++i) {
        PassNode *passNode = _passNodes[i].get();
        if (!passNode->_refCount) continue;
        PassNode *head = _passNodes[h].get();
        if (!head->canMerge(*this, *passNode)) {
            h = i;
            tail = passNode;
            chainLength = 1;
            continue;
        }
        tail->_next = passNode;
        tail = passNode;
        passNode->_head = head;
        passNode->_distanceToHead = chainLength++;
        passNode->_refCount = 0;
        for (size_t k = 0; k < head->_attachments.size(); ++k) {
            ResourceNode &node = getResourceNode(head->_attachments[k].textureHandle);
            const RenderTargetAttachment &merged = passNode->_attachments[k];
            if (node.virtualResource->_writerCount) --node.virtualResource->_writerCount;
            // The merged pass's load of the head's output happens inside the one render pass.
            uint64_t readers = uint64_t{node.readerCount} + getResourceNode(merged.textureHandle).readerCount;
            if (merged.desc.loadOp == gfx::LoadOp::LOAD && readers) --readers;
            node.readerCount = static_cast<uint32_t>(std::min<uint64_t>(readers, UINT32_MAX));
        }
    }
}

void FrameGraph::computeStoreActionAndMemoryless() {
    ID devicePassId = 0;
    bool subpassOpen = false;
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode)) continue;
        if (!passNode->_subpass || !subpassOpen ||
            (passNode->_hasClearedAttachment && !passNode->_clearActionIgnorable)) {
            ++devicePassId;
        }
        passNode->setDevicePassId(devicePassId);
        subpassOpen = passNode->_subpass && !passNode->_subpassEnd;
    }

    auto &renderTargets = scratch<std::vector<VirtualResource *>>();
    auto &isRenderTarget = scratch<std::vector<bool>>();
    isRenderTarget.resize(_virtualResources.size());
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode)) continue;
        for (RenderTargetAttachment &attachment : passNode->_attachments) {
            const ResourceNode &node = getResourceNode(attachment.textureHandle);
            VirtualResource *resource = node.virtualResource;
            if (resource->_imported || node.readerCount != 0) {
                if (passNode->_subpass) {
                    // An imported target's contents outlive the graph, whichever subpass writes it.
                    const PassNode *last = resource->_lastUsePass;
                    if (resource->_imported || !last || passNode->_devicePassId != last->_devicePassId) {
                        attachment.storeOp = gfx::StoreOp::STORE;
                    }
                } else if (attachment.desc.writeMask) {
                    attachment.storeOp = gfx::StoreOp::STORE;
                }
            }
            // Within one device pass the earlier subpass's result stays on chip.
            if (passNode->_subpass && attachment.desc.loadOp == gfx::LoadOp::LOAD && node.version >= 2) {
                const ResourceNode *previous = getResourceNode(resource, static_cast<Version>(node.version - 1));
                if (previous && previous->writer && previous->writer->_devicePassId == passNode->_devicePassId) {
                    attachment.desc.loadOp = gfx::LoadOp::DISCARD;
                    RenderTargetAttachment *written = previous->writer->getRenderTargetAttachment(*this, resource);
                    if (written) written->storeOp = gfx::StoreOp::DISCARD;
                }
            }
            if (attachment.desc.loadOp == gfx::LoadOp::LOAD) resource->_neverLoaded = false;
            if (attachment.storeOp == gfx::StoreOp::STORE) resource->_neverStored = false;
            if (resource->_id < isRenderTarget.size() && !isRenderTarget[resource->_id]) {
                isRenderTarget[resource->_id] = true;
                renderTargets.push_back(resource);
            }
        }
    }
    for (VirtualResource *resource : renderTargets) {
        resource->_memoryless = resource->_neverLoaded && resource->_neverStored;
        resource->_memorylessMSAA = resource->isMultisampled() && resource->_writerCount < 2;
    }
}

void FrameGraph::generateDevicePasses() {
    Buffer::Allocator::getInstance().advanceAge();
    Framebuffer::Allocator::getInstance().advanceAge();
    RenderPass::Allocator::getInstance().advanceAge();
    Texture::Allocator::getInstance().advanceAge();

    auto &subpassNodes = scratch<std::vector<PassNode *>>();
    ID currentId = 1;
    const auto flush = [&] {
        if (_freeDevicePasses.empty()) {
            _devicePasses.push_back(std::make_unique<DevicePass>(*this, subpassNodes));
        } else {
            _devicePasses.push_back(std::move(_freeDevicePasses.back()));
            _freeDevicePasses.pop_back();
            _devicePasses.back()->build(*this, subpassNodes);
        }
        for (PassNode *node : subpassNodes) node->releaseTransientResources();
        subpassNodes.clear();
    };
    for (const auto &passNode : _passNodes) {
        if (!isLive(passNode)) continue;
        if (passNode->_devicePassId != currentId) {
            flush();
            currentId = passNode->_devicePassId;
        }
        passNode->requestTransientResources();
        subpassNodes.push_back(passNode.get());
    }
    flush();
}

void FrameGraph::execute() noexcept {
    if (_passNodes.empty()) return;
    for (const auto &devicePass : _devicePasses) devicePass->execute();
}

void FrameGraph::reset() noexcept {
    while (!_passNodes.empty()) {
        _passNodes.back()->destroyExecutable();
        _freePassNodes.push_back(std::move(_passNodes.back()));
        _passNodes.pop_back();
    }
    _resourceNodes.clear();
    while (!_virtualResources.empty()) _virtualResources.pop_back();
    while (!_devicePasses.empty()) {
        _freeDevicePasses.push_back(std::move(_devicePasses.back()));
        _devicePasses.pop_back();
    }
    _blackboard.clear();
    _compiled = false;
}

void FrameGraph::gc(uint32_t ageLimit) {
    Buffer::Allocator::getInstance().collectExpired(ageLimit);
    Framebuffer::Allocator::getInstance().collectExpired(ageLimit);
    RenderPass::Allocator::getInstance().collectExpired(ageLimit);
    Texture::Allocator::getInstance().collectExpired(ageLimit);
}

} // namespace ox::framegraph
