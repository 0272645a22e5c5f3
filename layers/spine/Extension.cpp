#include "spine/Extension.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ProcessLifetime.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

namespace {
SpineExtension *gInstance = nullptr;
} // namespace

SpineExtension *SpineExtension::getInstance() {
    if (gInstance == nullptr) {
        gInstance = getDefaultExtension();
    }
    return gInstance;
}

void SpineExtension::setInstance(SpineExtension *extension) { gInstance = extension; }

void SpineExtension::_recycled(void * /*object*/) {}

SpineExtension::~SpineExtension() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

DefaultSpineExtension::~DefaultSpineExtension() = default;

void *DefaultSpineExtension::_alloc(size_t size, const char *, int) { return size == 0 ? nullptr : std::malloc(size); }

void *DefaultSpineExtension::_calloc(size_t size, const char *, int) {
    return size == 0 ? nullptr : std::calloc(size, 1);
}

void *DefaultSpineExtension::_realloc(void *ptr, size_t size, const char *, int) {
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, size);
}

void DefaultSpineExtension::_free(void *mem, const char *, int) { std::free(mem); }

char *DefaultSpineExtension::_readFile(const String &path, int *length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (path.isEmpty()) {
        return nullptr;
    }
    FILE *file = std::fopen(path.buffer(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    char *data = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
    }
    // Files past 2 GiB do not fit the int length the readers take.
    if (size >= 0 && size < 0x7fffffff && std::fseek(file, 0, SEEK_SET) == 0) {
        data = static_cast<char *>(_alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__));
        if (data != nullptr && std::fread(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
            _free(data, __FILE__, __LINE__);
            data = nullptr;
        }
        if (data != nullptr) {
            data[size] = '\0';
            if (length != nullptr) {
                *length = static_cast<int>(size);
            }
        }
    }
    std::fclose(file);
    return data;
}

__attribute__((weak)) SpineExtension *getDefaultExtension() {
    static ox::ProcessLifetime<DefaultSpineExtension> extension;
    return &*extension;
}

void *SpineObject::operator new(size_t size, const char *file, int line) {
    return SpineExtension::getInstance()->_calloc(size, file, line);
}
void *SpineObject::operator new(size_t, void *where) { return where; }
void *SpineObject::operator new(size_t size) { return SpineExtension::getInstance()->_calloc(size, __FILE__, __LINE__); }
void SpineObject::operator delete(void *p, const char *file, int line) { SpineExtension::free(p, file, line); }
void SpineObject::operator delete(void *, void *) {}
void SpineObject::operator delete(void *p) { SpineExtension::free(p, __FILE__, __LINE__); }
void *SpineObject::operator new(size_t size, const std::nothrow_t &) noexcept {
    return SpineExtension::getInstance()->_calloc(size, __FILE__, __LINE__);
}
void SpineObject::operator delete(void *p, const std::nothrow_t &) noexcept { SpineExtension::free(p, __FILE__, __LINE__); }
SpineObject::~SpineObject() = default;

} // namespace spine
