#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

namespace dragonBones {

// Every pooled runtime record derives from BaseObject. Returning one clears it and keeps it for the
// next borrow of its class, or deletes it when its class's pool is full; either way the
// recycle-or-destroy callback hears of it first, so script mappings of the address can go.
class BaseObject {
public:
    enum RecycleKind : int { Recycled = 0, Destroyed = 1 };
    using RecycleOrDestroyCallback = std::function<void(BaseObject *, int)>;

    const uint32_t hashCode;

    BaseObject(const BaseObject &) = delete;
    BaseObject &operator=(const BaseObject &) = delete;
    virtual ~BaseObject();

protected:
    // Releases what the object owns and resets its fields to their defaults. Declared before the
    // type query, in the virtual order the engine's subclasses are written against.
    virtual void _onClear() = 0;

public:
    virtual std::size_t getClassTypeIndex() const = 0;
    void returnToPool();
    bool isInPool() const { return _inPool; }

    template <class T>
    static T *borrowObject() {
        if (BaseObject *pooled = takeFromPool(T::getTypeIndex())) {
            return static_cast<T *>(pooled);
        }
        return new T();
    }
    // Index 0 sets the default maximum and the maximum of every pool.
    static void setMaxCount(std::size_t classTypeIndex, uint32_t maxCount);
    // Index 0 empties every pool. Pooled objects are deleted.
    static void clearPool(std::size_t classTypeIndex = 0);
    static std::vector<BaseObject *> getAllObjects();
    // Whether an object is alive (pooled ones are), without reading at its address.
    static bool isLive(const BaseObject *object);
    static void setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback);
    // With the limit off every returned object is pooled; teardown uses it so each one passes the
    // callback exactly once before clearPool deletes it.
    static void setPoolLimitEnabled(bool enabled);

protected:
    BaseObject();

private:
    static BaseObject *takeFromPool(std::size_t classTypeIndex);
    bool _inPool{false};
};

// A record armatures keep using after it leaves the factory (parsed data, atlases): each armature
// built from it counts as a user, and a factory removal returns it to its pool only once the
// last user is gone.
class SharedRecord : public BaseObject {
public:
    void _retain() { ++_users; }
    void _release() {
        if (_users > 0 && --_users == 0 && _returnWhenUnused) {
            returnToPool();
        }
    }
    // Returns the record to its pool now, or when its last user lets go.
    void returnWhenUnused() {
        if (_users == 0) {
            returnToPool();
        } else {
            _returnWhenUnused = true;
        }
    }
    unsigned users() const { return _users; }

protected:
    void _onClear() override {
        _users = 0;
        _returnWhenUnused = false;
    }

private:
    unsigned _users{0};
    bool _returnWhenUnused{false};
};

// The exports (parsed data, atlases) a record holds because it was made to name one of their
// records: each is held once, until the record is cleared.
class ExportHolds {
public:
    void hold(SharedRecord *record) {
        for (const SharedRecord *held : _held) {
            if (held == record) {
                return;
            }
        }
        record->_retain();
        _held.push_back(record);
    }
    void release() {
        std::vector<SharedRecord *> held;
        held.swap(_held);
        for (SharedRecord *record : held) {
            record->_release();
        }
    }

private:
    std::vector<SharedRecord *> _held;
};

// Lets a record of export `own` (null: of none) name a record of export `owner`: the record's holds
// keep `owner` while the record lives, unless it is `own`, so what it names stays alive as long as
// it is named. A record names only what a live export holds: false, with a log line naming `what`,
// when `owner` is null.
bool linkTo(ExportHolds &holds, const SharedRecord *own, SharedRecord *owner, const char *what);

} // namespace dragonBones

// The class type index is the hash of the class's type information, computed once.
#define DRAGONBONES_CLASS_TYPE(T)                                                   \
public:                                                                             \
    static std::size_t getTypeIndex() {                                             \
        static const std::size_t index = typeid(T).hash_code();                     \
        return index;                                                               \
    }                                                                               \
    std::size_t getClassTypeIndex() const override { return T::getTypeIndex(); }   \
    T(const T &) = delete;                                                          \
    T &operator=(const T &) = delete;
