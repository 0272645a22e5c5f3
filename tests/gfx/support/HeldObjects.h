#pragma once

#include <initializer_list>
#include <memory>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx::test {

// Ends objects a test made the way their holders would: the test takes one reference on each and
// gives them back in turn, so an object another one names (a framebuffer's texture) ends with the
// last object that holds it, whatever the order of the list.
inline void releaseAll(std::initializer_list<RefCounted *> objects) {
    for (RefCounted *object : objects) object->addRef();
    for (RefCounted *object : objects) object->release();
}

// A gfx object a test keeps until it ends: a counted one by one reference (objects naming it hold
// their own), any other one owned.
class HeldObject {
public:
    explicit HeldObject(GFXObject *object) {
        if (auto *counted = dynamic_cast<RefCounted *>(object)) {
            _counted = counted;
        } else {
            _owned.reset(object);
        }
    }

private:
    IntrusivePtr<RefCounted> _counted;
    std::unique_ptr<GFXObject> _owned;
};

} // namespace ox::gfx::test
