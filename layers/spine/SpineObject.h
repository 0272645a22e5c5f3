#pragma once

#include <cstddef>

namespace spine {

// Base of every heap object of the runtime: new and delete go through the extension.
class SpineObject {
public:
    void *operator new(size_t size, const char *file, int line);
    void *operator new(size_t size, void *where);
    void *operator new(size_t size);
    void operator delete(void *p, const char *file, int line);
    void operator delete(void *p, void *where);
    void operator delete(void *p);
    virtual ~SpineObject();
};

} // namespace spine
