#pragma once

// The byte form of the layout graph that script hands over at start-up: a headerless run of 8-byte
// little-endian binary64 numbers and length-prefixed byte strings, read record by record. The blob
// ships in the script bundle, which hot update replaces, so every read is bounds-checked and every
// count is held against the bytes left before it sizes anything; a malformed blob throws
// LoadGraphFailed, a std::runtime_error("load graph failed") that also says what was wrong.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::render {

// The reader does not log: whoever catches the refusal reports it once, with `why()`.
class LoadGraphFailed : public std::runtime_error {
public:
    // `why` is one of the reader's fixed texts, which outlive the exception.
    explicit LoadGraphFailed(const char *why) : std::runtime_error("load graph failed"), _why(why) {}
    const char *why() const noexcept { return _why; }

private:
    const char *_why;
};

[[noreturn]] void throwLoadGraphFailed(const char *why);

// Every number of the blob passes through the reads below: they are inlined into the loader's
// loops whatever the inliner's budget says, and their refusals stay out of line.
#define OX_BLOB_READ inline __attribute__((always_inline))

// A number read where an integer belongs: truncated toward zero to a signed 64-bit integer, of
// which 32-bit fields keep the low 32 bits (so -1 and 4294967295 both name no vertex) and bytes
// the low 8. NaN, infinities and values no 64-bit integer holds are refused.
OX_BLOB_READ int64_t toBlobInteger(double number) {
    // Written so that NaN fails both comparisons.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) [[unlikely]] {
        throwLoadGraphFailed("a number read as an integer is not a finite value in [-2^63, 2^63)");
    }
    return static_cast<int64_t>(number);
}
OX_BLOB_READ uint32_t toBlobUint32(double number) { return static_cast<uint32_t>(toBlobInteger(number)); }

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
    OX_BLOB_READ double readNumber() override {
        double number = 0;
        std::memcpy(&number, take(sizeof(number)), sizeof(number));
        return number;
    }
    std::string_view readString() override;
    // The next string as a view of the blob's own bytes, valid as long as they are: the reader
    // copies each string once, straight into its record.
    OX_BLOB_READ std::string_view readStringInPlace() {
        const int64_t length = toBlobInteger(readNumber());
        if (length < 0 || static_cast<uint64_t>(length) > remaining()) [[unlikely]] {
            throwLoadGraphFailed("a string length is negative or longer than the bytes left");
        }
        return {reinterpret_cast<const char *>(take(static_cast<size_t>(length))), static_cast<size_t>(length)};
    }
    // The bytes of the next count numbers, checked once for the whole run.
    OX_BLOB_READ const uint8_t *takeNumbers(size_t count) {
        if (count > remaining() / sizeof(double)) [[unlikely]] throwLoadGraphFailed("the blob ends inside an item");
        return take(count * sizeof(double));
    }
    pmr::memory_resource *scratch() const override { return _text.get_allocator().resource(); }
    OX_BLOB_READ size_t remaining() const override { return static_cast<size_t>(_end - _at); }

private:
    OX_BLOB_READ const uint8_t *take(size_t n) {
        if (n > remaining()) [[unlikely]] throwLoadGraphFailed("the blob ends inside an item");
        const auto *at = _at;
        _at += n;
        return at;
    }

    const uint8_t *_at;  // the next byte to read
    const uint8_t *_end; // one past the last byte
    PmrString _text; // reused by every readString
};

// Numbers whose bytes were checked to lie in the blob when their run was taken: records made of
// numbers only are read from it in bulk. Each number is still refused or converted as anywhere.
class NumberRun {
public:
    explicit NumberRun(const uint8_t *at) : _at(at) {}
    OX_BLOB_READ double readNumber() {
        double number = 0;
        std::memcpy(&number, _at, sizeof(number));
        _at += sizeof(number);
        return number;
    }

private:
    const uint8_t *_at;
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
