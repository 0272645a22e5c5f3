#pragma once

// The byte form of the layout graph that script hands over at start-up: a headerless run of 8-byte
// little-endian binary64 numbers and length-prefixed byte strings, read record by record. The blob
// ships in the script bundle, which hot update replaces, so every read is bounds-checked and every
// count is held against the bytes left before it sizes anything; a malformed blob throws
// std::runtime_error("load graph failed").

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "renderer/pipeline/custom/RenderAllocator.h"

namespace ox::render {

[[noreturn]] void throwLoadGraphFailed(const char *why);

// A number read where an integer belongs: truncated toward zero to a signed 64-bit integer, of
// which 32-bit fields keep the low 32 bits (so -1 and 4294967295 both name no vertex) and bytes
// the low 8. NaN, infinities and values no 64-bit integer holds are refused.
inline int64_t toBlobInteger(double number) {
    // Written so that NaN fails both comparisons.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
        throwLoadGraphFailed("a number read as an integer is not a finite value in [-2^63, 2^63)");
    }
    return static_cast<int64_t>(number);
}
inline uint32_t toBlobUint32(double number) { return static_cast<uint32_t>(toBlobInteger(number)); }

class InputArchive {
public:
    virtual ~InputArchive() = default;
    virtual bool readBool() = 0;
    virtual double readNumber() = 0;
    // Valid until the next readString on the same archive; callers copy it at once.
    virtual std::string_view readString() = 0;
    virtual pmr::memory_resource *scratch() const = 0;
    // Bytes not read yet: the bound of every count before it drives an allocation.
    virtual size_t remaining() const = 0;
};

class BinaryInputArchive final : public InputArchive {
public:
    // The bytes are not copied and must outlive the archive.
    BinaryInputArchive(const void *data, size_t size, pmr::memory_resource *scratch);

    bool readBool() override { return *take(1) != 0; }
    double readNumber() override {
        double number = 0;
        std::memcpy(&number, take(sizeof(number)), sizeof(number));
        return number;
    }
    std::string_view readString() override;
    // The next string as a view of the blob's own bytes, valid as long as they are: the reader
    // copies each string once, straight into its record.
    std::string_view readStringInPlace() {
        const int64_t length = toBlobInteger(readNumber());
        if (length < 0 || static_cast<uint64_t>(length) > remaining()) {
            throwLoadGraphFailed("a string length is negative or longer than the bytes left");
        }
        return {reinterpret_cast<const char *>(take(static_cast<size_t>(length))), static_cast<size_t>(length)};
    }
    pmr::memory_resource *scratch() const override { return _text.get_allocator().resource(); }
    size_t remaining() const override { return _size - _position; }

private:
    const uint8_t *take(size_t n) {
        if (n > remaining()) throwLoadGraphFailed("the blob ends inside an item");
        const auto *at = _data + _position;
        _position += n;
        return at;
    }

    const uint8_t *_data;
    size_t _size;
    size_t _position{0};
    PmrString _text; // reused by every readString
};

class OutputArchive {
public:
    virtual ~OutputArchive() = default;
    virtual void writeBool(bool value) = 0;
    virtual void writeNumber(double value) = 0;
    virtual void writeString(std::string_view value) = 0;
};

// Appends to a byte string owned by the caller.
class BinaryOutputArchive final : public OutputArchive {
public:
    explicit BinaryOutputArchive(std::string &out) : _out(out) {}
    void writeBool(bool value) override;
    void writeNumber(double value) override;
    void writeString(std::string_view value) override;

private:
    std::string &_out;
};

} // namespace ox::render
