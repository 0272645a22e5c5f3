#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "base/Log.h"
#include "base/Ptr.h"
#include "base/FileUtils.h"
#include "platform/io/Image.h"
#include "support/CaptureStdout.h"

namespace {

namespace fs = std::filesystem;
using ox::Image;
using ox::test::Bytes;
using GF = ox::gfx::Format;

struct Decoded {
    bool ok{false};
    Bytes data;
    int32_t width{0};
    int32_t height{0};
    GF format{GF::UNKNOWN};
    Image::Format fileType{Image::Format::UNKNOWN};
    bool compressed{false};
    std::vector<uint32_t> levels;
};

Decoded decode(const Bytes &file) {
    ox::IntrusivePtr<Image> image(new Image());
    Decoded d;
    d.ok = image->initWithImageData(file.data(), static_cast<uint32_t>(file.size()));
    if (image->getData() != nullptr) {
        d.data.assign(image->getData(), image->getData() + image->getDataLen());
    }
    d.width = image->getWidth();
    d.height = image->getHeight();
    d.format = image->getRenderFormat();
    d.fileType = image->getFileType();
    d.compressed = image->isCompressed();
    d.levels = image->getMipmapLevelDataSize();
    return d;
}

// Runs fn with DEBUG logging on and returns the log lines without their time prefix.
template <typename Fn>
std::vector<std::string> debugLines(Fn &&fn) {
    const int32_t saved = ox::Log::slogLevel;
    ox::Log::slogLevel = 4;
    const std::string out = ox::test::captureStdout(fn);
    ox::Log::slogLevel = saved;
    std::vector<std::string> lines;
    for (const std::string &line : ox::test::splitLines(out)) {
        lines.push_back(ox::test::withoutTime(line));
    }
    return lines;
}

bool near(const Bytes &actual, const Bytes &expected, int tolerance) {
    if (actual.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

// ---- PNG, JPEG, WebP ----

TEST(ImageTest, PngColourTypesDecodeToTheirFormats) {
    using ox::test::encodePng;
    const struct {
        const char *name;
        Bytes file;
        int32_t width;
        int32_t height;
        GF format;
        Bytes pixels;
    } cases[] = {
        {"RGBA keeps straight alpha", encodePng(2, 1, PNG_COLOR_TYPE_RGBA, 8, {255, 255, 255, 128, 1, 2, 3, 4}), 2, 1,
         GF::RGBA8, {255, 255, 255, 128, 1, 2, 3, 4}},
        {"RGB", encodePng(1, 2, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}), 1, 2, GF::RGB8, {10, 20, 30, 40, 50, 60}},
        {"palette with tRNS",
         encodePng(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}), 3, 1,
         GF::RGBA8, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},
        {"palette without tRNS", encodePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {9, 8, 7, 6, 5, 4}), 2, 1, GF::RGB8,
         {6, 5, 4, 9, 8, 7}},
        {"4-bit palette", encodePng(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x00}, {9, 8, 7, 6, 5, 4}), 3, 1, GF::RGB8,
         {9, 8, 7, 6, 5, 4, 9, 8, 7}},
        {"16-bit grey", encodePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD, 0x12, 0x34}), 2, 1, GF::L8, {0xAB, 0x12}},
        {"1-bit grey, one byte per pixel", encodePng(10, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10110000, 0b01000000}), 10, 1,
         GF::L8, {255, 0, 255, 255, 0, 0, 0, 0, 0, 255}},
        {"grey with alpha", encodePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 200}), 1, 1, GF::LA8, {77, 200}},
        {"grey with tRNS", encodePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 6}, {}, {0, 6}), 2, 1, GF::LA8, {5, 255, 6, 0}},
        {"16-bit RGBA", encodePng(1, 1, PNG_COLOR_TYPE_RGBA, 16, {1, 0, 2, 0, 3, 0, 4, 0}), 1, 1, GF::RGBA8, {1, 2, 3, 4}},
        {"interlaced", encodePng(3, 3, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}, true), 3, 3, GF::L8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.fileType, Image::Format::PNG);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_FALSE(d.compressed);
        EXPECT_EQ(d.data, c.pixels);
    }
}

