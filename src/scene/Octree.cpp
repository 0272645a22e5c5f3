#include "scene/Octree.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "base/Log.h"
#include "base/threading/ThreadPool.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "scene/Camera.h"
#include "scene/Model.h"

namespace ox::scene {

namespace {

constexpr uint32_t ALL_PLANES = 0x3F;
constexpr Vec3 EXPANSION{Octree::ROOT_EXPANSION, Octree::ROOT_EXPANSION, Octree::ROOT_EXPANSION};

void modelBox(const Model *model, Vec3 *minOut, Vec3 *maxOut) {
    const geometry::AABB *box = model->getWorldBounds();
    *minOut = box->center - box->halfExtents;
    *maxOut = box->center + box->halfExtents;
}

// [aMin, aMax] within [bMin, bMax] on every axis, bounds included.
bool within(const Vec3 &aMin, const Vec3 &aMax, const Vec3 &bMin, const Vec3 &bMax) {
    return aMin.x >= bMin.x && aMin.y >= bMin.y && aMin.z >= bMin.z && aMax.x <= bMax.x && aMax.y <= bMax.y &&
           aMax.z <= bMax.z;
}

// Whether the box (centre, half extents) is outside none of the planes named in `mask`; clears
// from `mask` the planes it lies wholly inside, which its contents need not be tested against.
bool boxMeetsMaskedPlanes(const Vec3 &center, const Vec3 &half, const geometry::Frustum &frustum, uint32_t &mask) {
    for (uint32_t i = 0; i < 6; ++i) {
        if ((mask & (1U << i)) == 0) continue;
        const geometry::Plane &plane = frustum.plane(static_cast<int>(i));
        const Vec3 &n = plane.n;
        const float dot = n.dot(center);
        const float r = half.x * std::fabs(n.x) + half.y * std::fabs(n.y) + half.z * std::fabs(n.z);
        if (dot + r < plane.d) return false;
        if (dot - r > plane.d) mask &= ~(1U << i);
    }
    return true;
}

// The lines of a model a query reads: its visibility flags, node, box pointer and enabled flag.
void prefetchModel(const Model *model) {
    __builtin_prefetch(&model->visFlags);
    __builtin_prefetch(&model->node);
    __builtin_prefetch(&model->enabled);
}

void warnOutside() {
    OX_LOGW("Octree insert: model is outside of the scene bounding box, please modify DEFAULT_WORLD_MIN_POS and "
            "DEFAULT_WORLD_MAX_POS.");
}

// A child's query, claimed once: by a pool worker when it gets there first, else by the caller,
// which then runs it itself (a pool that is stopped, busy or dropped the task never blocks it).
struct ChildQuery {
    enum State : int { PENDING, RUNNING, DONE, TAKEN_BY_CALLER };
    std::atomic<int> state{PENDING};
    std::vector<Model *> results;
};

} // namespace

// ---- OctreeInfo ----

void OctreeInfo::activate(services::PipelineSceneData &data, Scene * /*scene*/) {
    Octree *octree = data.getOctree();
    OX_WARN_FAIL_IF(!octree, , "OctreeInfo: the pipeline scene data has no octree to bind");
    activate(octree);
}

void OctreeInfo::activate(Octree *octree) {
    _resource = octree;
    if (octree) octree->initialize(*this);
}

void OctreeInfo::setEnabled(bool value) {
    if (value == enabled) return;
    enabled = value;
    if (_resource && _resource->isEnabled() != value) _resource->setEnabled(value);
}

void OctreeInfo::setMinPos(const Vec3 &value) {
    minPos = value;
    if (_resource) _resource->setMinPos(value);
}

void OctreeInfo::setMaxPos(const Vec3 &value) {
    maxPos = value;
    if (_resource) _resource->setMaxPos(value);
}

void OctreeInfo::setDepth(uint32_t value) {
    depth = value;
    if (_resource) _resource->setMaxDepth(value);
}

// ---- OctreeNode ----

OctreeNode::OctreeNode(Octree *owner, OctreeNode *parent) : _owner(owner), _parent(parent) {}

OctreeNode::~OctreeNode() = default;

bool OctreeNode::hasChildren() const {
    return _childSlots != 0;
}

void OctreeNode::getChildBox(uint32_t index, Vec3 *minOut, Vec3 *maxOut) const {
    const Vec3 c = (_min + _max) * 0.5F;
    *minOut = _min;
    *maxOut = _max;
    (index & 1U ? minOut->x : maxOut->x) = c.x;
    (index & 2U ? minOut->y : maxOut->y) = c.y;
    (index & 4U ? minOut->z : maxOut->z) = c.z;
}

OctreeNode *OctreeNode::getOrCreateChild(uint32_t index) {
    auto &child = _children[index & 7U];
    if (!child) {
        _childSlots |= 1U << (index & 7U);
        _walkTargets[index & 7U] = nullptr; // set by the refresh below
        child = std::make_unique<OctreeNode>(_owner, this);
        Vec3 cMin;
        Vec3 cMax;
        getChildBox(index & 7U, &cMin, &cMax);
        child->setBox(cMin, cMax);
        child->setPlace(_depth + 1, index & 7U);
        child->refreshWalkTargets();
    }
    return child.get();
}

void OctreeNode::deleteChild(uint32_t index) {
    _childSlots &= ~(1U << (index & 7U));
    _walkTargets[index & 7U] = nullptr;
    _children[index & 7U].reset();
    refreshWalkTargets();
}

const OctreeNode *OctreeNode::walkTarget() const {
    if (!_models.empty() || std::popcount(_childSlots) != 1) return this;
    return _walkTargets[std::countr_zero(_childSlots)];
}

void OctreeNode::refreshWalkTargets() {
    // A parent's target changes only when its child's did: the walk up stops at the first that
    // stays.
    for (OctreeNode *node = this; node->_parent; node = node->_parent) {
        const OctreeNode *&slot = node->_parent->_walkTargets[node->_index];
        const OctreeNode *target = node->walkTarget();
        if (slot == target) return;
        slot = target;
    }
}

void OctreeNode::insert(Model *model) {
    Vec3 mMin;
    Vec3 mMax;
    modelBox(model, &mMin, &mMax);
    const Vec3 mCenter = (mMin + mMax) * 0.5F;
    // Walks down instead of recursing: the depth limit bounds the walk.
    OctreeNode *node = this;
    while (node->_depth + 1 < _owner->getMaxDepth()) {
        const Vec3 c = (node->_min + node->_max) * 0.5F;
        const uint32_t slot = (mCenter.x >= c.x ? 1U : 0U) | (mCenter.y >= c.y ? 2U : 0U) | (mCenter.z >= c.z ? 4U : 0U);
        Vec3 cMin;
        Vec3 cMax;
        node->getChildBox(slot, &cMin, &cMax);
        if (!within(mMin, mMax, cMin, cMax)) break;
        node = node->getOrCreateChild(slot);
    }
    node->add(model);
}

void OctreeNode::add(Model *model) {
    if (model->octreeNode == this) return;
    _models.push_back(model);
    countModels(1);
    refreshWalkTargets();
    OctreeNode *previous = model->octreeNode;
    model->octreeNode = this;
    if (previous) previous->remove(model);
}

void OctreeNode::remove(Model *model) {
    const auto it = std::find(_models.begin(), _models.end(), model);
    if (it != _models.end()) {
        _models.erase(it);
        countModels(-1);
        refreshWalkTargets();
    }
    if (!_models.empty()) return;
    prune();
}

void OctreeNode::onRemoved() {
    if (_models.empty()) prune();
}

void OctreeNode::prune() {
    OctreeNode *node = this;
    while (!node->hasChildren() && node->_parent) {
        OctreeNode *parent = node->_parent;
        parent->deleteChild(node->_index); // node is gone from here on
        if (!parent->_models.empty()) return;
        node = parent;
    }
}

void OctreeNode::countModels(int32_t delta) {
    for (OctreeNode *node = this; node; node = node->_parent) {
        node->_subtreeModels = static_cast<uint32_t>(static_cast<int64_t>(node->_subtreeModels) + delta);
    }
}

void OctreeNode::gatherModels(std::vector<Model *> &out) const {
    out.insert(out.end(), _models.begin(), _models.end());
    for (const auto &child : _children) {
        if (child) child->gatherModels(out);
    }
}

bool OctreeNode::boxMeetsPlanes(const geometry::Frustum &frustum, uint32_t &mask) const {
    return boxMeetsMaskedPlanes(_center, _half, frustum, mask);
}

void OctreeNode::doQueryVisibility(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow, uint32_t mask,
                                   std::vector<Model *> &results) const {
    // Models lie wherever they were allocated: each one and its box are asked for a few models
    // ahead of their test.
    const size_t count = _models.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 2 < count) {
            if (const geometry::AABB *ahead = _models[i + 2]->getWorldBounds()) __builtin_prefetch(&ahead->center);
            if (i + 4 < count) prefetchModel(_models[i + 4]);
        }
        Model *model = _models[i];
        if (!model->enabled) continue;
        const Node *owner = model->node;
        const bool layerPasses = owner && (owner->getLayer() & ~visibility) == 0;
        if (!layerPasses && (model->visFlags & visibility) == 0) continue;
        const geometry::AABB *bounds = model->getWorldBounds();
        if (!bounds || (isShadow && !model->castShadow)) continue;
        if (!modelMeetsPlanes(*bounds, frustum, mask)) continue;
        results.push_back(model);
    }
}

