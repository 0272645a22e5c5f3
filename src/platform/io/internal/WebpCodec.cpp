#include <webp/decode.h>

#include <cstdlib>

#include "platform/io/internal/PixelCodecs.h"

namespace ox::pixelcodec {

bool decodeWebp(const unsigned char *data, uint32_t length, Pixels &out) {
    if (data == nullptr || length == 0) {
        return false;
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0 || WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK) {
        return false;
    }
    const bool alpha = config.input.has_alpha != 0;
    const Layout layout = alpha ? Layout::RGBA8 : Layout::RGB8;
    uint32_t size = 0;
    if (config.input.width <= 0 || config.input.height <= 0 ||
        !withinImageLimits("WebP", static_cast<uint64_t>(config.input.width), static_cast<uint64_t>(config.input.height)) ||
        !blockSize(static_cast<uint64_t>(config.input.width), static_cast<uint64_t>(config.input.height),
                   static_cast<uint32_t>(layout), size)) {
        return false;
    }
    auto *pixels = static_cast<unsigned char *>(std::malloc(size));
    if (pixels == nullptr) {
        return false;
    }
    // Decode straight into our block; premultiplied alpha is what texture blending expects.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = config.input.width * static_cast<int>(layout);
    config.output.u.RGBA.size = size;
    if (WebPDecode(data, length, &config) != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        std::free(pixels);
        return false;
    }
    WebPFreeDecBuffer(&config.output);
    out.data = pixels;
    out.length = size;
    out.width = config.input.width;
    out.height = config.input.height;
    out.layout = layout;
    return true;
}

} // namespace ox::pixelcodec
