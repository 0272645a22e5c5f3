#include "renderer/pipeline/custom/LayoutGraphArchive.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/Log.h"

namespace ox::render {

static_assert(std::endian::native == std::endian::little, "the blob's numbers are read in place");

void throwLoadGraphFailed(const char *why) {
    OX_LOGE("layout graph blob refused: %s", why);
    throw std::runtime_error("load graph failed");
}

uint64_t toBlobInteger(double number) {
    // Written so that NaN fails both comparisons.
    if (!(number > -1.0 && number < 9223372036854775808.0)) {
        throwLoadGraphFailed("a number read as an integer is not a finite value in [0, 2^63)");
    }
    return static_cast<uint64_t>(static_cast<int64_t>(number));
}

BinaryInputArchive::BinaryInputArchive(const void *data, size_t size, pmr::memory_resource *scratch)
: _data(static_cast<const uint8_t *>(data)), _size(data == nullptr ? 0 : size), _text(Allocator(scratch)) {}

const uint8_t *BinaryInputArchive::take(size_t n) {
    if (n > remaining()) {
        throwLoadGraphFailed("the blob ends inside an item");
    }
    const auto *at = _data + _position;
    _position += n;
    return at;
}

bool BinaryInputArchive::readBool() { return *take(1) != 0; }

double BinaryInputArchive::readNumber() {
    double number = 0;
    std::memcpy(&number, take(sizeof(number)), sizeof(number));
    return number;
}

std::string_view BinaryInputArchive::readString() {
    const auto length = toBlobInteger(readNumber());
    if (length > remaining()) {
        throwLoadGraphFailed("a string is longer than the bytes left");
    }
    const auto *bytes = take(static_cast<size_t>(length));
    _text.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
    return {_text.data(), _text.size()};
}

void BinaryOutputArchive::writeBool(bool value) { _out.push_back(value ? '\1' : '\0'); }

void BinaryOutputArchive::writeNumber(double value) {
    char bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    _out.append(bytes, sizeof(bytes));
}

void BinaryOutputArchive::writeString(std::string_view value) {
    writeNumber(static_cast<double>(value.size()));
    _out.append(value);
}

} // namespace ox::render