// A box inside this node is inside every plane the node is wholly inside: only the others need
// testing. A box that left the node since it was placed gets the whole test.
bool OctreeNode::modelMeetsPlanes(const geometry::AABB &bounds, const geometry::Frustum &frustum, uint32_t mask) const {
    if (mask == ALL_PLANES || !within(bounds.center - bounds.halfExtents, bounds.center + bounds.halfExtents, _min, _max)) {
        return bounds.aabbFrustum(frustum);
    }
    return boxMeetsMaskedPlanes(bounds.center, bounds.halfExtents, frustum, mask);
}

void OctreeNode::queryVisibilitySequentially(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow,
                                             std::vector<Model *> &results) const {
    collect(visibility, frustum, isShadow, ALL_PLANES, results);
}

void OctreeNode::collect(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow, uint32_t mask,
                         std::vector<Model *> &results) const {
    if (!boxMeetsPlanes(frustum, mask)) return;
    // The walk waits on memory more than on the tests: the children's boxes and the first models
    // are asked for before this node's models are tested.
    for (uint32_t slots = _childSlots; slots != 0; slots &= slots - 1) {
        __builtin_prefetch(&_walkTargets[std::countr_zero(slots)]->_center);
    }
    for (size_t i = 0; i < _models.size() && i < 4; ++i) prefetchModel(_models[i]);
    doQueryVisibility(visibility, frustum, isShadow, mask, results);
    // By now the children have arrived: their model lists are asked for before the first subtree.
    for (uint32_t slots = _childSlots; slots != 0; slots &= slots - 1) {
        const auto &models = _walkTargets[std::countr_zero(slots)]->_models;
        if (!models.empty()) __builtin_prefetch(models.data());
    }
    for (uint32_t slots = _childSlots; slots != 0; slots &= slots - 1) {
        _walkTargets[std::countr_zero(slots)]->collect(visibility, frustum, isShadow, mask, results);
    }
}

