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

class UsedObjects;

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
    // How many destroys have been made to wait so far: while it stays the same, no object that
    // was not waiting to be destroyed has begun to (what keeps commands need not look again).
    static uint64_t deferredDestroyCount() { return deferrals.load(std::memory_order_acquire); }

    // Commands recorded but not yet run on the device that name this object (UsedObjects): while
    // any do, destroy() waits, and the last of them to end runs it (endCommandUse answers true).
    // Counted on the one thread that records and releases them.
    void beginCommandUse() { ++_commandUses; }
    bool endCommandUse() { return --_commandUses == 0 && _namedUses == 0 && std::exchange(_destroyDeferred, false); }
    bool isDestroyDeferred() const { return _destroyDeferred; }
    // Live objects naming this one from their creation info (HeldReferences): destroy() waits for
    // them just as for commands. Counted on the thread the namers are made and destroyed on.
    void beginNamedUse() { ++_namedUses; }
    // Whether live objects name the object from their creation info now.
    bool isNamed() const { return _namedUses != 0; }
    bool endNamedUse() { return --_namedUses == 0 && _commandUses == 0 && std::exchange(_destroyDeferred, false); }

    // Whether script made the object (through the device's create calls): only such objects may be
    // destroyed from script. What the engine made and hands to script (a pass's layout, a cached
    // shader variant, a window's framebuffer) stays the engine's to end.
    bool isMadeForScript() const { return _madeForScript; }
    void markMadeForScript() { _madeForScript = true; }

protected:
    // Backend classes number their objects with a counter of their own, starting after 65536.
    template <typename BackendClass>
    static uint32_t generateTypedID() {
        static uint32_t counter = FIRST_ID_BASE;
        return ++counter;
    }
    void setTypedID(uint32_t id) { _typedID = id; }
    // For destroy(): true when commands or live objects still name the object, whose destroy then
    // waits for them.
    bool deferDestroy() {
        if (_commandUses == 0 && _namedUses == 0) return false;
        _destroyDeferred = true;
        deferrals.fetch_add(1, std::memory_order_release);
        return true;
    }
    // For initialize(): an object initialised again while its destroy waits takes its new state at
    // once, as one initialised twice does; the waiting destroy is dropped.
    void cancelDeferredDestroy() { _destroyDeferred = false; }

    static constexpr uint32_t FIRST_ID_BASE = 65536;
    static std::atomic<uint64_t> endings;
    static std::atomic<uint64_t> deferrals;

    ObjectType _objectType{ObjectType::UNKNOWN};
    uint32_t _objectID{0};
    uint32_t _typedID{0};

private:
    friend class UsedObjects;

    // The hold record (UsedObjects) that took this object's command use last: a record takes
    // each object once, however many of its commands name it.
    uint64_t _heldBy{0};
    uint32_t _commandUses{0};
    uint32_t _namedUses{0};
    bool _destroyDeferred{false};
    bool _madeForScript{false};
};

// What an object names from its creation info (a pipeline state its shader, layout and pass, a
// framebuffer its pass and textures, a view what it views, ...): each named object is held by one
// reference and one naming use until the namer lets go (re-initialised, destroyed or deleted), so
// that script dropping it meanwhile cannot free it and destroying it waits for the namer, the last
// to let go running the destroy. Every class that names objects holds them here, so the rule is
// the same for every backend and for the agents in front of them.
class HeldReferences {
public:
    HeldReferences() = default;
    HeldReferences(HeldReferences &&other) noexcept : _named(std::move(other._named)) { other._named.clear(); }
    // The new names are taken before the old ones go: the info may name what only they hold.
    HeldReferences &operator=(HeldReferences &&other) noexcept {
        if (this != &other) {
            std::vector<Named> old = std::exchange(_named, std::move(other._named));
            other._named.clear();
            letGo(old);
        }
        return *this;
    }
    HeldReferences(const HeldReferences &) = delete;
    HeldReferences &operator=(const HeldReferences &) = delete;
    ~HeldReferences() { clear(); }

    // T is the object's gfx class (Shader, Texture, ...): the one whose destroy() waits. Null is
    // skipped.
    template <typename T> void hold(T *object) {
        if (!object) return;
        object->beginNamedUse();
        retain(object);
        _named.push_back({object, &endUse<T>});
    }
    template <typename List> void holdAll(const List &objects) {
        for (auto *object : objects) hold(object);
    }
    void clear() {
        std::vector<Named> old = std::exchange(_named, {});
        letGo(old);
    }

private:
    struct Named {
        GFXObject *object;
        void (*end)(GFXObject *object);
    };
    template <typename T> static void endUse(GFXObject *object) {
        auto *typed = static_cast<T *>(object);
        if (typed->endNamedUse()) typed->destroy();
        gfx::release(typed);
    }
    static void letGo(std::vector<Named> &named) {
        for (const Named &entry : named) entry.end(entry.object);
    }

    std::vector<Named> _named;
};

} // namespace ox::gfx
