#include <webp/decode.h>

#include <cstdlib>

#include "platform/io/internal/PixelCodecs.h"

namespace ox::pixelcodec {

Failure decodeWebp(const unsigned char *data, uint32_t length, Pixels &out) {
    if (data == nullptr || length == 0) {
        return "no WebP data";
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0 || WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK) {
        return "the WebP header cannot be read";
    }
    const bool alpha = config.input.has_alpha != 0;
    const Layout layout = alpha ? Layout::RGBA8 : Layout::RGB8;
    if (config.input.width <= 0 || config.input.height <= 0) {
        return "the WebP image has no pixels";
    }
    const auto width = static_cast<uint64_t>(config.input.width);
    const auto height = static_cast<uint64_t>(config.input.height);
    uint32_t size = 0;
    if (Failure past = pastImageLimits("WebP", width, height); !past.empty()) {
        return past;
    }
    if (!blockSize(width, height, static_cast<uint32_t>(layout), size)) {
        return "the WebP image is too large";
    }
    auto *pixels = static_cast<unsigned char *>(std::malloc(size));
    if (pixels == nullptr) {
        return "no memory for the WebP image";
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
        return "the WebP data is broken";
    }
    WebPFreeDecBuffer(&config.output);
    out.data = pixels;
    out.length = size;
    out.width = config.input.width;
    out.height = config.input.height;
    out.layout = layout;
    return {};
}

} // namespace ox::pixelcodec
