#include "platform/io/internal/PixelCodecs.h"

#include <cstdio>

namespace ox::pixelcodec {

bool blockSize(uint64_t width, uint64_t height, uint32_t bytesPerPixel, uint32_t &size) {
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        return false;
    }
    uint64_t total = 0;
    if (__builtin_mul_overflow(width, height, &total) || __builtin_mul_overflow(total, bytesPerPixel, &total) ||
        total > UINT32_MAX) {
        return false;
    }
    size = static_cast<uint32_t>(total);
    return true;
}

Failure pastImageLimits(const char *format, uint64_t width, uint64_t height) {
    if (width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE && width * height <= MAX_IMAGE_PIXELS) return {};
    char text[160];
    std::snprintf(text, sizeof(text), "a %s of %llu x %llu pixels is past the decoding limit (%u a side, %llu pixels)",
                  format, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), MAX_IMAGE_SIDE,
                  static_cast<unsigned long long>(MAX_IMAGE_PIXELS));
    return text;
}

} // namespace ox::pixelcodec
