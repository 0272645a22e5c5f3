#include "golden/ImageCompare.h"

#include <png.h>

#include <cstdlib>

namespace ox::test {

bool readPng(const std::string &path, RgbaImage *image, std::string *error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

ImageDifference compareImages(const RgbaImage &a, const RgbaImage &b, int maxStep) {
    ImageDifference d;
    d.sameSize = a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
                 a.pixels.size() == uint64_t{a.width} * a.height * 4;
    if (!d.sameSize) return d;
    d.pixels = uint64_t{a.width} * a.height;
    for (uint64_t p = 0; p < d.pixels; ++p) {
        int worst = 0;
        for (uint64_t c = 0; c < 4; ++c) {
            const int step = std::abs(int{a.pixels[p * 4 + c]} - int{b.pixels[p * 4 + c]});
            if (step > worst) worst = step;
        }
        if (worst > d.largestStep) d.largestStep = worst;
        if (worst > maxStep) ++d.pixelsBeyond;
    }
    return d;
}

} // namespace ox::test
