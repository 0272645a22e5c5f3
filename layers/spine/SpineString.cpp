#include "spine/SpineString.h"

#include "spine/Extension.h"

#include "base/KeyHash.h"

namespace spine {

String::String(const char *chars, bool own) {
    if (chars == nullptr) {
        return;
    }
    if (own) {
        _buffer = const_cast<char *>(chars);
        _length = std::strlen(chars);
    } else {
        assign(chars, std::strlen(chars));
    }
}

String::String(const char *chars, size_t length) {
    if (chars != nullptr) {
        assign(chars, length);
    }
}

String::String(const String &other) {
    if (other._buffer != nullptr) {
        assign(other._buffer, other._length);
    }
}

String::String(String &&other) noexcept : _length(other._length), _buffer(other._buffer) {
    other._length = 0;
    other._buffer = nullptr;
}

String::~String() { SpineExtension::free(_buffer, __FILE__, __LINE__); }

void String::assign(const char *chars, size_t length) {
    char *copy = SpineExtension::alloc<char>(length + 1, __FILE__, __LINE__);
    if (length > 0) {
        std::memcpy(copy, chars, length);
    }
    copy[length] = '\0';
    SpineExtension::free(_buffer, __FILE__, __LINE__);
    _buffer = copy;
    _length = length;
}

String &String::operator=(const String &other) {
    if (this == &other) {
        return *this;
    }
    if (other._buffer == nullptr) {
        clear();
    } else {
        assign(other._buffer, other._length);
    }
    return *this;
}

String &String::operator=(String &&other) noexcept {
    if (this != &other) {
        SpineExtension::free(_buffer, __FILE__, __LINE__);
        _buffer = other._buffer;
        _length = other._length;
        other._buffer = nullptr;
        other._length = 0;
    }
    return *this;
}

String &String::operator=(const char *chars) {
    if (chars == nullptr) {
        clear();
    } else if (chars != _buffer) {
        assign(chars, std::strlen(chars));
    }
    return *this;
}

String &String::operator+=(const char *chars) {
    if (chars == nullptr) {
        return *this;
    }
    const size_t extra = std::strlen(chars);
    char *joined = SpineExtension::alloc<char>(_length + extra + 1, __FILE__, __LINE__);
    if (_length > 0) {
        std::memcpy(joined, _buffer, _length);
    }
    std::memcpy(joined + _length, chars, extra + 1);
    SpineExtension::free(_buffer, __FILE__, __LINE__);
    _buffer = joined;
    _length += extra;
    return *this;
}

String &String::operator+=(const String &other) {
    if (other._buffer == nullptr) {
        return *this;
    }
    const String copy(other); // other may be this string
    return *this += copy._buffer;
}

void String::own(char *chars) {
    SpineExtension::free(_buffer, __FILE__, __LINE__);
    _buffer = chars;
    _length = chars == nullptr ? 0 : std::strlen(chars);
}

void String::clear() {
    SpineExtension::free(_buffer, __FILE__, __LINE__);
    _buffer = nullptr;
    _length = 0;
}

bool operator==(const String &a, const String &b) {
    if (a._buffer == b._buffer) {
        return true;
    }
    if (a._buffer == nullptr || b._buffer == nullptr || a._length != b._length) {
        return false;
    }
    return std::memcmp(a._buffer, b._buffer, a._length) == 0;
}

size_t String::hash() const { return static_cast<size_t>(ox::fnv1a(std::string_view(_buffer ? _buffer : "", _length))); }

} // namespace spine
