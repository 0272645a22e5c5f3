#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Decoders and encoders of the pixel image files, over libpng, libjpeg and libwebp. Each
// decoder writes straight into one malloc'ed block that the caller takes over.
namespace ox::pixelcodec {

// The value is the number of bytes per pixel.
enum class Layout : uint8_t { L8 = 1, LA8 = 2, RGB8 = 3, RGBA8 = 4 };

struct Pixels {
    unsigned char *data{nullptr}; // from malloc; the caller frees it
    uint32_t length{0};
    int32_t width{0};
    int32_t height{0};
    Layout layout{Layout::RGBA8};
};

// width × height × bytesPerPixel, or false when it does not fit the 32-bit data length
// (or the 32-bit signed width and height).
bool blockSize(uint64_t width, uint64_t height, uint32_t bytesPerPixel, uint32_t &size);

// The largest image the decoders make, whatever a header claims: no side beyond the largest
// texture side a device must take, and no more pixels than an 8192 × 8192 image.
inline constexpr uint32_t MAX_IMAGE_SIDE = 16384;
inline constexpr uint64_t MAX_IMAGE_PIXELS = uint64_t{8192} * 8192;
// The most bytes a decoded image holds (RGBA8 of MAX_IMAGE_PIXELS).
inline constexpr uint64_t MAX_IMAGE_BYTES = MAX_IMAGE_PIXELS * 4;

// Why an image gave nothing; empty when it was decoded.
using Failure = std::string;

// Names the format and the size when it is past those limits; empty within them.
Failure pastImageLimits(const char *format, uint64_t width, uint64_t height);

// Each leaves out untouched when it cannot decode the data, and says why.
[[nodiscard]] Failure decodePng(const unsigned char *data, uint32_t length, Pixels &out);
[[nodiscard]] Failure decodeJpeg(const unsigned char *data, uint32_t length, Pixels &out);
// Images with alpha come back premultiplied RGBA, others RGB.
[[nodiscard]] Failure decodeWebp(const unsigned char *data, uint32_t length, Pixels &out);

// Write 8-bit RGB or RGBA rows, top row first, to an open file. pixels holds width × height
// pixels of `channels` (3 or 4) bytes each. The PNG keeps alpha unless toRGB; JPEG always drops it.
bool writePng(FILE *file, const unsigned char *pixels, int32_t width, int32_t height, int channels, bool toRGB);
bool writeJpeg(FILE *file, const unsigned char *pixels, int32_t width, int32_t height, int channels);

} // namespace ox::pixelcodec
