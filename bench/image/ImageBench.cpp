// Decoding a 2048 × 2048 PNG, JPEG and WebP through ox::Image against the bare library calls on
// the same bytes, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/io/Image.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int SIZE = 2048;

// Gradients with a little noise: compresses like a real texture, not like a flat fill.
Bytes makePixels(int channels) {
    Bytes pixels(static_cast<size_t>(SIZE) * SIZE * channels);
    uint32_t seed = 12345;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);
            unsigned char *p = &pixels[(static_cast<size_t>(y) * SIZE + x) * channels];
            p[0] = static_cast<unsigned char>((x / 8 + noise) & 0xFF);
            p[1] = static_cast<unsigned char>((y / 8 + noise) & 0xFF);
            p[2] = static_cast<unsigned char>(128 + 100 * std::sin((x + y) / 64.0));
            if (channels == 4) {
                p[3] = static_cast<unsigned char>(x < SIZE / 2 ? 255 : (y & 0xFF));
            }
        }
    }
    return pixels;
}

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes encodePng() {
    const Bytes pixels = makePixels(4);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, SIZE, SIZE, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SIZE; ++y) {
        png_write_row(png, &pixels[static_cast<size_t>(y) * SIZE * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encodeJpeg() {
    const Bytes pixels = makePixels(3);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = SIZE;
    cinfo.image_height = SIZE;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<size_t>(cinfo.next_scanline) * SIZE * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes encodeWebp() {
    const Bytes pixels = makePixels(4);
    uint8_t *buffer = nullptr;
    const size_t size = WebPEncodeRGBA(pixels.data(), SIZE, SIZE, SIZE * 4, 80, &buffer);
    Bytes out(buffer, buffer + size);
    WebPFree(buffer);
    return out;
}

const Bytes &pngFile() {
    static const Bytes file = encodePng();
    return file;
}
const Bytes &jpegFile() {
    static const Bytes file = encodeJpeg();
    return file;
}
const Bytes &webpFile() {
    static const Bytes file = encodeWebp();
    return file;
}

void decodeWithImage(benchmark::State &state, const Bytes &file) {
    for (auto _ : state) {
        auto *image = new ox::Image();
        image->addRef();
        if (!image->initWithImageData(file.data(), static_cast<uint32_t>(file.size()))) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
}

// ---- the bare library calls ----

struct PngSource {
    const unsigned char *data;
    size_t length;
    size_t offset;
};

void readPng(png_structp png, png_bytep out, png_size_t count) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

unsigned char *barePng(const Bytes &file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{file.data(), file.size(), 0};
    png_set_read_fn(png, &source, readPng);
    png_read_info(png, info);
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    auto *pixels = static_cast<unsigned char *>(std::malloc(stride * height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = pixels + y * stride;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

unsigned char *bareJpeg(const Bytes &file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    auto *pixels = static_cast<unsigned char *>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

unsigned char *bareWebp(const Bytes &file) {
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    const size_t size = static_cast<size_t>(SIZE) * SIZE * 4;
    auto *pixels = static_cast<unsigned char *>(std::malloc(size));
    config.output.colorspace = MODE_rgbA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = SIZE * 4;
    config.output.u.RGBA.size = size;
    WebPDecode(file.data(), file.size(), &config);
    return pixels;
}

template <unsigned char *(*Decode)(const Bytes &)>
void decodeBare(benchmark::State &state, const Bytes &file) {
    for (auto _ : state) {
        unsigned char *pixels = Decode(file);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}

void BM_PngImage(benchmark::State &state) { decodeWithImage(state, pngFile()); }
void BM_PngBare(benchmark::State &state) { decodeBare<barePng>(state, pngFile()); }
void BM_JpegImage(benchmark::State &state) { decodeWithImage(state, jpegFile()); }
void BM_JpegBare(benchmark::State &state) { decodeBare<bareJpeg>(state, jpegFile()); }
void BM_WebpImage(benchmark::State &state) { decodeWithImage(state, webpFile()); }
void BM_WebpBare(benchmark::State &state) { decodeBare<bareWebp>(state, webpFile()); }

BENCHMARK(BM_PngImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpBare)->Unit(benchmark::kMillisecond);

} // namespace
