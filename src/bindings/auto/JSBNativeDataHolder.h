#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ox {

// Bytes that script hands back to native functions taking raw data. The holder owns its bytes
// (allocated with malloc, released with free) and knows their length, so readers never run past
// them. Holders made from script copy what they are given: freeing a script buffer's memory, or
// another holder's, is never the holder's business. A native object that keeps the address takes
// a share of the bytes (bytes()), so destroy() or the holder's end leaves them to that share.
class JSBNativeDataHolder final {
public:
    JSBNativeDataHolder() = default;
    // Takes ownership of malloc'ed bytes.
    JSBNativeDataHolder(uint8_t *data, size_t length) : _data(data, &std::free), _length(data ? length : 0) {}
    ~JSBNativeDataHolder() { destroy(); }
    JSBNativeDataHolder(const JSBNativeDataHolder &) = delete;
    JSBNativeDataHolder &operator=(const JSBNativeDataHolder &) = delete;

    // A holder over a copy of the bytes; an allocation failure gives an empty holder.
    static JSBNativeDataHolder copyOf(const uint8_t *bytes, size_t length) {
        auto *copy = length ? static_cast<uint8_t *>(std::malloc(length)) : nullptr;
        if (copy) std::memcpy(copy, bytes, length);
        return {copy, length};
    }

    uint8_t *getData() const { return _data.get(); }
    size_t getLength() const { return _length; }
    const std::shared_ptr<uint8_t> &bytes() const { return _data; }
    void destroy() {
        _data.reset();
        _length = 0;
    }

private:
    std::shared_ptr<uint8_t> _data;
    size_t _length{0};
};

} // namespace ox
