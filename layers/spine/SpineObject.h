#pragma once

#include <cstddef>
#include <new>

namespace spine {

// Base of every heap object of the runtime: new and delete go through the extension.
class SpineObject {
public:
    void *operator new(size_t size, const char *file, int line);
    void *operator new(size_t size, void *where);
    void *operator new(size_t size);
    // Script bindings make objects without throwing: a null result is their failure.
    void *operator new(size_t size, const std::nothrow_t &) noexcept;
    void operator delete(void *p, const char *file, int line);
    void operator delete(void *p, void *where);
    void operator delete(void *p);
    void operator delete(void *p, const std::nothrow_t &) noexcept;
    virtual ~SpineObject();
};

} // namespace spine
