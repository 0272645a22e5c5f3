#include "core/assets/MeshGeometry.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/Log.h"
#include "core/assets/BufferBlob.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshReaders.h"
#include "core/assets/ScriptArrays.h"
#include "math/Utils.h"

namespace ox {

namespace {

struct Channel {
    uint32_t offset{0};
    const std::vector<float> *values{nullptr};
    gfx::Attribute attribute;
};

// Truncated toward zero with the low 32 bits kept; NaN and infinities give 0.
uint32_t integerBits(float value) {
    if (!std::isfinite(value)) return 0;
    const double wrapped = std::fmod(std::trunc(static_cast<double>(value)), 4294967296.0);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
}

void writeComponent(uint8_t *at, const gfx::FormatInfo &info, uint32_t width, float value) {
    switch (info.type) {
        case gfx::FormatType::FLOAT:
        case gfx::FormatType::UFLOAT:
            if (width == 4) {
                std::memcpy(at, &value, 4);
            } else if (width == 2) {
                const uint16_t half = mathutils::floatToHalf(value);
                std::memcpy(at, &half, 2);
            }
            return;
        case gfx::FormatType::UNORM:
        case gfx::FormatType::UINT:
        case gfx::FormatType::SNORM:
        case gfx::FormatType::INT:
            if (width == 1 || width == 2 || width == 4) {
                const uint32_t bits = integerBits(value);
                std::memcpy(at, &bits, width); // little-endian: the low bytes
            }
            return;
        default: return;
    }
}

void writeChannel(std::vector<uint8_t> &bytes, uint32_t stride, const Channel &channel) {
    const auto &info = formatInfo(channel.attribute.format);
    if (info.count == 0) return;
    const uint32_t width = info.size / info.count;
    const size_t vertices = channel.values->size() / info.count;
    for (size_t i = 0; i < vertices; ++i) {
        for (uint32_t j = 0; j < info.count; ++j) {
            writeComponent(bytes.data() + channel.offset + size_t{stride} * i + size_t{width} * j, info, width,
                           (*channel.values)[i * info.count + j]);
        }
    }
}

const gfx::Attribute STANDARD[] = {
    {"a_position", gfx::Format::RGB32F, false, 0, false, 0}, {"a_normal", gfx::Format::RGB32F, false, 0, false, 0},
    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 0},  {"a_tangent", gfx::Format::RGBA32F, false, 0, false, 0},
    {"a_color", gfx::Format::RGBA32F, false, 0, false, 0},
};

void bounds(const IGeometry &geometry, bool requested, uint32_t vertexCount, MeshStruct &layout) {
    layout.minPosition = geometry.minPos;
    layout.maxPosition = geometry.maxPos;
    if (!requested) return;
    const float inf = std::numeric_limits<float>::infinity();
    Vec3 lo{inf, inf, inf};
    Vec3 hi{-inf, -inf, -inf};
    const auto &p = geometry.positions;
    for (size_t v = 0; v < vertexCount && v * 3 + 2 < p.size(); ++v) {
        const Vec3 point{p[v * 3], p[v * 3 + 1], p[v * 3 + 2]};
        Vec3::min(lo, point, &lo);
        Vec3::max(hi, point, &hi);
    }
    if (!layout.minPosition) layout.minPosition = lo;
    if (!layout.maxPosition) layout.maxPosition = hi;
}

} // namespace

MeshCreateInfo MeshUtils::createMeshInfo(const IGeometry &geometry, const std::optional<ICreateMeshOptions> &options) {
    const std::vector<float> *lists[] = {&geometry.positions, geometry.normals ? &*geometry.normals : nullptr,
                                         geometry.uvs ? &*geometry.uvs : nullptr,
                                         geometry.tangents ? &*geometry.tangents : nullptr,
                                         geometry.colors ? &*geometry.colors : nullptr};
    std::vector<Channel> channels;
    uint64_t stride = 0;
    uint64_t vertexCount = 0;
    auto stage = [&](const std::vector<float> &values, const gfx::Attribute &attribute) {
        const auto &info = formatInfo(attribute.format);
        channels.push_back({static_cast<uint32_t>(std::min<uint64_t>(stride, UINT32_MAX)), &values, attribute});
        if (info.count > 0) vertexCount = std::max<uint64_t>(vertexCount, values.size() / info.count);
        stride += info.size;
    };
    for (size_t slot = 0; slot < 5; ++slot) {
        if (!lists[slot] || lists[slot]->empty()) continue;
        const gfx::Attribute *chosen = &STANDARD[slot];
        if (geometry.attributes) {
            for (const auto &attribute : *geometry.attributes) {
                if (attribute.name == STANDARD[slot].name) {
                    chosen = &attribute;
                    break;
                }
            }
        }
        stage(*lists[slot], *chosen);
    }
    if (geometry.customAttributes) {
        for (const auto &custom : *geometry.customAttributes) stage(custom.values, custom.attr);
    }
    const size_t indexCount = geometry.indices ? geometry.indices->size() : 0;
    uint32_t indexWidth = 2;
    if (geometry.indices) {
        for (uint32_t index : *geometry.indices) {
            if (index > std::numeric_limits<uint16_t>::max()) indexWidth = 4;
        }
    }
    const uint64_t vertexBytes = stride * vertexCount;
    OX_FAIL_IF(vertexBytes + 4 + uint64_t{indexWidth} * indexCount > std::numeric_limits<uint32_t>::max(), {},
               "MeshUtils: %llu vertices of %llu bytes pass 4 GiB; no mesh data",
               static_cast<unsigned long long>(vertexCount), static_cast<unsigned long long>(stride));
    MeshCreateInfo info;
    auto &layout = info.structInfo;
    std::vector<uint8_t> vertices(vertexBytes);
    for (const auto &channel : channels) writeChannel(vertices, static_cast<uint32_t>(stride), channel);
    BufferBlob blob;
    MeshVertexBundle bundle;
    bundle.view = {0, static_cast<uint32_t>(vertexBytes), static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(stride)};
    for (const auto &channel : channels) bundle.attributes.push_back(channel.attribute);
    layout.vertexBundles.push_back(std::move(bundle));
    blob.addBuffer(std::move(vertices));
    MeshSubMesh primitive;
    primitive.vertexBundelIndices = {0};
    primitive.primitiveMode = geometry.primitiveMode.value_or(gfx::PrimitiveMode::TRIANGLE_LIST);
    if (geometry.indices) {
        std::vector<uint8_t> indexBytes(indexCount * indexWidth);
        for (size_t i = 0; i < indexCount; ++i) {
            std::memcpy(indexBytes.data() + i * indexWidth, &(*geometry.indices)[i], indexWidth);
        }
        blob.setNextAlignment(indexWidth);
        primitive.indexView = IMeshBufferView{static_cast<uint32_t>(blob.getLength()),
                                              static_cast<uint32_t>(indexBytes.size()),
                                              static_cast<uint32_t>(indexCount), indexWidth};
        blob.addBuffer(std::move(indexBytes));
    }
    layout.primitives.push_back(std::move(primitive));
    bounds(geometry, options && isSet(options->calculateBounds), static_cast<uint32_t>(vertexCount), layout);
    ArrayBuffer *combined = blob.getCombined();
    if (!combined) return {};
    bindBytes(info.data, combined, combined->byteLength());
    combined->release();
    return info;
}

Mesh *MeshUtils::createMesh(const IGeometry &geometry, Mesh *mesh, const std::optional<ICreateMeshOptions> &options) {
    if (!mesh) mesh = new Mesh();
    mesh->reset(createMeshInfo(geometry, options));
    return mesh;
}

} // namespace ox