TEST(ImageTest, JpegGivesGreyOrRgb) {
    Bytes grey(16 * 8);
    Bytes rgb(16 * 8 * 3);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = 100;
    }
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 50;
        rgb[i + 2] = 10;
    }
    const Decoded g = decode(ox::test::encodeJpeg(16, 8, 1, grey));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.fileType, Image::Format::JPG);
    EXPECT_EQ(g.format, GF::L8);
    EXPECT_TRUE(near(g.data, grey, 2));

    const Decoded c = decode(ox::test::encodeJpeg(16, 8, 3, rgb));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.format, GF::RGB8);
    EXPECT_EQ(c.width, 16);
    EXPECT_EQ(c.height, 8);
    EXPECT_TRUE(near(c.data, rgb, 4));
}

TEST(ImageTest, WebpWithAlphaIsPremultiplied) {
    const Decoded alpha = decode(ox::test::encodeWebp(2, 1, 4, {255, 255, 255, 128, 10, 20, 30, 255}));
    ASSERT_TRUE(alpha.ok);
    EXPECT_EQ(alpha.fileType, Image::Format::WEBP);
    EXPECT_EQ(alpha.format, GF::RGBA8);
    EXPECT_TRUE(near(alpha.data, {128, 128, 128, 128, 10, 20, 30, 255}, 1));

    const Decoded opaque = decode(ox::test::encodeWebp(1, 2, 3, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(opaque.ok);
    EXPECT_EQ(opaque.format, GF::RGB8);
    EXPECT_EQ(opaque.data, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(ImageTest, WrappedFilesDecodeLikeThePlainFile) {
    const Bytes png = ox::test::encodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(12, 7));
    for (const Bytes &file : {ox::test::gzipWrap(png), ox::test::oxzWrap(png)}) {
        const Decoded d = decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.fileType, Image::Format::PNG);
        EXPECT_EQ(d.data, Bytes(12, 7));
    }
    Bytes brokenGzip = ox::test::gzipWrap(png);
    brokenGzip.resize(brokenGzip.size() / 2);
    EXPECT_FALSE(decode(brokenGzip).ok);
}

TEST(ImageTest, DetectionNeedsTheWholeSignature) {
    const struct {
        const char *name;
        Bytes bytes;
        Image::Format format;
    } cases[] = {
        {"JPEG marker of 4 bytes", {0xFF, 0xD8, 0xFF, 0xE0}, Image::Format::UNKNOWN},
        {"JPEG marker of 5 bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0}, Image::Format::JPG},
        {"PNG signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Image::Format::UNKNOWN},
        {"PNG signature and a byte", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, Image::Format::PNG},
        {"RIFF without WEBP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0}, Image::Format::UNKNOWN},
        {"WebP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 0}, Image::Format::WEBP},
        {"PVR v2 tag", ox::test::pvr2(1, 1, 0x12, 0), Image::Format::PVR},
        {"PVR v3 version", ox::test::pvr3(1, 1, 0, 0, 0), Image::Format::PVR},
        {"PKM 10", ox::test::pkm("10", 0, 4, 4, 0), Image::Format::ETC},
        {"PKM 20", ox::test::pkm("20", 1, 4, 4, 0), Image::Format::ETC2},
        {"ASTC", ox::test::astc(4, 4, 1, 4, 4, 0), Image::Format::ASTC},
        {"mipmap container", {'C', 'M', 'I', 'P', 0, 0, 0, 0}, Image::Format::COMPRESSED_MIPMAP},
        {"mipmap magic alone", {'C', 'M', 'I', 'P'}, Image::Format::UNKNOWN},
        {"nothing known", Bytes(64, 0), Image::Format::UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.format);
    }
    EXPECT_FALSE(decode({0xFF, 0xD8, 0xFF, 0xE0}).ok);
    EXPECT_FALSE(decode({}).ok);
}

TEST(ImageTest, TruncatedOrLyingPixelFilesFailCleanly) {
    const Bytes png = ox::test::encodePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, Bytes(256, 9));
    const Bytes jpeg = ox::test::encodeJpeg(8, 8, 3, Bytes(192, 9));
    const Bytes webp = ox::test::encodeWebp(8, 8, 4, Bytes(256, 9));
    for (const Bytes *file : {&png, &jpeg, &webp}) {
        for (size_t keep : {size_t{9}, size_t{20}, file->size() / 2, file->size() - 1}) {
            SCOPED_TRACE(keep);
            const Bytes cut(file->begin(), file->begin() + static_cast<long>(keep));
            const Decoded d = decode(cut);
            // A JPEG cut after its header still decodes (the decoder pads the missing scanlines),
            // but never with more or fewer bytes than its size says.
            if (d.ok) {
                EXPECT_EQ(d.data.size(), static_cast<size_t>(d.width) * d.height * 3);
            }
        }
    }
    EXPECT_FALSE(decode(Bytes(png.begin(), png.end() - 20)).ok);
    EXPECT_FALSE(decode(Bytes(webp.begin(), webp.end() - 4)).ok);

    Bytes badCrc = png;
    badCrc[30] ^= 0xFF;
    EXPECT_FALSE(decode(badCrc).ok);

    // Claimed sizes whose pixels would not fit the 32-bit data length are refused before any
    // allocation, and ones that fit still fail on the missing data.
    EXPECT_FALSE(decode(ox::test::pngHeaderOnly(70000, 70000, PNG_COLOR_TYPE_RGBA)).ok);
    EXPECT_FALSE(decode(ox::test::pngHeaderOnly(4000, 4000, PNG_COLOR_TYPE_RGBA)).ok);

    const Bytes headerOnlyJpeg(jpeg.begin(), jpeg.begin() + 20); // ends before the frame header
    const std::vector<std::string> lines = debugLines([&] { EXPECT_FALSE(decode(headerOnlyJpeg).ok); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("[WARN]: Image: JPEG: ", 0), 0u) << testing::PrintToString(lines);
}

// Headers claim sizes the file never backs: sizes past the decoding limit are refused before any
// allocation, with a line naming the limit; sizes within it still get as far as the data.
TEST(ImageTest, SizesPastTheDecodingLimitAreRefused) {
    const auto webpClaiming = [](uint32_t width, uint32_t height) {
        Bytes webp = ox::test::encodeWebp(8, 8, 4, Bytes(256, 9));
        EXPECT_EQ(webp[20], 0x2F); // a lossless image: 14 bits of width - 1, then of height - 1
        uint32_t bits = 0;
        std::memcpy(&bits, &webp[21], 4);
        bits = (bits & 0xF0000000U) | (width - 1) | (height - 1) << 14;
        std::memcpy(&webp[21], &bits, 4);
        return webp;
    };
    const struct {
        const char *name;
        Bytes file;
        bool refused; // else the decode may fail on the missing data or make a (grey) image
    } cases[] = {
        {"PNG 16385 wide", ox::test::pngHeaderOnly(16385, 1, PNG_COLOR_TYPE_RGBA), true},
        {"PNG 8193 x 8193", ox::test::pngHeaderOnly(8193, 8193, PNG_COLOR_TYPE_GRAY), true},
        {"PNG 8192 x 8192", ox::test::pngHeaderOnly(8192, 8192, PNG_COLOR_TYPE_GRAY), false},
        {"JPEG 30000 x 30000", ox::test::jpegClaiming(30000, 30000, 8), true},
        {"JPEG 16384 x 4097", ox::test::jpegClaiming(16384, 4097, 8), true},
        {"WebP 16384 x 16384", webpClaiming(16384, 16384), true},
        {"WebP 4096 x 4096", webpClaiming(4096, 4096), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.file.size(), 1000u);
        bool decoded = true;
        bool limitNamed = false;
        for (const std::string &line : debugLines([&] { decoded = decode(c.file).ok; })) {
            limitNamed = limitNamed || line.find("is past the decoding limit (16384 a side, 67108864 pixels)") != std::string::npos;
        }
        if (c.refused) {
            EXPECT_FALSE(decoded);
        }
        EXPECT_EQ(limitNamed, c.refused);
    }
}

// libjpeg only warns when the data ends, then decodes every missing row as grey: an image whose
// data ends before half of its rows fails there; one that ends later keeps its grey rows.
TEST(ImageTest, JpegWhoseDataEndsEarlyFailsWhenMostRowsAreMissing) {
    constexpr uint32_t SIDE = 512;
    Bytes pixels(SIDE * SIDE * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 2654435761U) >> 24);
    const Bytes jpeg = ox::test::encodeJpeg(SIDE, SIDE, 3, pixels);
    size_t scan = 0;
    for (size_t i = 0; i + 3 < jpeg.size() && scan == 0; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i + 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    }
    ASSERT_GT(scan, 0u);
    const size_t data = jpeg.size() - scan;
    const struct {
        const char *name;
        Bytes file;
        bool ok;
    } cases[] = {
        {"a tenth of the rows", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + data / 10)), false},
        {"two fifths of the rows", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + data * 2 / 5)), false},
        {"nine tenths of the rows", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + data * 9 / 10)), true},
        {"all rows, no end marker", Bytes(jpeg.begin(), jpeg.end() - 2), true},
        // A header of 64 million pixels with a few bytes of data behind it.
        {"8000 x 8000 claimed", ox::test::jpegClaiming(8000, 8000, 16), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        EXPECT_EQ(d.ok, c.ok);
        if (d.ok) {
            EXPECT_EQ(d.data.size(), size_t{SIDE} * SIDE * 3);
        }
    }
}

