#pragma once

#include <cstddef>
#include <cstring>

#include "spine/SpineObject.h"

namespace spine {

// UTF-8 text with its length. A string never given text holds no buffer (script sees null);
// an empty one holds a buffer of length 0.
class String : public SpineObject {
public:
    String() = default;
    String(const char *chars, bool own = false); // NOLINT(google-explicit-constructor)
    String(const char *chars, size_t length);
    String(const String &other);
    String(String &&other) noexcept;
    ~String() override;

    String &operator=(const String &other);
    String &operator=(String &&other) noexcept;
    String &operator=(const char *chars);
    String &operator+=(const char *chars);
    String &operator+=(const String &other);

    size_t length() const { return _length; }
    bool isEmpty() const { return _length == 0; }
    bool isNull() const { return _buffer == nullptr; }
    const char *buffer() const { return _buffer; }
    // Takes a buffer allocated through the extension.
    void own(char *chars);
    void clear();

    friend bool operator==(const String &a, const String &b);
    friend bool operator!=(const String &a, const String &b) { return !(a == b); }
    size_t hash() const;

private:
    void assign(const char *chars, size_t length);
    size_t _length{0};
    char *_buffer{nullptr};
};

} // namespace spine
