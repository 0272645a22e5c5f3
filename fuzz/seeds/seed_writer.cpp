// Writes the binary seed corpora (images, texture containers, OXZ) with the same encoders and
// container builders the image tests use, so every seed is a valid file by construction.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/io/ImageFixtures.h"

namespace {

namespace fs = std::filesystem;
using ox::test::Bytes;

// A small gradient, so the encoders have something other than flat colour to compress.
Bytes pattern(size_t size, unsigned seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<unsigned char>((i * 7 + seed * 31 + (i >> 3)) & 0xFF);
    }
    return b;
}

class Writer {
public:
    explicit Writer(fs::path dir) : _dir(std::move(dir)) { fs::create_directories(_dir); }
    void put(const std::string &name, const Bytes &bytes) {
        std::ofstream out(_dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (_dir / name).c_str());
            std::exit(1);
        }
    }

private:
    fs::path _dir;
};

struct PngCase {
    const char *name;
    int colorType;
    int depth;
    int channels;
    bool interlaced;
};

constexpr PngCase PNG_CASES[] = {
    {"grey1.png", PNG_COLOR_TYPE_GRAY, 1, 1, false},     {"grey8.png", PNG_COLOR_TYPE_GRAY, 8, 1, false},
    {"grey16.png", PNG_COLOR_TYPE_GRAY, 16, 1, false},   {"grey-alpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, false},
    {"rgb.png", PNG_COLOR_TYPE_RGB, 8, 3, false},        {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, 3, false},
    {"rgba.png", PNG_COLOR_TYPE_RGBA, 8, 4, false},      {"rgba-interlaced.png", PNG_COLOR_TYPE_RGBA, 8, 4, true},
    {"palette4.png", PNG_COLOR_TYPE_PALETTE, 4, 1, false}, {"palette8.png", PNG_COLOR_TYPE_PALETTE, 8, 1, false},
};

Bytes png(const PngCase &c, uint32_t w, uint32_t h, const Bytes &trns = {}) {
    const size_t rowBytes = (static_cast<size_t>(w) * c.channels * c.depth + 7) / 8;
    Bytes palette;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        palette = pattern(3 * (1u << c.depth), 3);
    }
    Bytes pixels = pattern(rowBytes * h, c.channels);
    if (c.colorType == PNG_COLOR_TYPE_PALETTE && c.depth == 8) {
        for (auto &p : pixels) {
            p &= 0x0F; // stay inside a 16-entry slice of the palette
        }
    }
    return ox::test::encodePng(w, h, c.colorType, c.depth, pixels, palette, trns, c.interlaced);
}

void writeImages(Writer out) {
    for (const PngCase &c : PNG_CASES) {
        out.put(c.name, png(c, 9, 7));
    }
    out.put("palette-trns.png", png(PNG_CASES[9], 6, 5, Bytes{0, 80, 160, 255}));
    out.put("grey-trns.png", png(PNG_CASES[1], 6, 5, Bytes{0, 7}));
    const Bytes rgba = png(PNG_CASES[6], 8, 8);
    out.put("rgba.png.gz", ox::test::gzipWrap(rgba));
    out.put("rgba.oxz", ox::test::oxzWrap(rgba));
    out.put("grey.jpg", ox::test::encodeJpeg(16, 9, 1, pattern(16 * 9, 1)));
    out.put("rgb.jpg", ox::test::encodeJpeg(17, 8, 3, pattern(17 * 8 * 3, 2)));
    out.put("rgb.webp", ox::test::encodeWebp(10, 6, 3, pattern(10 * 6 * 3, 4)));
    out.put("rgba.webp", ox::test::encodeWebp(7, 9, 4, pattern(7 * 9 * 4, 5)));
    out.put("v2-rgba8.pvr", ox::test::pvr2(4, 2, 0x12, 32));
    out.put("v2-rgb565.pvr", ox::test::pvr2(4, 2, 0x13, 16));
    out.put("v2-pvrtc4.pvr", ox::test::pvr2(8, 8, 0x19, 32));
    out.put("v3-rgba8.pvr", ox::test::pvr3(2, 2, 0x0808080861626772ULL, 7, 16));
    out.put("v3-la8.pvr", ox::test::pvr3(2, 2, 0x000008080000616CULL, 0, 8));
    out.put("v3-pvrtc2.pvr", ox::test::pvr3(16, 8, 1, 0, 32));
    out.put("etc1.pkm", ox::test::pkm("10", 0, 8, 4, 16));
    out.put("etc2-rgb.pkm", ox::test::pkm("20", 1, 4, 4, 8));
    out.put("etc2-rgba.pkm", ox::test::pkm("20", 3, 4, 4, 16));
    out.put("4x4.astc", ox::test::astc(4, 4, 1, 8, 4, 32));
    out.put("levels.cmip", ox::test::mipmapContainer({png(PNG_CASES[6], 4, 4), png(PNG_CASES[6], 2, 2), png(PNG_CASES[6], 1, 1)}));
}

void writeTextureHeaders(Writer out) {
    out.put("one-level.cmip", ox::test::mipmapContainer({pattern(40, 1)}));
    out.put("three-levels.cmip", ox::test::mipmapContainer({pattern(64, 2), pattern(16, 3), pattern(4, 4)}));
    out.put("empty-level.cmip", ox::test::mipmapContainer({pattern(8, 5), Bytes{}}));
    out.put("4x4.astc", ox::test::astc(4, 4, 1, 8, 8, 64));
    out.put("12x12.astc", ox::test::astc(12, 12, 1, 13, 25, 48));
    out.put("etc1.pkm", ox::test::pkm("10", 0, 5, 3, 16));
    out.put("etc2.pkm", ox::test::pkm("20", 3, 4, 4, 16));
}

void writeOxz(Writer out) {
    out.put("text.oxz", ox::test::oxzWrap(Bytes{'t', 'e', 'x', 't', 'u', 'r', 'e', '\n'}));
    out.put("zeros.oxz", ox::test::oxzWrap(Bytes(4096, 0)));
    out.put("pattern.oxz", ox::test::oxzWrap(pattern(3000, 6)));
    out.put("png.oxz", ox::test::oxzWrap(png(PNG_CASES[4], 5, 5)));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    writeImages(Writer(root / "image_decode"));
    writeTextureHeaders(Writer(root / "mipmap"));
    writeOxz(Writer(root / "oxz"));
    return 0;
}
