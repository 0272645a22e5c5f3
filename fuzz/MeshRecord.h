#pragma once
// The byte form of a mesh layout plus its data that the mesh fuzz target reads and the seed
// writer makes: little-endian, counts taken modulo 5 so the fuzzer stays near real layouts.
//
//   u8 flags (MeshRecordFlag), u8 bundles, u8 primitives
//   per bundle: u32 offset, length, count, stride; u8 attribute count; u8 format per attribute
//   per primitive: u8 bundle-index count; u8 per index; u8 primitive mode; u8 indexed;
//                  when indexed u32 offset, length, count, stride
//   with MORPH: u32 offset, length, count, stride of one displacement view
//   the rest: the mesh data

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ox::fuzz {

enum MeshRecordFlag : uint8_t {
    COMPRESSED = 1,
    ENCODED = 2,
    QUANTIZED = 4,
    UINT_INDICES = 8, // the device takes 32-bit indices
    HALF_ATTRIBUTES = 16, // the device takes RG16F vertex attributes
    MORPH = 32,
    DYNAMIC = 64,
};

constexpr uint8_t MESH_RECORD_MAX_ITEMS = 5;

struct RecordView {
    uint32_t offset{0};
    uint32_t length{0};
    uint32_t count{0};
    uint32_t stride{0};
};

struct RecordBundle {
    RecordView view;
    std::vector<uint8_t> formats;
};

struct RecordPrimitive {
    std::vector<uint8_t> bundles;
    uint8_t mode{7};
    std::optional<RecordView> indexView;
};

struct MeshRecord {
    uint8_t flags{0};
    std::vector<RecordBundle> bundles;
    std::vector<RecordPrimitive> primitives;
    std::optional<RecordView> morph;
    std::vector<uint8_t> data;
};

class RecordReader {
public:
    RecordReader(const uint8_t *bytes, size_t size) : _bytes(bytes), _size(size) {}
    uint8_t u8() { return _at < _size ? _bytes[_at++] : 0; }
    uint32_t u32() {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= uint32_t{u8()} << shift;
        return value;
    }
    RecordView view() { return RecordView{u32(), u32(), u32(), u32()}; }
    std::vector<uint8_t> rest() const {
        return _at < _size ? std::vector<uint8_t>(_bytes + _at, _bytes + _size) : std::vector<uint8_t>{};
    }

private:
    const uint8_t *_bytes;
    size_t _size;
    size_t _at{0};
};

inline MeshRecord readMeshRecord(const uint8_t *bytes, size_t size) {
    RecordReader in(bytes, size);
    MeshRecord record;
    record.flags = in.u8();
    record.bundles.resize(in.u8() % MESH_RECORD_MAX_ITEMS);
    record.primitives.resize(in.u8() % MESH_RECORD_MAX_ITEMS);
    for (auto &bundle : record.bundles) {
        bundle.view = in.view();
        bundle.formats.resize(in.u8() % MESH_RECORD_MAX_ITEMS);
        for (auto &format : bundle.formats) format = in.u8();
    }
    for (auto &primitive : record.primitives) {
        primitive.bundles.resize(in.u8() % MESH_RECORD_MAX_ITEMS);
        for (auto &index : primitive.bundles) index = in.u8();
        primitive.mode = in.u8();
        if (in.u8() != 0) primitive.indexView = in.view();
    }
    if (record.flags & MORPH) record.morph = in.view();
    record.data = in.rest();
    return record;
}

inline std::vector<uint8_t> writeMeshRecord(const MeshRecord &record) {
    std::vector<uint8_t> out;
    auto u8 = [&](uint8_t value) { out.push_back(value); };
    auto u32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
    };
    auto view = [&](const RecordView &v) {
        u32(v.offset);
        u32(v.length);
        u32(v.count);
        u32(v.stride);
    };
    u8(record.flags);
    u8(static_cast<uint8_t>(record.bundles.size()));
    u8(static_cast<uint8_t>(record.primitives.size()));
    for (const auto &bundle : record.bundles) {
        view(bundle.view);
        u8(static_cast<uint8_t>(bundle.formats.size()));
        for (uint8_t format : bundle.formats) u8(format);
    }
    for (const auto &primitive : record.primitives) {
        u8(static_cast<uint8_t>(primitive.bundles.size()));
        for (uint8_t index : primitive.bundles) u8(index);
        u8(primitive.mode);
        u8(primitive.indexView ? 1 : 0);
        if (primitive.indexView) view(*primitive.indexView);
    }
    if (record.morph) view(*record.morph);
    out.insert(out.end(), record.data.begin(), record.data.end());
    return out;
}

} // namespace ox::fuzz
