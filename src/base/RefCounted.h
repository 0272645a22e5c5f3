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
            delete this;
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
