#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/RenderServices.h"
#include "math/Vec3.h"
#include "scene/ResourceLink.h"

namespace ox::geometry {
class Frustum;
class AABB;
}

namespace ox::scene {

class Camera;
class Model;
class Octree;

inline constexpr Vec3 DEFAULT_WORLD_MIN_POS{-1024.0F, -1024.0F, -1024.0F};
inline constexpr Vec3 DEFAULT_WORLD_MAX_POS{1024.0F, 1024.0F, 1024.0F};
inline constexpr uint32_t DEFAULT_OCTREE_DEPTH = 8;

// The scene's octree settings; once activated, every change is also stored into the runtime
// octree (without a rebuild).
class OctreeInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::OCTREE; }
    void activate(services::PipelineSceneData &data, Scene *scene) override;
    void activate(Octree *octree);

    void setEnabled(bool value);
    void setMinPos(const Vec3 &value);
    void setMaxPos(const Vec3 &value);
    void setDepth(uint32_t value);
    Octree *getResource() const { return _resource; }

    bool enabled{false};
    Vec3 minPos{DEFAULT_WORLD_MIN_POS};
    Vec3 maxPos{DEFAULT_WORLD_MAX_POS};
    uint32_t depth{DEFAULT_OCTREE_DEPTH};

private:
    ResourcePtr<Octree> _resource;
};

// One cell of the tree: its box, its children (made on demand, deleted once empty and
// childless) and the models whose world box fits here but in none of the children.
class OctreeNode {
public:
    OctreeNode(Octree *owner, OctreeNode *parent);
    ~OctreeNode();
    OctreeNode(const OctreeNode &) = delete;
    OctreeNode &operator=(const OctreeNode &) = delete;

    // Child slot bits: 1 upper half in x, 2 in y, 4 in z.
    void getChildBox(uint32_t index, Vec3 *minOut, Vec3 *maxOut) const;
    OctreeNode *getOrCreateChild(uint32_t index);
    void deleteChild(uint32_t index);
    OctreeNode *getChild(uint32_t index) const { return _children[index].get(); }
    bool hasChildren() const;

    void insert(Model *model);
    void add(Model *model);
    void remove(Model *model);
    void onRemoved();
    void gatherModels(std::vector<Model *> &out) const;

    void queryVisibilitySequentially(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow,
                                     std::vector<Model *> &results) const;
    void queryVisibilityParallelly(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow,
                                   std::vector<Model *> &results) const;
    void doQueryVisibility(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow, uint32_t mask,
                           std::vector<Model *> &results) const;
    bool modelMeetsPlanes(const geometry::AABB &bounds, const geometry::Frustum &frustum, uint32_t mask) const;

    void setBox(const Vec3 &minPos, const Vec3 &maxPos) {
        _min = minPos;
        _max = maxPos;
        _center = (minPos + maxPos) * 0.5F;
        _half = (maxPos - minPos) * 0.5F;
    }
    const Vec3 &getMin() const { return _min; }
    const Vec3 &getMax() const { return _max; }
    uint32_t getDepth() const { return _depth; }
    uint32_t getIndex() const { return _index; }
    void setPlace(uint32_t depth, uint32_t index) {
        _depth = depth;
        _index = index;
    }
    OctreeNode *getParent() const { return _parent; }
    Octree *getOwner() const { return _owner; }
    const std::vector<Model *> &getModels() const { return _models; }
    // The models of this node and every node below it.
    uint32_t getSubtreeModelCount() const { return _subtreeModels; }

private:
    // The frustum test of the node's box over the planes still in mask (bit i = plane i): false
    // when the box lies wholly outside one of them; planes the box lies wholly inside leave the
    // mask, since every box below lies inside them too.
    bool boxMeetsPlanes(const geometry::Frustum &frustum, uint32_t &mask) const;
    void collect(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow, uint32_t mask,
                 std::vector<Model *> &results) const;
    // Deletes empty, childless nodes from this one upwards; the root stays.
    void prune();
    // Adds delta to the subtree counts of this node and its ancestors.
    void countModels(int32_t delta);
    // Where a query goes on from this node: the first node down its chain of single children
    // without models that holds models or branches (this node itself, most often).
    const OctreeNode *walkTarget() const;
    // Brings the parents' walk targets up to date after this node's models or children changed.
    void refreshWalkTargets();