// ---- compressed textures ----

TEST(ImageTest, PvrFilesMapTheirPixelFormats) {
    const struct {
        const char *name;
        Bytes file;
        GF format;
        size_t payload;
    } cases[] = {
        {"v2 BGRA8888", ox::test::pvr2(4, 2, 0x1A, 32), GF::BGRA8, 32},
        {"v2 RGBA8888 with mipmaps", ox::test::pvr2(4, 2, 0x12, 40), GF::RGBA8, 40},
        {"v2 RGBA4444", ox::test::pvr2(4, 2, 0x10, 16), GF::RGBA4, 16},
        {"v2 RGBA5551", ox::test::pvr2(4, 2, 0x11, 16), GF::RGB5A1, 16},
        {"v2 RGB565", ox::test::pvr2(4, 2, 0x13, 16), GF::R5G6B5, 16},
        {"v2 RGB888", ox::test::pvr2(4, 2, 0x15, 24), GF::RGB8, 24},
        {"v2 A8", ox::test::pvr2(4, 2, 0x1B, 8), GF::A8, 8},
        {"v2 I8", ox::test::pvr2(4, 2, 0x16, 8), GF::L8, 8},
        {"v2 AI88", ox::test::pvr2(4, 2, 0x17, 16), GF::LA8, 16},
        {"v2 PVRTC 2bpp", ox::test::pvr2(16, 8, 0x18, 32), GF::PVRTC_RGBA2, 32},
        {"v2 PVRTC 4bpp", ox::test::pvr2(8, 8, 0x19, 32), GF::PVRTC_RGBA4, 32},
        {"v3 BGRA", ox::test::pvr3(2, 2, 0x0808080861726762ULL, 0, 16), GF::BGRA8, 16},
        {"v3 RGBA", ox::test::pvr3(2, 2, 0x0808080861626772ULL, 7, 16), GF::RGBA8, 16},
        {"v3 RGBA4", ox::test::pvr3(2, 2, 0x0404040461626772ULL, 0, 8), GF::RGBA4, 8},
        {"v3 RGB5A1", ox::test::pvr3(2, 2, 0x0105050561626772ULL, 0, 8), GF::RGB5A1, 8},
        {"v3 R5G6B5", ox::test::pvr3(2, 2, 0x0005060500626772ULL, 0, 8), GF::R5G6B5, 8},
        {"v3 RGB8", ox::test::pvr3(2, 2, 0x0008080800626772ULL, 0, 12), GF::RGB8, 12},
        {"v3 A8", ox::test::pvr3(2, 2, 0x0000000800000061ULL, 0, 4), GF::A8, 4},
        {"v3 L8", ox::test::pvr3(2, 2, 0x000000080000006CULL, 0, 4), GF::L8, 4},
        {"v3 LA8", ox::test::pvr3(2, 2, 0x000008080000616CULL, 0, 8), GF::LA8, 8},
        {"v3 PVRTC 2bpp RGB", ox::test::pvr3(16, 8, 0, 0, 32), GF::PVRTC_RGB2, 32},
        {"v3 PVRTC 2bpp RGBA", ox::test::pvr3(16, 8, 1, 0, 32), GF::PVRTC_RGBA2, 32},
        {"v3 PVRTC 4bpp RGB", ox::test::pvr3(8, 8, 2, 0, 32), GF::PVRTC_RGB4, 32},
        {"v3 PVRTC 4bpp RGBA", ox::test::pvr3(8, 8, 3, 0, 32), GF::PVRTC_RGBA4, 32},
        {"v3 ETC1", ox::test::pvr3(8, 4, 6, 0, 16), GF::ETC_RGB8, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.fileType, Image::Format::PVR);
        EXPECT_EQ(d.format, c.format);
        EXPECT_TRUE(d.compressed);
        EXPECT_EQ(d.data, Bytes(c.file.end() - static_cast<long>(c.payload), c.file.end()));
        EXPECT_TRUE(d.levels.empty());
    }
    const Decoded sized = decode(ox::test::pvr2(4, 2, 0x12, 32));
    EXPECT_EQ(sized.width, 4);
    EXPECT_EQ(sized.height, 2);
    const Decoded sized3 = decode(ox::test::pvr3(5, 3, 0x0000000800000061ULL, 0, 15));
    EXPECT_EQ(sized3.width, 5);
    EXPECT_EQ(sized3.height, 3);
}

