// Writes the binary seed corpora (images, texture containers, OXZ) with the same encoders and
// container builders the image tests use, so every seed is a valid file by construction.
#include <meshoptimizer.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/io/ImageFixtures.h"
#include "../MeshRecord.h"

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

// Meshes of a few triangles in every stored form, and layouts made hostile on purpose.
namespace mesh {

using ox::fuzz::MeshRecord;
using ox::fuzz::RecordView;

constexpr uint8_t RGB32F = 32;
constexpr uint8_t RGB16F = 29;
constexpr uint8_t RG8 = 14;
constexpr uint32_t VERTICES = 12;

template <typename T>
void append(Bytes &bytes, const std::vector<T> &values) {
    const auto *raw = reinterpret_cast<const unsigned char *>(values.data());
    bytes.insert(bytes.end(), raw, raw + values.size() * sizeof(T));
}

std::vector<uint32_t> triangleIndices() {
    std::vector<uint32_t> indices;
    for (uint32_t t = 0; t + 2 < VERTICES; t += 3) indices.insert(indices.end(), {t, t + 2, t + 1});
    return indices;
}

std::vector<float> positions() {
    std::vector<float> values;
    for (uint32_t v = 0; v < VERTICES; ++v) values.insert(values.end(), {float(v), float(v % 3), -0.5F * float(v)});
    return values;
}

// Plain positions with indices of the given width behind them.
MeshRecord plain(uint32_t indexWidth) {
    MeshRecord record;
    append(record.data, positions());
    const auto vertexBytes = static_cast<uint32_t>(record.data.size());
    record.bundles.push_back({{0, vertexBytes, VERTICES, 12}, {RGB32F}});
    const auto indices = triangleIndices();
    for (uint32_t index : indices) {
        const auto *raw = reinterpret_cast<const unsigned char *>(&index);
        record.data.insert(record.data.end(), raw, raw + indexWidth);
    }
    const auto count = static_cast<uint32_t>(indices.size());
    record.primitives.push_back({{0}, 7, RecordView{vertexBytes, count * indexWidth, count, indexWidth}});
    return record;
}

// Half-float bits of a value a half holds exactly (small integers and halves here; not zero
// subnormals, which the positions never need).
uint16_t exactHalf(float value) {
    if (value == 0.0F) return 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000U;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FF));
}

// RGB16F positions and an RG8 pad (stride 8), meshoptimizer-encoded, with a morph region behind.
MeshRecord encoded(bool quantisedDevice) {
    Bytes vertices;
    for (float value : positions()) {
        append(vertices, std::vector<uint16_t>{exactHalf(value)});
        if (vertices.size() % 8 == 6) vertices.insert(vertices.end(), {7, 9});
    }
    Bytes vertexStream(meshopt_encodeVertexBufferBound(VERTICES, 8));
    vertexStream.resize(meshopt_encodeVertexBuffer(vertexStream.data(), vertexStream.size(), vertices.data(), VERTICES, 8));
    const auto indices = triangleIndices();
    Bytes indexStream(meshopt_encodeIndexBufferBound(indices.size(), VERTICES));
    indexStream.resize(meshopt_encodeIndexBuffer(indexStream.data(), indexStream.size(), indices.data(), indices.size()));
    MeshRecord record;
    record.flags = ox::fuzz::ENCODED | ox::fuzz::QUANTIZED | ox::fuzz::MORPH |
                   (quantisedDevice ? ox::fuzz::HALF_ATTRIBUTES : 0);
    record.data = vertexStream;
    record.data.insert(record.data.end(), indexStream.begin(), indexStream.end());
    while (record.data.size() % 4 != 0) record.data.push_back(0);
    const auto morphOffset = static_cast<uint32_t>(record.data.size());
    append(record.data, std::vector<float>{0.5F, 1.5F, 2.5F});
    record.bundles.push_back({{0, static_cast<uint32_t>(vertexStream.size()), VERTICES, 8}, {RGB16F, RG8}});
    const auto count = static_cast<uint32_t>(indices.size());
    record.primitives.push_back(
        {{0}, 7, RecordView{static_cast<uint32_t>(vertexStream.size()), static_cast<uint32_t>(indexStream.size()), count, 4}});
    record.morph = RecordView{morphOffset, 12, 3, 4};
    return record;
}

MeshRecord compressed(MeshRecord record) {
    uLongf length = compressBound(record.data.size());
    Bytes packed(length);
    compress(packed.data(), &length, record.data.data(), record.data.size());
    packed.resize(length);
    record.data = packed;
    record.flags |= ox::fuzz::COMPRESSED;
    return record;
}

void write(Writer out, Writer refused) {
    out.put("indices-8.mesh", writeMeshRecord(plain(1)));
    out.put("indices-16.mesh", writeMeshRecord(plain(2)));
    out.put("indices-32.mesh", writeMeshRecord(plain(4)));
    MeshRecord uintDevice = plain(4);
    uintDevice.flags |= ox::fuzz::UINT_INDICES;
    out.put("indices-32-device.mesh", writeMeshRecord(uintDevice));
    out.put("compressed.mesh", writeMeshRecord(compressed(plain(2))));
    out.put("encoded.mesh", writeMeshRecord(encoded(false)));
    out.put("encoded-half-device.mesh", writeMeshRecord(encoded(true)));
    out.put("all-forms.mesh", writeMeshRecord(compressed(encoded(false))));
    MeshRecord dynamic = plain(2);
    dynamic.flags |= ox::fuzz::DYNAMIC;
    out.put("dynamic.mesh", writeMeshRecord(dynamic));

    struct Hostile {
        const char *name;
        MeshRecord record;
    };
    std::vector<Hostile> hostile;
    auto edit = [&](const char *name, MeshRecord record, auto change) {
        change(record);
        hostile.push_back({name, std::move(record)});
    };
    edit("view-past-data.mesh", plain(2), [](MeshRecord &r) { r.bundles[0].view.offset = 0xFFFFFFF0U; });
    edit("bad-bundle.mesh", plain(2), [](MeshRecord &r) { r.primitives[0].bundles = {0, 9}; });
    edit("index-stride-3.mesh", plain(2), [](MeshRecord &r) { r.primitives[0].indexView->stride = 3; });
    edit("encoded-stride-6.mesh", encoded(false), [](MeshRecord &r) { r.bundles[0].view.stride = 6; });
    edit("encoded-index-count-10.mesh", encoded(false), [](MeshRecord &r) { r.primitives[0].indexView->count = 10; });
    edit("bad-codec-header.mesh", encoded(false), [](MeshRecord &r) { r.data[0] ^= 0xFF; });
    edit("truncated-zlib.mesh", compressed(plain(2)), [](MeshRecord &r) { r.data.resize(r.data.size() / 2); });
    edit("dynamic-overflow.mesh", dynamic, [](MeshRecord &r) { r.bundles[0].view.length = 0xFFFFFF00U; });
    for (const auto &h : hostile) refused.put(h.name, writeMeshRecord(h.record));
}

} // namespace mesh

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
    mesh::write(Writer(root / "mesh_initialize"), Writer(root / "mesh_initialize" / "refused"));
    return 0;
}
