#pragma once

#include <cstdint>

namespace ox {

// Base of every shared engine object. The count is a plain field: engine objects belong to
// the engine thread, and other threads hand work back through the engine-thread queue.
class RefCounted {
public:
    virtual ~RefCounted() = default;

    void addRef() { ++_referenceCount; }
    void release() {
        if (--_referenceCount == 0) {
// GCC 12 takes a deleting destructor reached through a base at an offset for a free of a
// non-heap pointer; the virtual destructor frees the whole object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
            delete this;
#pragma GCC diagnostic pop
        }
    }
    uint32_t getRefCount() const { return _referenceCount; }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted &) : RefCounted() {}
    RefCounted &operator=(const RefCounted &) { return *this; }

private:
    uint32_t _referenceCount{0};
};

} // namespace ox