// The PVR lines stay at debug level; the image's refusal is said once, at warning level, with its reason.
TEST(ImageTest, PvrProblemsAreLoggedAtDebugLevel) {
    const struct {
        const char *name;
        Bytes file;
        bool ok;
        std::vector<std::string> lines;
    } cases[] = {
        {"v2 flipped still decodes", ox::test::pvr2(2, 2, 0x10000 | 0x12, 16), true,
         {"[DEBUG]: initWithPVRv2Data: WARNING: Image is flipped. Regenerate it using PVRTexTool"}},
        {"v2 unknown format", ox::test::pvr2(2, 2, 0x0C, 16), false,
         {"[DEBUG]: initWithPVRv2Data: WARNING: Unsupported PVR Pixel Format: 0x0C. Re-encode it with a OpenGL pixel format variant",
          "[DEBUG]: initWithPVRv3Data: WARNING: pvr file version mismatch",
          "[WARN]: Image: the PVR pixel format 0x0C is not one this engine reads"}},
        {"v3 unknown format", ox::test::pvr3(2, 2, 0x1234, 0, 16), false,
         {"[DEBUG]: initWithPVRv3Data: WARNING: Unsupported PVR Pixel Format: 0x0000000000001234. Re-encode it with a OpenGL pixel format variant",
          "[WARN]: Image: the PVR pixel format 0x0000000000001234 is not one this engine reads"}},
        {"v3 metadata past the end", ox::test::pvr3(2, 2, 0x0808080861626772ULL, 0, 0), false,
         {"[WARN]: Image: the PVR metadata runs past the end of the data"}},
        {"v2 payload shorter than the first level", ox::test::pvr2(64, 64, 0x12, 100), false,
         {"[DEBUG]: initWithPVRv3Data: WARNING: pvr file version mismatch",
          "[WARN]: Image: the texture data of 100 bytes is shorter than its first level (16384 bytes)"}},
        {"v3 PVRTC smaller than its minimum blocks", ox::test::pvr3(1, 1, 3, 0, 31), false,
         {"[WARN]: Image: the texture data of 31 bytes is shorter than its first level (32 bytes)"}},
        {"v3 width beyond the signed range", ox::test::pvr3(0x80000000u, 1, 0x0000000800000061ULL, 0, 16), false,
         {"[WARN]: Image: the texture size 2147483648x1 is out of range"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        if (std::string(c.name) == "v3 metadata past the end") {
            ox::test::putLE32(file, 48, 1);
        }
        Decoded d;
        EXPECT_EQ(debugLines([&] { d = decode(file); }), c.lines);
        EXPECT_EQ(d.ok, c.ok);
    }
}

TEST(ImageTest, EtcAndAstcHeadersGiveSizeAndFormat) {
    const struct {
        const char *name;
        Bytes file;
        Image::Format fileType;
        GF format;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"ETC1", ox::test::pkm("10", 0, 6, 5, 32), Image::Format::ETC, GF::ETC_RGB8, 6, 5},
        {"ETC2 RGB", ox::test::pkm("20", 1, 4, 4, 8), Image::Format::ETC2, GF::ETC2_RGB8, 4, 4},
        {"ETC2 RGBA", ox::test::pkm("20", 3, 4, 4, 16), Image::Format::ETC2, GF::ETC2_RGB8_A8, 4, 4},
        {"ASTC 4x4", ox::test::astc(4, 4, 1, 8, 8, 64), Image::Format::ASTC, GF::ASTC_RGBA_4X4, 8, 8},
        {"ASTC 5x4", ox::test::astc(5, 4, 1, 5, 4, 16), Image::Format::ASTC, GF::ASTC_RGBA_5X4, 5, 4},
        {"ASTC 6x5", ox::test::astc(6, 5, 1, 6, 5, 16), Image::Format::ASTC, GF::ASTC_RGBA_6X5, 6, 5},
        {"ASTC 8x6", ox::test::astc(8, 6, 1, 8, 6, 16), Image::Format::ASTC, GF::ASTC_RGBA_8X6, 8, 6},
        {"ASTC 10x12 reads as 10x10", ox::test::astc(10, 12, 1, 10, 10, 16), Image::Format::ASTC, GF::ASTC_RGBA_10X10, 10, 10},
        {"ASTC 12x10", ox::test::astc(12, 10, 1, 12, 10, 16), Image::Format::ASTC, GF::ASTC_RGBA_12X10, 12, 10},
        {"ASTC 12x12", ox::test::astc(12, 12, 1, 300, 200, 25 * 17 * 16), Image::Format::ASTC, GF::ASTC_RGBA_12X12, 300, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.fileType, c.fileType);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(static_cast<uint32_t>(d.format) == 77, c.format == GF::ETC2_RGB8_A8);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_TRUE(d.compressed);
        EXPECT_EQ(d.data, Bytes(c.file.begin() + 16, c.file.end()));
    }
    // Footprints the header test refuses still map by the same rule.
    EXPECT_EQ(Image::getASTCFormat(ox::test::astc(10, 7, 1, 1, 1, 0).data()), GF::ASTC_RGBA_10X10);
    EXPECT_EQ(Image::getASTCFormat(ox::test::astc(3, 3, 3, 1, 1, 0).data()), GF::ASTC_RGBA_12X12);

    const Bytes refused[] = {
        ox::test::pkm("10", 0, 0, 4, 8),          // zero width
        ox::test::astc(4, 4, 1, 4, 0, 16),        // zero height
        ox::test::pkm("10", 0, 64, 64, 100),      // payload shorter than 16 × 16 blocks
        ox::test::astc(4, 4, 1, 4096, 4096, 64),  // same for ASTC
        ox::test::astc(7, 7, 1, 4, 4, 16),        // no such footprint
    };
    for (const Bytes &file : refused) {
        EXPECT_FALSE(decode(file).ok);
    }
}

TEST(ImageTest, MipmapContainerJoinsItsLevels) {
    const Bytes level0 = ox::test::encodePng(2, 2, PNG_COLOR_TYPE_RGBA, 8, Bytes(16, 1));
    const Bytes level1 = ox::test::gzipWrap(ox::test::encodePng(1, 1, PNG_COLOR_TYPE_RGBA, 8, {2, 2, 2, 2}));
    const Decoded d = decode(ox::test::mipmapContainer({level0, level1}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.format, GF::RGBA8);
    EXPECT_EQ(d.fileType, Image::Format::PNG);
    EXPECT_EQ(d.levels, (std::vector<uint32_t>{16, 4}));
    Bytes expected(16, 1);
    expected.insert(expected.end(), 4, 2);
    EXPECT_EQ(d.data, expected);

    const Bytes etc = ox::test::pkm("10", 0, 8, 8, 32);
    const Decoded compressed = decode(ox::test::mipmapContainer({etc, ox::test::pkm("10", 0, 4, 4, 8)}));
    ASSERT_TRUE(compressed.ok);
    EXPECT_TRUE(compressed.compressed);
    EXPECT_EQ(compressed.levels, (std::vector<uint32_t>{32, 8}));
    EXPECT_EQ(compressed.data.size(), 40u);
}

TEST(ImageTest, BrokenMipmapContainersFail) {
    const Bytes level = ox::test::encodePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {5});
    const Decoded empty = decode(ox::test::mipmapContainer({}));
    EXPECT_FALSE(empty.ok);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_TRUE(empty.levels.empty());

    Bytes lyingLength = ox::test::mipmapContainer({level});
    ox::test::putLE32(lyingLength, 8, static_cast<uint32_t>(level.size() + 1));
    EXPECT_FALSE(decode(lyingLength).ok);

    Bytes lyingCount = ox::test::mipmapContainer({level});
    ox::test::putLE32(lyingCount, 4, 0x40000000);
    EXPECT_FALSE(decode(lyingCount).ok);

    const Decoded badSecond = decode(ox::test::mipmapContainer({level, Bytes(10, 0), level}));
    EXPECT_FALSE(badSecond.ok);
    EXPECT_EQ(badSecond.levels, (std::vector<uint32_t>{1, 0, 0}));
    EXPECT_EQ(badSecond.data, Bytes{5});

    // A level that is itself a container is refused, however deep the nesting goes.
    // Built outside in: each wrapper is a 12-byte header whose one level is everything after it.
    const Bytes innermost = ox::test::mipmapContainer({level});
    constexpr uint32_t DEPTH = 200000;
    Bytes nested(12 * DEPTH);
    for (uint32_t i = 0; i < DEPTH; ++i) {
        std::memcpy(nested.data() + 12 * i, "CMIP", 4);
        ox::test::putLE32(nested, 12 * i + 4, 1);
        ox::test::putLE32(nested, 12 * i + 8, static_cast<uint32_t>(innermost.size() + 12 * (DEPTH - 1 - i)));
    }
    nested.insert(nested.end(), innermost.begin(), innermost.end());
    EXPECT_FALSE(decode(nested).ok);
    EXPECT_FALSE(decode(Bytes(nested.end() - 12 - static_cast<long>(innermost.size()), nested.end())).ok);
    EXPECT_TRUE(decode(innermost).ok);
}

// ---- raw data and saving ----

TEST(ImageTest, RawDataIsCopiedAsRgba) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
    ox::IntrusivePtr<Image> image(new Image());
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<uint32_t>(pixels.size()), 2, 2, 8, false));
    EXPECT_EQ(image->getDataLen(), 16u);
    EXPECT_EQ(Bytes(image->getData(), image->getData() + 16), Bytes(pixels.begin(), pixels.begin() + 16));
    EXPECT_EQ(image->getRenderFormat(), GF::RGBA8);
    EXPECT_FALSE(image->isCompressed());

    const struct {
        int32_t width;
        int32_t height;
        uint32_t length;
    } refused[] = {{0, 2, 16}, {2, 0, 16}, {-2, 2, 16}, {2, 2, 15}, {65536, 65536, 16}};
    for (const auto &c : refused) {
        ox::IntrusivePtr<Image> other(new Image());
        EXPECT_FALSE(other->initWithRawData(pixels.data(), c.length, c.width, c.height, 8, false));
        EXPECT_EQ(other->getData(), nullptr);
    }
}

class ImageFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ox::createFileUtils(), nullptr);
        std::string pattern = (fs::temp_directory_path() / "ox-image-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override { fs::remove_all(_dir); }
    std::string path(const char *name) const { return (_dir / name).string(); }

    static ox::IntrusivePtr<Image> raw(const Bytes &rgba, int32_t width, int32_t height) {
        ox::IntrusivePtr<Image> image(new Image());
        EXPECT_TRUE(image->initWithRawData(rgba.data(), static_cast<uint32_t>(rgba.size()), width, height, 8, false));
        return image;
    }
    static ox::IntrusivePtr<Image> load(const std::string &file) {
        ox::IntrusivePtr<Image> image(new Image());
        EXPECT_TRUE(image->initWithImageFile(file));
        EXPECT_EQ(image->getFilePath(), file);
        return image;
    }
    static Bytes bytes(const Image &image) { return Bytes(image.getData(), image.getData() + image.getDataLen()); }

    fs::path _dir;
};

TEST_F(ImageFiles, PngSaveRoundTripsWithOrWithoutAlpha) {
    const Bytes rgba = {255, 255, 255, 128, 1, 2, 3, 4, 50, 60, 70, 0, 9, 9, 9, 255};
    auto image = raw(rgba, 2, 2);

    ASSERT_TRUE(image->saveToFile(path("alpha.PNG"), false));
    auto alpha = load(path("alpha.PNG"));
    EXPECT_EQ(alpha->getRenderFormat(), GF::RGBA8);
    EXPECT_EQ(bytes(*alpha), rgba);

    ASSERT_TRUE(image->saveToFile(path("rgb.png"), true));
    auto rgb = load(path("rgb.png"));
    EXPECT_EQ(rgb->getRenderFormat(), GF::RGB8);
    EXPECT_EQ(bytes(*rgb), (Bytes{255, 255, 255, 1, 2, 3, 50, 60, 70, 9, 9, 9}));

    // An RGB image saves as RGB whatever the flag says, and reads back the same.
    ASSERT_TRUE(rgb->saveToFile(path("again.png"), false));
    EXPECT_EQ(bytes(*load(path("again.png"))), bytes(*rgb));
}

