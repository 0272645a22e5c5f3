#include "renderer/gfx-base/GFXObject.h"

#include "base/RefCounted.h"

namespace ox::gfx {

namespace {
// One counter for every gfx object of the process. gfx objects are made on one thread at a time.
uint32_t gObjectIdCounter = 65536;
} // namespace

void retain(RefCounted *object) {
    if (object) object->addRef();
}

void release(RefCounted *object) {
    if (object) object->release();
}

GFXObject::GFXObject(ObjectType type) : _objectType(type), _objectID(++gObjectIdCounter) {}

} // namespace ox::gfx
