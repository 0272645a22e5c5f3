#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace ox::test {

// A zlib (or gzip) stream of `mebibytes` MiB of zero bytes, about a thousandth of that in size,
// made in a few milliseconds: one MiB of zeros deflated once and flushed to a byte boundary with
// the window reset is the same bytes every time, so the stream repeats them. The trailer's
// checksum is the true one, so the stream is valid to its end.
inline std::string zeroStream(uint32_t mebibytes, bool gzip = false) {
    constexpr uInt MIB = 1u << 20;
    const std::string zeros(MIB, '\0');
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&s, MIB) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    s.avail_in = MIB;
    s.next_out = reinterpret_cast<Bytef *>(block.data());
    s.avail_out = static_cast<uInt>(block.size());
    deflate(&s, Z_FULL_FLUSH);
    block.resize(block.size() - s.avail_out);
    deflateEnd(&s);

    uLong check = gzip ? crc32(0, nullptr, 0) : adler32(0, nullptr, 0);
    const uLong one = gzip ? crc32(check, reinterpret_cast<const Bytef *>(zeros.data()), MIB)
                           : adler32(check, reinterpret_cast<const Bytef *>(zeros.data()), MIB);
    std::string out = gzip ? std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) : std::string("\x78\xda", 2);
    out.reserve(out.size() + block.size() * mebibytes + 16);
    for (uint32_t i = 0; i < mebibytes; ++i) {
        out += block;
        check = gzip ? crc32_combine(check, one, MIB) : adler32_combine(check, one, MIB);
    }
    out += std::string("\x03\x00", 2); // an empty final block
    const auto put = [&](uint32_t v, bool bigEndian) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
    };
    if (gzip) {
        put(static_cast<uint32_t>(check), false);
        put(static_cast<uint32_t>(uint64_t{mebibytes} * MIB), false);
    } else {
        put(static_cast<uint32_t>(check), true);
    }
    return out;
}

} // namespace ox::test
