#pragma once

// An object may name another without owning it (a settings record the runtime object it drives, a
// sub-model its model), and the named one may end first (script made it and let it go). The
// naming pointer is a ResourcePtr and the named object carries a ResourceAnchor: when the named
// object ends, every pointer naming it becomes null, so nothing later reaches freed memory.

#include <algorithm>
#include <vector>

namespace ox::scene {

class ResourceSlot {
public:
    virtual void dropped() = 0;

protected:
    ResourceSlot() = default;
    ~ResourceSlot() = default;
};

class ResourceAnchor final {
public:
    ResourceAnchor() = default;
    // A copy of a runtime object is named by no record yet.
    ResourceAnchor(const ResourceAnchor & /*other*/) {}
    ResourceAnchor &operator=(const ResourceAnchor & /*other*/) { return *this; }
    ~ResourceAnchor() {
        for (ResourceSlot *slot : _slots) slot->dropped();
    }

    void attach(ResourceSlot *slot) { _slots.push_back(slot); }
    void detach(ResourceSlot *slot) { _slots.erase(std::remove(_slots.begin(), _slots.end(), slot), _slots.end()); }

private:
    std::vector<ResourceSlot *> _slots;
};

// R has a public ResourceAnchor `anchor`.
template <typename R>
class ResourcePtr final : ResourceSlot {
public:
    ResourcePtr() = default;
    // A copied record drives nothing until it is activated.
    ResourcePtr(const ResourcePtr & /*other*/) : ResourceSlot() {}
    ResourcePtr &operator=(const ResourcePtr & /*other*/) { return *this; }
    ~ResourcePtr() { reset(nullptr); }

    ResourcePtr &operator=(R *resource) {
        reset(resource);
        return *this;
    }
    operator R *() const { return _resource; } // NOLINT(google-explicit-constructor)
    R *operator->() const { return _resource; }
    R *get() const { return _resource; }

private:
    void reset(R *resource) {
        if (resource == _resource) return;
        if (_resource) _resource->anchor.detach(this);
        _resource = resource;
        if (_resource) _resource->anchor.attach(this);
    }
    void dropped() override { _resource = nullptr; }

    R *_resource{nullptr};
};

} // namespace ox::scene
