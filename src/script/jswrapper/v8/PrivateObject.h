#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "base/Object.h"
#include "base/Ptr.h"

namespace se {

// The key under which a native type finds its bound class. A type_index stays equal for one
// type across shared objects, where the address of the type's name text may not.
using TypeNameKey = std::type_index;

// How a script object holds its native object; deleted with the script object's se::Object.
class PrivateObjectBase {
public:
    virtual ~PrivateObjectBase() = default;
    TypeNameKey getTypeNameKey() const { return *_type; }
    // The same test without building a key; read on the path of every bound argument. The same
    // type's record is found by address first: comparing records compares their names out of line.
    bool holds(const std::type_info &type) const { return _type == &type || *_type == type; }
    virtual void *getRawPointer() const = 0;
    virtual void allowDeleteOnCollect() {}
    virtual void requestDeleteOnCollect() {}
    virtual bool holdsSharedOwnership() const { return false; }
    // The share a shared holder keeps of its native object (empty for other holders), so that
    // holders of other kinds can hand out shares of what they keep alive.
    virtual std::shared_ptr<void> sharedOwner() const { return {}; }
    virtual bool holdsIntrusiveReference() const { return false; }

protected:
    explicit PrivateObjectBase(const std::type_info &type) : _type(&type) {}

private:
    const std::type_info *_type;
};

template <typename T>
class TypedPrivateObject : public PrivateObjectBase {
protected:
    TypedPrivateObject() : PrivateObjectBase(typeid(T)) {}
};

// Shared ownership: the native object lives while script or native code holds it.
template <typename T>
class SharedPtrPrivateObject final : public TypedPrivateObject<T> {
public:
    explicit SharedPtrPrivateObject(std::shared_ptr<T> ptr) : _ptr(std::move(ptr)) {}
    void *getRawPointer() const override { return const_cast<void *>(static_cast<const void *>(_ptr.get())); }
    bool holdsSharedOwnership() const override { return true; }
    std::shared_ptr<void> sharedOwner() const override { return _ptr; }
    const std::shared_ptr<T> &getSharedPtr() const { return _ptr; }

private:
    std::shared_ptr<T> _ptr;
};

// One reference on a reference-counted engine object.
template <typename T>
class OXIntrusivePtrPrivateObject final : public TypedPrivateObject<T> {
public:
    explicit OXIntrusivePtrPrivateObject(T *p) : _ptr(p) {}
    ~OXIntrusivePtrPrivateObject() override {
        // The engine object may outlive its script object: it must not name the dying one.
        if constexpr (std::is_base_of_v<ox::OXObject, T>) {
            if (_ptr) _ptr->setScriptObject(nullptr);
        }
    }
    void *getRawPointer() const override { return const_cast<void *>(static_cast<const void *>(_ptr.get())); }
    bool holdsIntrusiveReference() const override { return true; }

private:
    ox::IntrusivePtr<T> _ptr;
};

// A plain pointer to an object native code owns, unless the script side was told to delete it.
template <typename T>
class RawRefPrivateObject final : public TypedPrivateObject<T> {
public:
    explicit RawRefPrivateObject(T *p) : _ptr(p) {}
    ~RawRefPrivateObject() override {
        if (_allowGC && _ptr) {
            delete _ptr;
        }
        _ptr = nullptr;
    }
    void *getRawPointer() const override { return const_cast<void *>(static_cast<const void *>(_ptr)); }
    void allowDeleteOnCollect() override { _allowGC = true; }
    void requestDeleteOnCollect() override { _allowGC = true; }

private:
    T *_ptr{nullptr};
    bool _allowGC{false};
};

} // namespace se
