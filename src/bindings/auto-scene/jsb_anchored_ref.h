#pragma once
// A runtime object another object owns (the pipeline scene data's skybox and octree), handed to
// script without a reference on its owner: the script object is a slot on the object's anchor and
// loses the object when it ends, so its members then act as on no object instead of reading freed
// memory, and a newer object at the same address gets a script object of its own.

#include <new>

#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "scene/ResourceLink.h"

namespace ox::sbind {

template <typename T>
class AnchoredRefPrivateObject final : public se::TypedPrivateObject<T>, scene::ResourceSlot {
public:
    AnchoredRefPrivateObject(T *object, se::Object *owner) : _object(object), _owner(owner) {
        _object->anchor.attach(this);
    }
    ~AnchoredRefPrivateObject() override {
        if (_object) _object->anchor.detach(this);
    }
    AnchoredRefPrivateObject(const AnchoredRefPrivateObject &) = delete;
    AnchoredRefPrivateObject &operator=(const AnchoredRefPrivateObject &) = delete;
    void *getRawPointer() const override { return _object; }

private:
    void dropped() override {
        // Called while the anchor walks its slots: this holder is deleted here and must not detach.
        _object = nullptr;
        _owner->clearPrivateData(true);
    }

    T *_object;
    se::Object *_owner;
};

// The script object already made for the object and its class, else a new one holding it as above.
template <typename T>
bool retAnchored(se::Value &to, T *object) {
    if (!object) {
        to.setNull();
        return true;
    }
    se::Class *cls = JSBClassType::findClass<T>(object);
    if (se::Object *existing = cls ? se::conversions::findObjectForPtr(object, cls) : nullptr) {
        to.setObject(existing);
        return true;
    }
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!obj) return false;
    to.setObject(obj, true);
    auto *holder = new (std::nothrow) AnchoredRefPrivateObject<T>(object, obj);
    if (!holder) {
        to.setUndefined();
        return false;
    }
    obj->setPrivateObject(holder);
    se::conversions::runScriptCtor(cls, obj);
    return true;
}

} // namespace ox::sbind
