#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/frame-graph/CallbackPass.h"
#include "gfx/frame-graph/RenderTargetAttachment.h"

namespace ox::framegraph {

class FrameGraph;

// A barrier a pass asks for around itself; the graph only stores them.
struct PassBarrier {
    Handle resource;
    const gfx::GFXObject *barrier{nullptr};
};

struct PassBarrierPair {
    std::vector<PassBarrier> frontBarriers;
    std::vector<PassBarrier> rearBarriers;
};

// One pass of a frame graph: what it reads and writes, the targets it renders into, where it sorts
// and the code that records it. Compilation fills the counters, the merge chain and the ids.
class PassNode final {
public:
    PassNode(PassInsertPoint insertPoint, const StringHandle &name, ID id, Executable *executable);
    ~PassNode();
    PassNode(const PassNode &) = delete;
    PassNode &operator=(const PassNode &) = delete;

    // A node of an earlier frame made new, keeping the capacity of its lists (steady frames then
    // allocate no node memory).
    void reuse(PassInsertPoint insertPoint, const StringHandle &name, ID id, Executable *executable);
    void destroyExecutable() noexcept { _executable.reset(); }

    // Records the version as read once; the invalid handle (with a log line) for a bad handle.
    Handle read(FrameGraph &graph, const Handle &input);
    // Makes the next version of the handle's resource, written by this pass.
    Handle write(FrameGraph &graph, const Handle &output);
    // False (with a log line) when the attachment cannot get a slot: it is then not added.
    bool createRenderTargetAttachment(RenderTargetAttachment &&attachment);
    void setBarrier(const PassBarrierPair &barrier);

    bool canMerge(const FrameGraph &graph, const PassNode &passNode) const;
    RenderTargetAttachment *getRenderTargetAttachment(const Handle &handle);
    RenderTargetAttachment *getRenderTargetAttachment(const FrameGraph &graph, const VirtualResource *resource);
    Handle getWriteResourceNodeHandle(const FrameGraph &graph, const VirtualResource *resource) const;

    void requestTransientResources();
    void releaseTransientResources();
    void setDevicePassId(ID id);

    const StringHandle &getName() const { return _name; }
    ID getId() const { return _id; }
    ID getDevicePassId() const { return _devicePassId; }
    PassInsertPoint getInsertPoint() const { return _insertPoint; }
    uint32_t getRefCount() const { return _refCount; }
    const PassNode *getHead() const { return _head; }
    const PassNode *getNext() const { return _next; }
    uint16_t getDistanceToHead() const { return _distanceToHead; }
    bool hasSideEffect() const { return _sideEffect; }
    bool isSubpass() const { return _subpass; }
    bool isSubpassEnd() const { return _subpassEnd; }
    bool hasClearedAttachment() const { return _hasClearedAttachment; }
    const std::vector<Handle> &getReads() const { return _reads; }
    const std::vector<Handle> &getWrites() const { return _writes; }
    const std::vector<RenderTargetAttachment> &getAttachments() const { return _attachments; }
    const std::vector<VirtualResource *> &getResourceRequests() const { return _resourceRequests; }
    const std::vector<VirtualResource *> &getResourceReleases() const { return _resourceReleases; }
    const PassBarrierPair &getBarriers() const { return _barriers; }

private:
    friend class FrameGraph;
    friend class DevicePass;
    friend class PassNodeBuilder;

    std::unique_ptr<Executable> _executable;
    std::vector<Handle> _reads;
    std::vector<Handle> _writes;
    std::vector<RenderTargetAttachment> _attachments;
    std::vector<VirtualResource *> _resourceRequests;
    std::vector<VirtualResource *> _resourceReleases;
    StringHandle _name;
    uint32_t _refCount{0};
    PassNode *_head{nullptr};
    PassNode *_next{nullptr};
    uint16_t _distanceToHead{0};
    uint16_t _usedRenderTargetSlotMask{0};
    ID _id{0};
    ID _devicePassId{0};
    PassInsertPoint _insertPoint{0};
    bool _sideEffect{false};
    bool _subpass{false};
    bool _subpassEnd{false};
    bool _hasClearedAttachment{false};
    bool _clearActionIgnorable{false};
    bool _customViewport{false};
    gfx::Viewport _viewport;
    gfx::Rect _scissor;
    PassBarrierPair _barriers;
};

} // namespace ox::framegraph
