#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Image files made at test time with the real encoders, plus hand-built texture containers.
namespace ox::test {

using Bytes = std::vector<unsigned char>;

// pixels: packed rows as libpng expects them for the colour type (PNG_COLOR_TYPE_*) and depth;
// palette: RGB triples; trns: the tRNS chunk payload.
Bytes encodePng(uint32_t width, uint32_t height, int colorType, int bitDepth, const Bytes &pixels,
                const Bytes &palette = {}, const Bytes &trns = {}, bool interlaced = false);

// components: 1 (grey) or 3 (RGB).
Bytes encodeJpeg(uint32_t width, uint32_t height, int components, const Bytes &pixels, bool progressive = false);

// Lossless; channels 3 or 4.
Bytes encodeWebp(uint32_t width, uint32_t height, int channels, const Bytes &pixels);

Bytes gzipWrap(const Bytes &data);
// OXZ "!" header (version 0, zlib) in front of a zlib stream.
Bytes oxzWrap(const Bytes &data);

void putLE32(Bytes &b, size_t at, uint32_t v);
void putLE64(Bytes &b, size_t at, uint64_t v);

// 52-byte PVR v2 header with the given flags (format in the low byte) and payload.
Bytes pvr2(uint32_t width, uint32_t height, uint32_t flags, size_t payload);
Bytes pvr3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t metadata, size_t payload);
// PKM with version "10" or "20"; padded sizes rounded up to 4.
Bytes pkm(const char *version, uint16_t format, uint16_t width, uint16_t height, size_t payload);
Bytes astc(uint8_t blockW, uint8_t blockH, uint8_t blockD, uint32_t width, uint32_t height, size_t payload);
Bytes mipmapContainer(const std::vector<Bytes> &levels);

// A PNG whose IHDR claims the given size (with a valid CRC) and whose one IDAT holds zlibData.
Bytes pngWithData(uint32_t width, uint32_t height, int colorType, const Bytes &zlibData);
// The same without image data.
Bytes pngHeaderOnly(uint32_t width, uint32_t height, int colorType);

// A greyscale JPEG (baseline, or progressive) whose frame header claims width x height, cut
// scanBytes into the entropy-coded data of its first scan.
Bytes jpegClaiming(uint32_t width, uint32_t height, size_t scanBytes, bool progressive = false);

} // namespace ox::test
