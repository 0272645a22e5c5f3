#include "renderer/pipeline/render-graph/records/LayoutGraphArchive.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ox::render {

static_assert(std::endian::native == std::endian::little, "the blob's numbers are read in place");

void throwLoadGraphFailed(const char *why) { throw LoadGraphFailed(why); }

BinaryInputArchive::BinaryInputArchive(const void *data, size_t size, pmr::memory_resource *scratch)
: _at(static_cast<const uint8_t *>(data)), _end(_at + (data == nullptr ? 0 : size)), _text(Allocator(scratch)) {}

std::string_view BinaryInputArchive::readString() {
    const auto bytes = readStringInPlace();
    _text.assign(bytes.data(), bytes.size());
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