TEST_F(ImageFiles, JpegSaveDropsAlpha) {
    Bytes rgba;
    for (int i = 0; i < 16 * 16; ++i) {
        rgba.insert(rgba.end(), {200, 100, 50, 7});
    }
    ASSERT_TRUE(raw(rgba, 16, 16)->saveToFile(path("out.jpg")));
    auto back = load(path("out.jpg"));
    EXPECT_EQ(back->getFileType(), Image::Format::JPG);
    EXPECT_EQ(back->getRenderFormat(), GF::RGB8);
    Bytes rgb;
    for (int i = 0; i < 16 * 16; ++i) {
        rgb.insert(rgb.end(), {200, 100, 50});
    }
    EXPECT_TRUE(near(bytes(*back), rgb, 3));
}

TEST_F(ImageFiles, SavingRefusesWhatItCannotWrite) {
    auto image = raw(Bytes(16, 1), 2, 2);
    const std::vector<std::string> extension = debugLines([&] { EXPECT_FALSE(image->saveToFile(path("x.jpeg"))); });
    EXPECT_EQ(extension, (std::vector<std::string>{
                             "[DEBUG]: saveToFile: Image: saveToFile no support file extension(only .png or .jpg) for file: " +
                             path("x.jpeg")}));
    EXPECT_FALSE(image->saveToFile(path("noext")));
    // A file that cannot be made is named with the reason (after the error's own site line).
    const auto reasons = [](const std::vector<std::string> &lines) {
        std::vector<std::string> found;
        for (const std::string &line : lines) {
            if (line.find("Image: cannot write") != std::string::npos) found.push_back(line);
        }
        return found;
    };
    const std::vector<std::string> missing = debugLines([&] {
        EXPECT_FALSE(image->saveToFile(path("missing/x.png")));
        EXPECT_FALSE(image->saveImageToJPG(path("missing/x.jpg")));
    });
    EXPECT_EQ(reasons(missing), (std::vector<std::string>{
                                    "[ERROR]: Image: cannot write " + path("missing/x.png") + ": No such file or directory",
                                    "[ERROR]: Image: cannot write " + path("missing/x.jpg") + ": No such file or directory"}));
    // A full disk shows only once the buffered bytes are flushed, at the close.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", path("full.png"));
        EXPECT_EQ(reasons(debugLines([&] { EXPECT_FALSE(image->saveToFile(path("full.png"))); })),
                  (std::vector<std::string>{"[ERROR]: Image: cannot write " + path("full.png") +
                                            ": No space left on device"}));
    }
    EXPECT_FALSE(fs::exists(path("x.jpeg")));

    ox::IntrusivePtr<Image> etc(new Image());
    const Bytes pkm = ox::test::pkm("10", 0, 4, 4, 8);
    ASSERT_TRUE(etc->initWithImageData(pkm.data(), static_cast<uint32_t>(pkm.size())));
    ox::IntrusivePtr<Image> grey(new Image());
    const Bytes png = ox::test::encodePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {5});
    ASSERT_TRUE(grey->initWithImageData(png.data(), static_cast<uint32_t>(png.size())));
    for (Image *unsavable : {etc.get(), grey.get()}) {
        const std::vector<std::string> lines = debugLines([&] { EXPECT_FALSE(unsavable->saveToFile(path("u.png"))); });
        EXPECT_EQ(lines, (std::vector<std::string>{"[DEBUG]: saveToFile: Image: saveToFile is only support for "
                                                   "gfx::Format::RGB8 or gfx::Format::RGBA8 uncompressed data for now"}));
        EXPECT_FALSE(unsavable->saveImageToPNG(path("u.png")));
        EXPECT_FALSE(unsavable->saveImageToJPG(path("u.jpg")));
    }
    EXPECT_FALSE(fs::exists(path("u.png")));
}

TEST_F(ImageFiles, MissingOrEmptyFileFails) {
    std::ofstream(path("empty.png")).close();
    for (const char *name : {"none.png", "empty.png"}) {
        ox::IntrusivePtr<Image> image(new Image());
        EXPECT_FALSE(image->initWithImageFile(path(name)));
        EXPECT_EQ(image->getFilePath(), path(name));
    }
}

TEST(ImageTest, NewImageIsEmpty) {
    const Image image;
    EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN);
    EXPECT_EQ(static_cast<int>(image.getFileType()), 9);
    EXPECT_EQ(image.getRenderFormat(), GF::UNKNOWN);
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getDataLen(), 0u);
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_FALSE(image.isCompressed());
}

} // namespace
