#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "base/ProcessLifetime.h"
#include "platform/EngineEvents.h"
#include "script/jswrapper/v8/Object.h"

namespace ox::middleware {

// Script typed arrays kept for reuse, by type and by size in steps of 1 KiB, so the middleware's
// buffers grow and shrink without feeding the script collector. Pooled arrays are rooted and
// hold one reference each; the pool empties when the engine closes.
class TypedArrayPool {
public:
    using Type = se::Object::TypedArrayType;
    using ObjPool = std::vector<se::Object *>;
    static constexpr size_t STEP_BYTES = 1024;
    static constexpr size_t MAX_POOL_SIZE = 50;

    static TypedArrayPool *getInstance();
    ~TypedArrayPool();

    // An array of the type holding size bytes rounded up to the step: a pooled one, else a new
    // rooted one (null when script cannot make it). The caller owns its reference.
    se::Object *pop(Type type, size_t size);
    // Gives an array (and its reference) back to the list of (type, size).
    void push(Type type, size_t size, se::Object *array);
    ObjPool &getObjPool(Type type, size_t size);
    void clearPool();

private:
    friend class ProcessLifetime<TypedArrayPool>;
    TypedArrayPool();
    // Pooled arrays cannot outlive the script engine: the pool empties before it cleans up.
    void hookEngineCleanup();

    std::map<Type, std::map<size_t, std::unique_ptr<ObjPool>>> _pool;
    event::Listener<events::Close> _closeListener;
    bool _cleanupHooked{false};
};

// Lets go of a rooted array: unrooted and its reference dropped.
void releaseRootedArray(se::Object *array);
// A new rooted typed array of the type and byte size, zero-filled; null when script cannot make it.
se::Object *newRootedArray(se::Object::TypedArrayType type, size_t size);

} // namespace ox::middleware
