#include "platform/io/internal/PixelCodecs.h"

#include "base/Log.h"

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

bool withinImageLimits(const char *format, uint64_t width, uint64_t height) {
    OX_WARN_FAIL_IF(!(width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE && width * height <= MAX_IMAGE_PIXELS), false,
                    "Image: a %s of %llu x %llu pixels is past the decoding limit (%u a side, %llu pixels)", format,
                    static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), MAX_IMAGE_SIDE,
                    static_cast<unsigned long long>(MAX_IMAGE_PIXELS));
    return true;
}

} // namespace ox::pixelcodec
