#include "base/Object.h"

#include <vector>

#include "base/Debug.h"
#include "base/ProcessLifetime.h"

namespace ox {

namespace {
// Each entry owns the reference that destroy() took.
std::vector<OXObject *> &objectsToDestroy() {
    static ProcessLifetime<std::vector<OXObject *>> objects;
    return *objects;
}
} // namespace

OXObject::OXObject(std::string name) : _name(std::move(name)) {}

void OXObject::destruct() { _name.clear(); }

bool OXObject::destroy() {
    if (_objFlags & TO_DESTROY) {
        return true;
    }
    if (_objFlags & DESTROYED) {
        debug::warnID(5000);
        return false;
    }
    _objFlags |= TO_DESTROY;
    addRef();
    objectsToDestroy().push_back(this);
    return true;
}

void OXObject::deferredDestroy() {
    auto &objects = objectsToDestroy();
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i) {
        // Index, not iterator: onPreDestroy may queue further objects and grow the list.
        OXObject *object = objects[i];
        if (!(object->_objFlags & DESTROYED)) {
            object->onPreDestroy();
            object->_objFlags |= DESTROYED;
        }
        object->release();
    }
    objects.erase(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(count));
}

void OXObject::destroyImmediate() {
    if (_objFlags & DESTROYED) {
        debug::errorID(5000);
        return;
    }
    onPreDestroy();
    _objFlags |= DESTROYED;
}

bool isObjectValid(OXObject *object, bool strict) {
    if (!object) {
        return false;
    }
    const uint32_t flags = object->getObjFlags();
    if (flags & OXObject::DESTROYED) {
        return false;
    }
    return !strict || (flags & OXObject::TO_DESTROY) == 0;
}

} // namespace ox
