#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/io/internal/PixelCodecs.h"

namespace ox::pixelcodec {

namespace {

struct MemorySource {
    const unsigned char *data;
    uint32_t length;
    uint32_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto *source = static_cast<MemorySource *>(png_get_io_ptr(png));
    if (count > source->length - source->offset) {
        png_error(png, "the data ends before the image does");
    }
    std::memcpy(out, source->data + source->offset, count);
    source->offset += static_cast<uint32_t>(count);
}

Layout layoutOf(png_byte colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: return Layout::L8;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return Layout::LA8;
        case PNG_COLOR_TYPE_RGB: return Layout::RGB8;
        default: return Layout::RGBA8;
    }
}

// Row pointers into a block of `height` rows of `stride` bytes, top row first.
png_bytep *rowTable(unsigned char *block, uint32_t height, size_t stride) {
    auto *rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * (height == 0 ? 1 : height)));
    if (rows != nullptr) {
        for (uint32_t y = 0; y < height; ++y) {
            rows[y] = block + y * stride;
        }
    }
    return rows;
}

// The first error libpng reports is the one kept; the decode then jumps back.
void keepError(png_structp png, png_const_charp message) {
    auto *failure = static_cast<Failure *>(png_get_error_ptr(png));
    if (failure != nullptr && failure->empty()) *failure = std::string("PNG: ") + (message ? message : "error");
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

} // namespace

Failure decodePng(const unsigned char *data, uint32_t length, Pixels &out) {
    if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return "not PNG data";
    }
    // libpng's own messages go to the failure instead of the standard error. It lives outside this
    // frame: what changes in the frame between setjmp and the jump back is lost.
    const auto failure = std::make_unique<Failure>();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure.get(), keepError, ignoreWarning);
    if (png == nullptr) {
        return "no memory for the PNG decoder";
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "no memory for the PNG decoder";
    }
    MemorySource source{data, length, 0};
    // Both are released here whether the decode finishes or libpng jumps back on an error.
    unsigned char *volatile pixels = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return failure->empty() ? Failure("the PNG data is broken") : *failure;
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    *failure = pastImageLimits("PNG", width, height);
    if (!failure->empty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *failure;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const Layout layout = layoutOf(png_get_color_type(png, info));
    const size_t stride = png_get_rowbytes(png, info);
    uint32_t size = 0;
    if (!blockSize(width, height, static_cast<uint32_t>(layout), size) ||
        stride != static_cast<size_t>(width) * static_cast<uint32_t>(layout)) {
        png_error(png, "unsupported image size");
    }
    pixels = static_cast<unsigned char *>(std::malloc(size));
    rows = rowTable(pixels, height, stride);
    if (pixels == nullptr || rows == nullptr) {
        png_error(png, "out of memory");
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    out.data = pixels;
    out.length = size;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.layout = layout;
    return {};
}

bool writePng(FILE *file, const unsigned char *pixels, int32_t width, int32_t height, int channels, bool toRGB) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const bool keepAlpha = channels == 4 && !toRGB;
    const bool dropAlpha = channels == 4 && toRGB;
    unsigned char *volatile rgb = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0) {
        std::free(rgb);
        std::free(rows);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    const unsigned char *source = pixels;
    size_t stride = static_cast<size_t>(width) * channels;
    if (dropAlpha) {
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        rgb = static_cast<unsigned char *>(std::malloc(count * 3));
        if (rgb == nullptr) {
            png_error(png, "out of memory");
        }
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(rgb + i * 3, pixels + i * 4, 3);
        }
        source = rgb;
        stride = static_cast<size_t>(width) * 3;
    }
    rows = rowTable(const_cast<unsigned char *>(source), static_cast<uint32_t>(height), stride);
    if (rows == nullptr) {
        png_error(png, "out of memory");
    }
    png_write_image(png, rows);
    png_write_end(png, info);

    std::free(rows);
    std::free(rgb);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace ox::pixelcodec
