#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "2d/StencilManager.h"
#include "base/EngineEvents.h"
#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "gfx/base/GFXInfos.h"
#include "scene/DrawBatch2D.h"

namespace ox {

class Material;
class Node;
class RenderDrawInfo;
class RenderEntity;
class RenderingSubMesh;
class Root;
class UIMeshBuffer;
namespace gfx {
class DescriptorSet;
class DescriptorSetLayout;
class Device;
class InputAssembler;
class Sampler;
class Texture;
} // namespace gfx
namespace scene {
class DrawBatch2D;
class Model;
} // namespace scene

// Turns the 2D content under the root nodes script hands over into draw batches once a frame:
// walks the nodes depth first, computes opacity, merges consecutive draw infos sharing material,
// texture, mesh buffer and stencil state into one batch, inserts stencil-clearing batches for
// masks, and appends the batches to the render scene of each root node's scene. The root calls
// update, uploadBuffers and reset in its frame. Main thread only.
class Batcher2d final : public services::Batcher2d {
public:
    Batcher2d();
    explicit Batcher2d(Root *root);
    ~Batcher2d() override;
    Batcher2d(const Batcher2d &) = delete;
    Batcher2d &operator=(const Batcher2d &) = delete;

    bool initialize() override;
    void update() override;
    void uploadBuffers() override;
    void reset() override;

    void syncRootNodesToNative(std::vector<Node *> &&rootNodes);
    void syncMeshBuffersToNative(uint16_t accId, std::vector<UIMeshBuffer *> &&buffers);
    UIMeshBuffer *getMeshBuffer(uint16_t accId, uint16_t bufferId);
    gfx::Device *getDevice();
    void handlePostRender(RenderEntity *entity);
    void releaseDescriptorSetCache(gfx::Texture *texture, gfx::Sampler *sampler);
    static void setSorting2DCount(int32_t count) { sorting2DCount = count; }
    static const std::vector<gfx::Attribute> &defaultAttributes();
    const std::vector<gfx::Attribute> &getDefaultAttribute() const { return defaultAttributes(); }

    // The batches of the current frame, in drawing order.
    const std::vector<scene::DrawBatch2D *> &getBatches() const { return _batches; }
    size_t getPooledBatchCount() const { return _poolAll.size(); }
    const scene::BatchPassCache &getPassCache() const { return _passCache; }

private:
    struct RunState;
    struct Frame;

    void fillBuffersAndMergeBatches();
    void walkTree(Node *root, float parentOpacity, bool parentDirty);
    void runStack();
    void enterNode(Node *node, float parentOpacity, bool parentDirty);
    void handleDrawInfo(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node);
    void handleComponent(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node);
    void handleModel(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node);
    void handleMiddleware(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node);
    void startRun(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node);
    bool componentFits(const RenderEntity *entity, const RenderDrawInfo *drawInfo, bool transform) const;
    void takeStage(RenderEntity *entity, Node *node);
    void exitMask(RenderEntity *entity);
    void generateBatch(RenderEntity *entity, RenderDrawInfo *drawInfo);
    void generateBatchForMiddleware(RenderEntity *entity, RenderDrawInfo *drawInfo);
    // What one batch draws: a range of an assembler's indices with a material at a stencil stage,
    // bound through the draw info's local set (when given) or the cached set of the texture.
    struct BatchSource {
        gfx::InputAssembler *ia;
        uint32_t firstIndex;
        uint32_t indexCount;
        uint32_t layer;
        Material *material;
        StencilStage stage;
        RenderDrawInfo *localDrawInfo;
        Node *transform;
        gfx::Texture *texture;
        gfx::Sampler *sampler;
    };
    void appendBatch(const BatchSource &source);
    void resetRenderStates();
    void insertMaskBatch(RenderEntity *entity, Node *node);
    void createClearModel();
    gfx::DescriptorSet *getDescriptorSet(gfx::Texture *texture, gfx::Sampler *sampler,
                                         gfx::DescriptorSetLayout *layout);
    void addModelBatches(scene::Model *model, Material *material, Node *node, const gfx::DepthStencilState *state,
                         uint32_t hash);
    bool appendIfDrawable(scene::DrawBatch2D *batch, const Material *material);
    scene::DrawBatch2D *allocBatch();
    void freeBatch(scene::DrawBatch2D *batch);
    void skipDrawInfo(const char *why);
    void letGoOfRoot();
    static uint32_t frameStamp();

    static int32_t sorting2DCount;

    bool _isInit{false};
    StencilManager *_stencilManager{nullptr};
    // Named, not held: script may let go of the root first. Its end leaves the batcher without one.
    Root *_root{nullptr};
    event::Listener<events::ObjectEnding> _rootEnding;
    std::vector<IntrusivePtr<Node>> _rootNodes;
    std::vector<scene::DrawBatch2D *> _batches;
    // Every batch the pool made, and the free ones; the pool grows 10 at a time.
    std::vector<IntrusivePtr<scene::DrawBatch2D>> _poolAll;
    std::vector<scene::DrawBatch2D *> _poolFree;
    // The batches' passes, kept per material pass and stencil stage while they are drawn.
    scene::BatchPassCache _passCache;
    // The entities a walk reached through sub-nodes are handled later in sorting mode, off the
    // walk path: each carries the chain of handled nodes it was reached through, so a sub-node
    // leading back into that chain is left out as one on the path is.
    struct Reach {
        const Node *node;
        std::shared_ptr<const Reach> up;
    };
    using ReachPtr = std::shared_ptr<const Reach>;
    bool leadsBack(const Node *subNode, const ReachPtr &reach) const;
    struct Recorded {
        IntrusivePtr<RenderEntity> entity;
        Node *node{nullptr};
        ReachPtr reach;
    };
    ReachPtr _reach;
    std::vector<Recorded> _recorded;
    gfx::Device *_device{nullptr};

    std::unique_ptr<RunState> _run;
    std::vector<Frame> _stack;
    // Nodes of the walk path, to leave out a sub-node that would walk into itself.
    std::unordered_set<const Node *> _onPath;
    std::vector<IntrusivePtr<RenderDrawInfo>> _meshRenderDrawInfo;

    struct CachedSet;
    std::map<std::pair<const gfx::Texture *, const gfx::Sampler *>, CachedSet> _descriptorSetCache;
    std::unordered_map<uint16_t, std::vector<IntrusivePtr<UIMeshBuffer>>> _meshBuffersMap;

    IntrusivePtr<scene::Model> _maskClearModel;
    IntrusivePtr<Material> _maskClearMtl;
    IntrusivePtr<RenderingSubMesh> _maskModelMesh;
    uint32_t _skipLoggedFrame{UINT32_MAX};
    uint32_t _frame{0};
};

} // namespace ox
