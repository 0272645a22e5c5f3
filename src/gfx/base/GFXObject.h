#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gfx/base/GFXDef.h"

namespace ox::gfx {

// Takes or drops one reference on a shared gfx object; null does nothing. Dropping is out of line:
// inlined at a call site, GCC 12 speculates that the object is a bare RefCounted and warns about
// freeing a base-class pointer (-Wfree-nonheap-object).
void retain(RefCounted *object);
void release(RefCounted *object);

// The references an object holds on the counted objects it names, so that they live as long as
// it names them (script may drop its own at any moment).
class HeldReferences {
public:
    void hold(RefCounted *object) {
        if (object) _objects.emplace_back(object);
    }
    template <typename List>
    void holdAll(const List &objects) {
        for (auto *object : objects) hold(object);
    }
    void clear() { _objects.clear(); }

private:
    std::vector<IntrusivePtr<RefCounted>> _objects;
};

// Base of every gfx object except the device: its kind and its identities.
class GFXObject {
public:
    explicit GFXObject(ObjectType type);
    virtual ~GFXObject();

    GFXObject(const GFXObject &) = delete;
    GFXObject &operator=(const GFXObject &) = delete;

    ObjectType getObjectType() const { return _objectType; }
    uint32_t getObjectID() const { return _objectID; }
    uint32_t getTypedID() const { return _typedID; }

    // The object's id, 0 for null.
    static uint32_t getObjectID(const GFXObject *object) { return object ? object->_objectID : 0; }

    // Whether `object` is a gfx object that exists now, of `type` (any type for UNKNOWN). Reads
    // nothing at the address, so it answers for pointers to objects already deleted.
    static bool isLive(const GFXObject *object, ObjectType type);
    // The same for the object that had `id`: a newer object at the address of a deleted one is
    // not taken for it.
    static bool isLive(const GFXObject *object, ObjectType type, uint32_t id);
    // How many gfx objects have ended so far: while it stays the same, every object that existed
    // still does (a cheap test before the look-ups above).
    static uint64_t endedCount() { return endings.load(std::memory_order_acquire); }

    // Commands recorded but not yet run on the device that name this object (UsedObjects): while
    // any do, destroy() waits, and the last of them to end runs it (endCommandUse answers true).
    // Counted on the one thread that records and releases them.
    void beginCommandUse() { ++_commandUses; }
    bool endCommandUse() { return --_commandUses == 0 && std::exchange(_destroyDeferred, false); }
    bool isDestroyDeferred() const { return _destroyDeferred; }

protected:
    // Backend classes number their objects with a counter of their own, starting after 65536.
    template <typename BackendClass>
    static uint32_t generateTypedID() {
        static uint32_t counter = FIRST_ID_BASE;
        return ++counter;
    }
    void setTypedID(uint32_t id) { _typedID = id; }
    // For destroy(): true when commands still name the object, whose destroy then waits for them.
    bool deferDestroy() {
        if (_commandUses == 0) return false;
        _destroyDeferred = true;
        return true;
    }
    // For initialize(): an object initialised again while its destroy waits takes its new state at
    // once, as one initialised twice does; the waiting destroy is dropped.
    void cancelDeferredDestroy() { _destroyDeferred = false; }

    static constexpr uint32_t FIRST_ID_BASE = 65536;
    static std::atomic<uint64_t> endings;

    ObjectType _objectType{ObjectType::UNKNOWN};
    uint32_t _objectID{0};
    uint32_t _typedID{0};

private:
    uint32_t _commandUses{0};
    bool _destroyDeferred{false};
};

} // namespace ox::gfx
