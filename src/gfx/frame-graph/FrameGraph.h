#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/frame-graph/PassNodeBuilder.h"

namespace ox::framegraph {

class DevicePass;

// One version of a virtual resource.
struct ResourceNode {
    VirtualResource *virtualResource{nullptr};
    PassNode *writer{nullptr}; // null for the version made by create or import
    uint32_t readerCount{0};
    Version version{0};
};

using Blackboard = std::unordered_map<StringHandle, Handle, StringHandleHash>;

// The per-frame graph of passes and the resources they use. Stages add passes; then compile(),
// execute() and reset() run in that order. compile() culls passes whose results nobody uses, folds
// passes that render into the same targets, decides load and store actions and hands transient
// resources out of process-wide pools. One thread builds and compiles graphs at a time.
class FrameGraph final {
public:
    FrameGraph();
    ~FrameGraph();
    FrameGraph(const FrameGraph &) = delete;
    FrameGraph &operator=(const FrameGraph &) = delete;

    // Interns a name for the life of the process; the same text gives the same index.
    static StringHandle stringToHandle(const char *name);
    // The interned text; "" for a handle the table did not make.
    static const char *handleToString(const StringHandle &handle) noexcept;

    // Adds a pass: setup(builder, data) describes it, execute(data, table) records it later.
    // Null (with a log line) when the graph holds as many passes as its ids can number.
    template <typename Data, typename SetupMethod, typename ExecuteMethod>
    const CallbackPass<Data, ExecuteMethod> *addPass(PassInsertPoint insertPoint, const StringHandle &name,
                                                     SetupMethod &&setup, ExecuteMethod execute);

    // The graph takes ownership of the executable, also when it refuses the pass (null).
    PassNode *createPassNode(PassInsertPoint insertPoint, const StringHandle &name, Executable *executable);
    // The graph takes ownership of the resource; the result names its version 0.
    Handle create(VirtualResource *virtualResource);
    Handle createResourceNode(VirtualResource *virtualResource);
    // A resource whose device object comes from outside and never goes to the pools.
    template <typename ResourceType>
    TypedHandle<ResourceType> importResource(const StringHandle &name, const ResourceType &resource);

    // Brings the texture version to the target: by blit, or with the move flag by making the
    // passes that produce it render straight into the target.
    void present(const TextureHandle &input, gfx::Texture *target, bool useMoveSemantic = true);
    void presentLastVersion(const VirtualResource *virtualResource, gfx::Texture *target,
                            bool useMoveSemantic = true);
    void presentFromBlackboard(const StringHandle &inputName, gfx::Texture *target, bool useMoveSemantic = true);

    // Redirects every version of the source's resource to the target's resource.
    void move(const TextureHandle &from, const TextureHandle &to, uint8_t level, uint8_t face, uint8_t position);

    void compile();
    void execute() noexcept;
    void reset() noexcept;
    // Destroys pooled objects free for at least `ageLimit` compiled graphs (every free one for 0).
    static void gc(uint32_t ageLimit);

    bool hasPass(const StringHandle &name) const;
    bool isValid(const Handle &handle) const { return handle.value() < _resourceNodes.size(); }
    const ResourceNode &getResourceNode(const Handle &handle) const { return _resourceNodes[handle]; }
    ResourceNode &getResourceNode(const Handle &handle) { return _resourceNodes[handle]; }
    const ResourceNode *getResourceNode(const VirtualResource *virtualResource, Version version) const;

    // Writes the graph as graphviz text; best effort, reports nothing.
    void exportGraphViz(const std::string &path) const;

    Blackboard &getBlackboard() { return _blackboard; }
    const std::vector<std::unique_ptr<PassNode>> &getPassNodes() const { return _passNodes; }
    const std::vector<ResourceNode> &getResourceNodes() const { return _resourceNodes; }
    const std::vector<std::unique_ptr<VirtualResource>> &getVirtualResources() const { return _virtualResources; }
    const std::vector<std::unique_ptr<DevicePass>> &getDevicePasses() const { return _devicePasses; }

private:
    void sort() noexcept;
    void cull();
    void cullWritersOfUnreadNodes(std::vector<ResourceNode *> &stack);
    void cullUnconsumedRings(std::vector<ResourceNode *> &stack);
    // Takes back the reads of a culled pass; versions left without readers go on the stack.
    void unread(const PassNode &culled, std::vector<ResourceNode *> &stack);
    void computeResourceLifetime();
    void mergePassNodes() noexcept;
    void computeStoreActionAndMemoryless();
    void generateDevicePasses();

    std::vector<std::unique_ptr<PassNode>> _passNodes;
    std::vector<ResourceNode> _resourceNodes;
    std::vector<std::unique_ptr<VirtualResource>> _virtualResources;
    std::vector<std::unique_ptr<DevicePass>> _devicePasses;
    // Nodes and device passes of earlier frames, kept with their lists' capacity for reuse.
    std::vector<std::unique_ptr<PassNode>> _freePassNodes;
    std::vector<std::unique_ptr<DevicePass>> _freeDevicePasses;
    Blackboard _blackboard;
    bool _merge{true};
    bool _compiled{false};
};

template <typename Data, typename SetupMethod, typename ExecuteMethod>
const CallbackPass<Data, ExecuteMethod> *FrameGraph::addPass(PassInsertPoint insertPoint, const StringHandle &name,
                                                             SetupMethod &&setup, ExecuteMethod execute) {
    auto *pass = new CallbackPass<Data, ExecuteMethod>(std::move(execute));
    PassNode *node = createPassNode(insertPoint, name, pass);
    if (!node) return nullptr;
    PassNodeBuilder builder(*this, *node);
    setup(builder, pass->getData());
    return pass;
}

template <typename ResourceType>
TypedHandle<ResourceType> FrameGraph::importResource(const StringHandle &name, const ResourceType &resource) {
    const auto id = static_cast<ID>(_virtualResources.size());
    return TypedHandle<ResourceType>(create(new ResourceEntry<ResourceType>(name, id, resource)));
}

template <typename ResourceType>
TypedHandle<ResourceType> PassNodeBuilder::createResource(const StringHandle &name,
                                                          const typename ResourceType::Descriptor &desc) const {
    const auto id = static_cast<ID>(_graph.getVirtualResources().size());
    return TypedHandle<ResourceType>(_graph.create(new ResourceEntry<ResourceType>(name, id, desc)));
}

} // namespace ox::framegraph
