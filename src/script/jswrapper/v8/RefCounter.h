#pragma once

#include <cstdint>

namespace se {

// Intrusive count of the script layer. Script objects belong to the script thread, so the
// count is a plain field; it starts at 1 for the creator.
class RefCounter {
public:
    void incRef() { ++_refCount; }
    void decRef() {
        if (--_refCount == 0) {
            delete this;
        }
    }
    uint32_t getRefCount() const { return _refCount; }

protected:
    RefCounter() = default;
    virtual ~RefCounter() = default;
    RefCounter(const RefCounter &) = delete;
    RefCounter &operator=(const RefCounter &) = delete;

private:
    uint32_t _refCount{1};
};

} // namespace se
