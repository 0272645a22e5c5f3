#include "layers/dragonbones/BaseObject.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/Log.h"

namespace dragonBones {
namespace {

// The runtime lives on the engine thread only, so the pool state needs no lock.
struct PoolState {
    uint32_t nextHashCode{0};
    uint32_t defaultMaxCount{3000};
    bool limitEnabled{true};
    std::unordered_map<std::size_t, uint32_t> maxCounts;
    std::unordered_map<std::size_t, std::vector<BaseObject *>> pools;
    std::unordered_set<BaseObject *> live;
    BaseObject::RecycleOrDestroyCallback callback;
};

PoolState &state() {
    static PoolState *s = new PoolState(); // outlives static destructors that may still free objects
    return *s;
}

uint32_t maxCountOf(std::size_t classTypeIndex) {
    const auto &s = state();
    const auto it = s.maxCounts.find(classTypeIndex);
    return it != s.maxCounts.end() ? it->second : s.defaultMaxCount;
}

void notify(BaseObject *object, int kind) {
    if (state().callback) {
        state().callback(object, kind);
    }
}

// Deletes pooled objects beyond keep; the destructor's bookkeeping expects them out of the pool.
void trimPool(std::vector<BaseObject *> &pool, std::size_t keep) {
    while (pool.size() > keep) {
        BaseObject *object = pool.back();
        pool.pop_back();
        notify(object, BaseObject::Destroyed);
        delete object;
    }
}

// The callback may return objects of a class not pooled yet, adding a pool while we trim: walk a
// copy of the class list (references into the map stay valid when it grows).
void trimEveryPool(std::size_t keep) {
    std::vector<std::size_t> classes;
    for (const auto &entry : state().pools) {
        classes.push_back(entry.first);
    }
    for (const std::size_t index : classes) {
        trimPool(state().pools[index], keep);
    }
}

} // namespace

BaseObject::BaseObject() : hashCode(state().nextHashCode++) { state().live.insert(this); }

BaseObject::~BaseObject() { state().live.erase(this); }

void BaseObject::returnToPool() {
    OX_WARN_FAIL_IF(_inPool, , "dragonBones: object %u is already in its pool", hashCode);
    _onClear();
    const std::size_t index = getClassTypeIndex();
    auto &pool = state().pools[index];
    if (state().limitEnabled && pool.size() >= maxCountOf(index)) {
        notify(this, Destroyed);
        delete this;
        return;
    }
    _inPool = true;
    pool.push_back(this);
    notify(this, Recycled);
}

BaseObject *BaseObject::takeFromPool(std::size_t classTypeIndex) {
    const auto it = state().pools.find(classTypeIndex);
    if (it == state().pools.end() || it->second.empty()) {
        return nullptr;
    }
    BaseObject *object = it->second.back();
    it->second.pop_back();
    object->_inPool = false;
    return object;
}

void BaseObject::setMaxCount(std::size_t classTypeIndex, uint32_t maxCount) {
    auto &s = state();
    if (classTypeIndex != 0) {
        s.maxCounts[classTypeIndex] = maxCount;
        trimPool(s.pools[classTypeIndex], maxCount);
        return;
    }
    s.defaultMaxCount = maxCount;
    for (auto &entry : s.maxCounts) {
        entry.second = maxCount;
    }
    trimEveryPool(maxCount);
}

void BaseObject::clearPool(std::size_t classTypeIndex) {
    auto &s = state();
    if (classTypeIndex != 0) {
        const auto it = s.pools.find(classTypeIndex);
        if (it != s.pools.end()) {
            trimPool(it->second, 0);
        }
        return;
    }
    trimEveryPool(0);
}

std::vector<BaseObject *> BaseObject::getAllObjects() {
    return {state().live.begin(), state().live.end()};
}

bool BaseObject::isLive(const BaseObject *object) {
    return object != nullptr && state().live.count(const_cast<BaseObject *>(object)) != 0;
}

void BaseObject::setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback) {
    state().callback = std::move(callback);
}

void BaseObject::setPoolLimitEnabled(bool enabled) { state().limitEnabled = enabled; }

bool linkTo(ExportHolds &holds, const SharedRecord *own, SharedRecord *owner, const char *what) {
    OX_WARN_FAIL_IF(owner == nullptr, false, "dragonBones: %s refused: no live export holds the record it names", what);
    if (owner != own) {
        holds.hold(owner);
    }
    return true;
}

} // namespace dragonBones
