#pragma once

#include <initializer_list>

#include "base/RefCounted.h"

namespace ox::gfx::test {

// Ends objects a test made the way their holders would: the test takes one reference on each and
// gives them back in turn, so an object another one names (a framebuffer's texture) ends with the
// last object that holds it, whatever the order of the list.
inline void releaseAll(std::initializer_list<RefCounted *> objects) {
    for (RefCounted *object : objects) object->addRef();
    for (RefCounted *object : objects) object->release();
}

} // namespace ox::gfx::test
