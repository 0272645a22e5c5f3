#include "base/DeferredReleasePool.h"

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "base/ProcessLifetime.h"

namespace ox {

namespace {
std::vector<RefCounted *> &managedObjects() {
    static ProcessLifetime<std::vector<RefCounted *>> objects;
    return *objects;
}
} // namespace

void DeferredReleasePool::add(RefCounted *object) { managedObjects().push_back(object); }

void DeferredReleasePool::clear() {
    std::vector<RefCounted *> releasing;
    releasing.swap(managedObjects());
    for (RefCounted *object : releasing) {
        object->release();
    }
    // Keep the storage for the next frame unless a destructor refilled the list meanwhile.
    if (managedObjects().empty()) {
        releasing.clear();
        managedObjects().swap(releasing);
    }
}

bool DeferredReleasePool::contains(RefCounted *object) {
    const auto &objects = managedObjects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void DeferredReleasePool::dump() {
    const auto &objects = managedObjects();
    OX_LOGD("number of managed object %ul\n", static_cast<unsigned>(objects.size()));
    OX_LOGD("%20s%20s%20s", "Object pointer", "Object id", "reference count");
    for (RefCounted *object : objects) {
        OX_LOGD("%20p%20u\n", static_cast<void *>(object), object->getRefCount());
    }
}

} // namespace ox
