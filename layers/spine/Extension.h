#pragma once

#include <cstddef>

namespace spine {

class String;

// Every allocation and free of the runtime goes through the one extension, so that an engine
// can count, pool or unmap script objects by address when the runtime frees them.
class SpineExtension {
public:
    template <typename T>
    static T *alloc(size_t num, const char *file, int line) {
        return static_cast<T *>(getInstance()->_alloc(sizeof(T) * num, file, line));
    }
    template <typename T>
    static T *calloc(size_t num, const char *file, int line) {
        return static_cast<T *>(getInstance()->_calloc(sizeof(T) * num, file, line));
    }
    template <typename T>
    static T *realloc(T *ptr, size_t num, const char *file, int line) {
        return static_cast<T *>(getInstance()->_realloc(ptr, sizeof(T) * num, file, line));
    }
    template <typename T>
    static void free(T *ptr, const char *file, int line) {
        getInstance()->_free(const_cast<void *>(static_cast<const void *>(ptr)), file, line);
    }
    static char *readFile(const String &path, int *length) { return getInstance()->_readFile(path, length); }
    // An object handed back to a pool of the runtime: to whoever knows objects by address it has
    // ended as a freed one has, since the next one handed out may be the same memory.
    static void recycled(void *object) { getInstance()->_recycled(object); }

    // The engine's extension, made on first use by getDefaultExtension() unless one was set.
    static SpineExtension *getInstance();
    static void setInstance(SpineExtension *extension);

    virtual ~SpineExtension();
    virtual void *_alloc(size_t size, const char *file, int line) = 0;
    virtual void *_calloc(size_t size, const char *file, int line) = 0;
    virtual void *_realloc(void *ptr, size_t size, const char *file, int line) = 0;
    virtual void _free(void *mem, const char *file, int line) = 0;
    // A buffer from _alloc holding the whole file, or null; *length gets its size.
    virtual char *_readFile(const String &path, int *length) = 0;
    // Nothing by default.
    virtual void _recycled(void *object);

protected:
    SpineExtension() = default;
};

class DefaultSpineExtension : public SpineExtension {
public:
    DefaultSpineExtension() = default;
    ~DefaultSpineExtension() override;

protected:
    void *_alloc(size_t size, const char *file, int line) override;
    void *_calloc(size_t size, const char *file, int line) override;
    void *_realloc(void *ptr, size_t size, const char *file, int line) override;
    void _free(void *mem, const char *file, int line) override;
    char *_readFile(const String &path, int *length) override;
};

// Supplied by the engine; the runtime carries a weak fallback that makes a DefaultSpineExtension.
SpineExtension *getDefaultExtension();

} // namespace spine
