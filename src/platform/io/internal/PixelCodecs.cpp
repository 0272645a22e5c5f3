#include "platform/io/internal/PixelCodecs.h"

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

} // namespace ox::pixelcodec
