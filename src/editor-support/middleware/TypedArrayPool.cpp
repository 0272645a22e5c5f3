#include "editor-support/middleware/TypedArrayPool.h"

#include <algorithm>

#include "base/ProcessLifetime.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::middleware {

se::Object *newRootedArray(se::Object::TypedArrayType type, size_t size) {
    se::Object *array = se::Object::createTypedArray(type, nullptr, size);
    if (array) array->root();
    return array;
}

void releaseRootedArray(se::Object *array) {
    if (!array) return;
    array->unroot();
    array->decRef();
}

TypedArrayPool *TypedArrayPool::getInstance() {
    static ProcessLifetime<TypedArrayPool> instance;
    return &*instance;
}

TypedArrayPool::TypedArrayPool() {
    _closeListener.bind([this]() { clearPool(); });
}

TypedArrayPool::~TypedArrayPool() {
    auto *engine = se::ScriptEngine::getInstance();
    if (engine && engine->isValid()) clearPool();
}

void TypedArrayPool::hookEngineCleanup() {
    if (_cleanupHooked) return;
    auto *engine = se::ScriptEngine::getInstance();
    if (!engine) return;
    _cleanupHooked = true;
    engine->addBeforeCleanupHook([this]() {
        _cleanupHooked = false;
        clearPool();
    });
}

TypedArrayPool::ObjPool &TypedArrayPool::getObjPool(Type type, size_t size) {
    auto &slot = _pool[type][size];
    if (!slot) slot = std::make_unique<ObjPool>();
    return *slot;
}

se::Object *TypedArrayPool::pop(Type type, size_t size) {
    const size_t rounded = (size + STEP_BYTES - 1) / STEP_BYTES * STEP_BYTES;
    if (rounded < size) return nullptr;
    ObjPool &list = getObjPool(type, rounded);
    if (list.empty()) return newRootedArray(type, rounded);
    se::Object *array = list.back();
    list.pop_back();
    return array;
}

void TypedArrayPool::push(Type type, size_t size, se::Object *array) {
    if (!array) return;
    ObjPool &list = getObjPool(type, size);
    if (std::find(list.begin(), list.end(), array) != list.end()) return;
    if (list.size() < MAX_POOL_SIZE) {
        hookEngineCleanup();
        list.push_back(array);
        return;
    }
    releaseRootedArray(array);
}

void TypedArrayPool::clearPool() {
    for (auto &byType : _pool) {
        for (auto &bySize : byType.second) {
            if (!bySize.second) continue;
            for (se::Object *array : *bySize.second) releaseRootedArray(array);
        }
    }
    _pool.clear();
}

} // namespace ox::middleware
