#include "ImageFixtures.h"

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ox::test {

namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void appendBE32(Bytes &b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<unsigned char>(v >> shift));
    }
}

} // namespace

Bytes encodePng(uint32_t width, uint32_t height, int colorType, int bitDepth, const Bytes &pixels,
                const Bytes &palette, const Bytes &trns, bool interlaced) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png fixture");
    }
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()),
                     static_cast<int>(palette.size() / 3));
    }
    if (!trns.empty()) {
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
        } else {
            png_color_16 colour{};
            colour.gray = static_cast<png_uint_16>(trns[0] << 8 | trns[1]);
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(pixels.data() + y * stride);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encodeJpeg(uint32_t width, uint32_t height, int components, const Bytes &pixels, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes encodeWebp(uint32_t width, uint32_t height, int channels, const Bytes &pixels) {
    uint8_t *buffer = nullptr;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const size_t size = channels == 4 ? WebPEncodeLosslessRGBA(pixels.data(), w, h, w * 4, &buffer)
                                      : WebPEncodeLosslessRGB(pixels.data(), w, h, w * 3, &buffer);
    Bytes out(buffer, buffer + size);
    WebPFree(buffer);
    return out;
}

Bytes gzipWrap(const Bytes &data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, data.size()) + 32);
    stream.next_in = const_cast<Bytef *>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes oxzWrap(const Bytes &data) {
    uLongf size = compressBound(data.size());
    Bytes body(size);
    compress(body.data(), &size, data.data(), data.size());
    body.resize(size);
    Bytes out = {'O', 'X', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0};
    appendBE32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void putLE32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

void putLE64(Bytes &b, size_t at, uint64_t v) {
    putLE32(b, at, static_cast<uint32_t>(v));
    putLE32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

Bytes pvr2(uint32_t width, uint32_t height, uint32_t flags, size_t payload) {
    Bytes b(52 + payload, 0xA5);
    std::fill(b.begin(), b.begin() + 52, 0);
    putLE32(b, 0, 52);
    putLE32(b, 4, height);
    putLE32(b, 8, width);
    putLE32(b, 16, flags);
    putLE32(b, 20, static_cast<uint32_t>(payload));
    std::memcpy(b.data() + 44, "PVR!", 4);
    return b;
}

Bytes pvr3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t metadata, size_t payload) {
    Bytes b(52 + metadata + payload, 0x5A);
    std::fill(b.begin(), b.begin() + 52, 0);
    putLE32(b, 0, 0x03525650);
    putLE64(b, 8, pixelFormat);
    putLE32(b, 24, height);
    putLE32(b, 28, width);
    putLE32(b, 48, metadata);
    return b;
}

Bytes pkm(const char *version, uint16_t format, uint16_t width, uint16_t height, size_t payload) {
    Bytes b(16 + payload, 0x33);
    std::memcpy(b.data(), "PKM ", 4);
    std::memcpy(b.data() + 4, version, 2);
    const uint16_t fields[] = {format, static_cast<uint16_t>((width + 3) & ~3), static_cast<uint16_t>((height + 3) & ~3),
                               width, height};
    for (int i = 0; i < 5; ++i) {
        b[6 + 2 * i] = static_cast<unsigned char>(fields[i] >> 8);
        b[7 + 2 * i] = static_cast<unsigned char>(fields[i]);
    }
    return b;
}

Bytes astc(uint8_t blockW, uint8_t blockH, uint8_t blockD, uint32_t width, uint32_t height, size_t payload) {
    Bytes b(16 + payload, 0x77);
    putLE32(b, 0, 0x5CA1AB13);
    b[4] = blockW;
    b[5] = blockH;
    b[6] = blockD;
    for (int i = 0; i < 3; ++i) {
        b[7 + i] = static_cast<unsigned char>(width >> (8 * i));
        b[10 + i] = static_cast<unsigned char>(height >> (8 * i));
        b[13 + i] = i == 0 ? 1 : 0;
    }
    return b;
}

Bytes mipmapContainer(const std::vector<Bytes> &levels) {
    Bytes b(8 + 4 * levels.size());
    std::memcpy(b.data(), "CMIP", 4);
    putLE32(b, 4, static_cast<uint32_t>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
        putLE32(b, 8 + 4 * i, static_cast<uint32_t>(levels[i].size()));
    }
    for (const Bytes &level : levels) {
        b.insert(b.end(), level.begin(), level.end());
    }
    return b;
}

Bytes pngWithData(uint32_t width, uint32_t height, int colorType, const Bytes &zlibData) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto putChunk = [&b](const char *type, const Bytes &data) {
        Bytes chunk(type, type + 4);
        chunk.insert(chunk.end(), data.begin(), data.end());
        appendBE32(b, static_cast<uint32_t>(data.size()));
        b.insert(b.end(), chunk.begin(), chunk.end());
        appendBE32(b, static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
    };
    Bytes header;
    appendBE32(header, width);
    appendBE32(header, height);
    header.insert(header.end(), {8, static_cast<unsigned char>(colorType), 0, 0, 0});
    putChunk("IHDR", header);
    putChunk("IDAT", zlibData);
    putChunk("IEND", {});
    return b;
}

Bytes pngHeaderOnly(uint32_t width, uint32_t height, int colorType) { return pngWithData(width, height, colorType, {}); }

Bytes jpegClaiming(uint32_t width, uint32_t height, size_t scanBytes, bool progressive) {
    Bytes jpeg = encodeJpeg(16, 16, 1, Bytes(16 * 16, 77), progressive);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // The frame header (baseline or progressive): length, precision, height, width.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width);
        }
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) { // the scan: its header, then the entropy-coded data
            const size_t dataStart = i + 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
            jpeg.resize(std::min(jpeg.size(), dataStart + scanBytes));
            break;
        }
    }
    return jpeg;
}

} // namespace ox::test