    // What a query reads comes first: the box test's centre and half size, the models, then
    // the children.
    Vec3 _center;
    Vec3 _half;
    std::vector<Model *> _models;
    uint32_t _childSlots{0}; // bit i: child i exists, so a leaf's child pointers are never read
    // Child i's walk target: a query skips the empty single-child links, whose boxes hold the
    // target's box, without reading them.
    std::array<const OctreeNode *, 8> _walkTargets{};
    std::array<std::unique_ptr<OctreeNode>, 8> _children;
    Octree *_owner{nullptr};
    OctreeNode *_parent{nullptr};
    Vec3 _min;
    Vec3 _max;
    uint32_t _depth{0};
    uint32_t _index{0};
    uint32_t _subtreeModels{0};
};

// The spatial index of a scene's models by their world boxes: each model sits in the deepest
// node that wholly contains its box. Queries over more than PARALLEL_THRESHOLD models may hand
// the root's children to the engine's thread pool: only those holding at least TASK_MIN_MODELS
// models, since waking a worker costs more than walking a smaller subtree (measured: on a busy
// machine, subtrees of about 6,000 models took longer handed out than walked); the caller walks
// the rest itself and takes back every task no worker has started. Main thread only, except that the
// query's tasks read nodes and models while the caller waits.
class Octree {
public:
    static constexpr uint32_t PARALLEL_THRESHOLD = 1024;
    static constexpr uint32_t TASK_MIN_MODELS = 8192;
    // The root box reaches this much further below the minimum corner.
    static constexpr float ROOT_EXPANSION = 10.0F;
    // Depths beyond this only split float boxes into nothing; deeper settings are cut to it.
    static constexpr uint32_t MAX_DEPTH_LIMIT = 32;

    Octree();
    ~Octree();
    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;
    Octree(const Octree &) = delete;
    Octree &operator=(const Octree &) = delete;

    void initialize(const OctreeInfo &info);
    void setEnabled(bool value) { _enabled = value; }
    bool isEnabled() const { return _enabled; }
    // Expires when the octree goes, so holders that do not own it can tell.
    std::weak_ptr<const void> getLifeToken() const { return _lifeToken; }
    void setMinPos(const Vec3 &value) { _minPos = value; }
    const Vec3 &getMinPos() const { return _minPos; }
    void setMaxPos(const Vec3 &value) { _maxPos = value; }
    const Vec3 &getMaxPos() const { return _maxPos; }
    // 0 counts as 1; above MAX_DEPTH_LIMIT counts as the limit.
    void setMaxDepth(uint32_t depth);
    uint32_t getMaxDepth() const { return _maxDepth; }
    uint32_t getModelCount() const { return _modelCount; }
    OctreeNode *getRoot() const { return _root.get(); }

    void resize(const Vec3 &minPos, const Vec3 &maxPos, uint32_t depth);
    void insert(Model *model);
    void update(Model *model) { insert(model); }
    void remove(Model *model);
    bool isInside(const Model *model) const;
    bool isOutside(const Model *model) const;

    // Appends the enabled models the camera's visibility mask admits whose world box meets the
    // frustum: the root's models first, then child 0's subtree to child 7's.
    void queryVisibility(const Camera *camera, const geometry::Frustum &frustum, bool isShadow,
                         std::vector<Model *> &results) const;

private:
    void setRootBox(const Vec3 &minPos, const Vec3 &maxPos);

    std::unique_ptr<OctreeNode> _root;
    std::shared_ptr<const void> _lifeToken{std::make_shared<char>(0)};
    uint32_t _maxDepth{DEFAULT_OCTREE_DEPTH};
    uint32_t _modelCount{0};
    bool _enabled{false};
    Vec3 _minPos;
    Vec3 _maxPos;
};

} // namespace ox::scene