void OctreeNode::queryVisibilityParallelly(uint32_t visibility, const geometry::Frustum &frustum, bool isShadow,
                                           std::vector<Model *> &results) const {
    uint32_t mask = ALL_PLANES;
    if (!boxMeetsPlanes(frustum, mask)) return;
    LegacyThreadPool *pool = LegacyThreadPool::getDefaultThreadPool();
    // Only subtrees worth a worker's wake-up become tasks; without one the walk is sequential.
    std::array<std::shared_ptr<ChildQuery>, 8> queries;
    bool anyTask = false;
    for (size_t i = 0; i < _children.size() && pool; ++i) {
        const OctreeNode *child = _children[i].get();
        uint32_t childMask = mask;
        if (!child || child->_subtreeModels < Octree::TASK_MIN_MODELS || !child->boxMeetsPlanes(frustum, childMask)) {
            continue;
        }
        queries[i] = std::make_shared<ChildQuery>();
        anyTask = true;
        // The task holds its record: it may run after the caller took the work and returned.
        pool->pushTask([query = queries[i], child, visibility, &frustum, isShadow, mask](int /*threadId*/) {
            int expected = ChildQuery::PENDING;
            if (!query->state.compare_exchange_strong(expected, ChildQuery::RUNNING)) return;
            child->collect(visibility, frustum, isShadow, mask, query->results);
            query->state.store(ChildQuery::DONE);
            query->state.notify_all();
        });
    }
    doQueryVisibility(visibility, frustum, isShadow, mask, results);
    if (!anyTask) {
        for (uint32_t slots = _childSlots; slots != 0; slots &= slots - 1) {
            _walkTargets[std::countr_zero(slots)]->collect(visibility, frustum, isShadow, mask, results);
        }
        return;
    }
    // The caller walks the small subtrees, then the tasks no worker has taken yet from the last
    // one (the workers start from the first), then waits for the rest; the lists join in slot
    // order.
    std::array<std::vector<Model *>, 8> walked;
    for (size_t i = 0; i < _children.size(); ++i) {
        if (_children[i] && !queries[i]) _walkTargets[i]->collect(visibility, frustum, isShadow, mask, walked[i]);
    }
    for (size_t i = queries.size(); i-- > 0;) {
        ChildQuery *query = queries[i].get();
        int expected = ChildQuery::PENDING;
        if (query && query->state.compare_exchange_strong(expected, ChildQuery::TAKEN_BY_CALLER)) {
            _children[i]->collect(visibility, frustum, isShadow, mask, query->results);
        }
    }
    for (size_t i = 0; i < queries.size(); ++i) {
        ChildQuery *query = queries[i].get();
        if (!query) {
            results.insert(results.end(), walked[i].begin(), walked[i].end());
            continue;
        }
        for (int s = query->state.load(); s == ChildQuery::RUNNING; s = query->state.load()) query->state.wait(s);
        results.insert(results.end(), query->results.begin(), query->results.end());
    }
}

// ---- Octree ----

Octree::Octree() : _root(std::make_unique<OctreeNode>(this, nullptr)) {}

Octree::~Octree() {
    // Models outlive the tree: none may keep pointing into it.
    std::vector<Model *> models;
    _root->gatherModels(models);
    for (Model *model : models) model->octreeNode = nullptr;
}

void Octree::setMaxDepth(uint32_t depth) {
    if (depth > MAX_DEPTH_LIMIT) {
        OX_LOGW("Octree: depth %u cut to %u", depth, MAX_DEPTH_LIMIT);
        depth = MAX_DEPTH_LIMIT;
    }
    // Stored as given: a depth of 0 keeps every model in the root, as 1 does.
    _maxDepth = depth;
}

void Octree::setRootBox(const Vec3 &minPos, const Vec3 &maxPos) {
    _root->setBox(minPos - EXPANSION, maxPos);
    _root->setPlace(0, 0);
}

void Octree::initialize(const OctreeInfo &info) {
    _minPos = info.minPos;
    _maxPos = info.maxPos;
    setMaxDepth(std::max(info.depth, 1U));
    _enabled = info.enabled;
    setRootBox(_minPos, _maxPos);
}

void Octree::resize(const Vec3 &minPos, const Vec3 &maxPos, uint32_t depth) {
    depth = std::max(depth, 1U);
    if (_root->getMin() == minPos - EXPANSION && _root->getMax() == maxPos && depth == _maxDepth) return;
    std::vector<Model *> models;
    _root->gatherModels(models);
    _root = std::make_unique<OctreeNode>(this, nullptr);
    setRootBox(minPos, maxPos);
    setMaxDepth(depth);
    _modelCount = 0;
    for (Model *model : models) {
        model->octreeNode = nullptr;
        if (!model->getWorldBounds()) continue;
        if (isOutside(model)) {
            warnOutside();
            continue;
        }
        ++_modelCount;
        _root->insert(model);
    }
}

void Octree::insert(Model *model) {
    if (!model || !model->getWorldBounds()) return;
    if (isOutside(model)) {
        warnOutside();
        return;
    }
    if (!model->octreeNode) ++_modelCount;
    _root->insert(model);
}

void Octree::remove(Model *model) {
    if (!model || !model->octreeNode) return;
    model->octreeNode->remove(model);
    model->octreeNode = nullptr;
    --_modelCount;
}

bool Octree::isOutside(const Model *model) const {
    Vec3 mMin;
    Vec3 mMax;
    modelBox(model, &mMin, &mMax);
    const Vec3 &rMin = _root->getMin();
    const Vec3 &rMax = _root->getMax();
    return rMin.x > mMax.x || rMin.y > mMax.y || rMin.z > mMax.z || mMin.x > rMax.x || mMin.y > rMax.y ||
           mMin.z > rMax.z;
}

bool Octree::isInside(const Model *model) const {
    Vec3 mMin;
    Vec3 mMax;
    modelBox(model, &mMin, &mMax);
    return within(mMin, mMax, _root->getMin(), _root->getMax());
}

void Octree::queryVisibility(const Camera *camera, const geometry::Frustum &frustum, bool isShadow,
                             std::vector<Model *> &results) const {
    const uint32_t visibility = camera ? camera->visibility : 0;
    if (_modelCount <= PARALLEL_THRESHOLD) {
        _root->queryVisibilitySequentially(visibility, frustum, isShadow, results);
    } else {
        _root->queryVisibilityParallelly(visibility, frustum, isShadow, results);
    }
}

} // namespace ox::scene
