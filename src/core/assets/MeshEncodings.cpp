#include <zlib.h>
#include <meshoptimizer.h>

#include <cstring>
#include <limits>

#include "base/Log.h"
#include "core/assets/BufferBlob.h"
#include "core/assets/MeshLayoutCheck.h"
#include "core/assets/MeshReaders.h"
#include "core/assets/MeshUtils.h"
#include "core/assets/ScriptArrays.h"
#include "math/Utils.h"

namespace ox::MeshUtils {

namespace {

// Deflate packs at most 1032 bytes into one; a layout reserving more than the stream can make
// would only ask for memory.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;
constexpr uint64_t DEFLATE_SLACK = 65536;
constexpr uint32_t REGION_ALIGNMENT = 4;

uint64_t viewReserve(const IMeshBufferView &view) { return uint64_t{view.length} + view.stride; }

template <typename Fn>
void forEachExtraView(MeshStruct &layout, Fn &&fn) {
    for (auto &primitive : layout.primitives) {
        if (!primitive.cluster) continue;
        auto &c = *primitive.cluster;
        for (auto *view : {&c.clusterView, &c.triangleView, &c.vertexView, &c.coneView}) fn(*view);
    }
    if (!layout.morph) return;
    for (auto &subMorph : layout.morph->subMeshMorphs) {
        if (!subMorph) continue;
        for (auto &target : subMorph->targets) {
            for (auto &view : target.displacements) fn(view);
        }
    }
}

// Cluster and morph regions follow the vertex and index buffers, each at a new offset.
void carryExtraRegions(MeshStruct &layout, const uint8_t *source, BufferBlob &blob) {
    forEachExtraView(layout, [&](IMeshBufferView &view) {
        blob.setNextAlignment(REGION_ALIGNMENT);
        const uint32_t offset = static_cast<uint32_t>(std::min<uint64_t>(blob.getLength(), UINT32_MAX));
        blob.addBuffer(source + view.offset, view.length);
        view.offset = offset;
    });
}

// Every view offset becomes the blob position; false when the result passes 32 bits.
bool replaceData(Uint8Array &data, const BufferBlob &blob) {
    ArrayBuffer *combined = blob.getCombined();
    if (!combined) return false;
    Uint8Array replaced;
    const bool bound = bindBytes(replaced, combined, combined->byteLength());
    combined->release();
    if (!bound) return false;
    data = std::move(replaced);
    return true;
}

uint32_t blobOffset(BufferBlob &blob, uint32_t alignment) {
    blob.setNextAlignment(alignment);
    return static_cast<uint32_t>(std::min<uint64_t>(blob.getLength(), UINT32_MAX));
}

} // namespace

bool inflateMesh(MeshStruct &structInfo, Uint8Array &data) {
    const ArrayBuffer *source = data.buffer();
    OX_FAIL_IF(!source || !source->getData(), false, "Mesh inflate: no data");
    uint64_t reserved = 0;
    for (const auto &primitive : structInfo.primitives) {
        if (primitive.indexView) reserved += viewReserve(*primitive.indexView);
    }
    for (const auto &bundle : structInfo.vertexBundles) reserved += viewReserve(bundle.view);
    forEachExtraView(structInfo, [&](const IMeshBufferView &view) { reserved += viewReserve(view); });
    const uint32_t sourceLength = std::min(data.byteLength(), source->byteLength());
    reserved = std::min({reserved, sourceLength * DEFLATE_MAX_RATIO + DEFLATE_SLACK,
                         uint64_t{std::numeric_limits<uint32_t>::max()}});
    IntrusivePtr<ArrayBuffer> inflated = new ArrayBuffer(static_cast<uint32_t>(reserved));
    OX_FAIL_IF(inflated->byteLength() != reserved, false,
               "Mesh inflate: no buffer of %llu bytes", static_cast<unsigned long long>(reserved));
    uLongf produced = static_cast<uLongf>(reserved);
    const int result = uncompress(inflated->getData(), &produced, source->getData(), sourceLength);
    if (result == Z_BUF_ERROR && produced == reserved) {
        OX_LOGW("Mesh inflate: the stream holds more than the layout's %llu bytes; the rest is cut off",
                static_cast<unsigned long long>(reserved));
    } else if (result != Z_OK) {
        OX_LOGE("Mesh inflate: zlib error %d; nothing is uploaded", result);
        return false;
    }
    Uint8Array replaced;
    if (!bindBytes(replaced, inflated.get(), static_cast<uint32_t>(produced))) return false;
    data = std::move(replaced);
    structInfo.compressed = false;
    return true;
}

bool decodeMesh(MeshStruct &structInfo, Uint8Array &data) {
    if (!data.buffer() || !meshcheck::checkEncodedLayout(structInfo, meshcheck::dataEnd(data))) return false;
    MeshStruct decoded = structInfo;
    const uint8_t *source = data.buffer()->getData();
    BufferBlob blob;
    using Codec = int (*)(void *, size_t, size_t, const unsigned char *, size_t);
    // Decodes one stream into the blob and points its view there; false when the codec refuses it.
    auto decodeStream = [&](IMeshBufferView &view, Codec codec, const char *kind) {
        std::vector<uint8_t> bytes(size_t{view.stride} * view.count);
        const int result = codec(bytes.data(), view.count, view.stride, source + view.offset, view.length);
        OX_FAIL_IF(result != 0, false,
                   "Mesh decode: %s stream at %u does not decode (%d); nothing is uploaded", kind, view.offset, result);
        view.offset = blobOffset(blob, view.stride);
        view.length = static_cast<uint32_t>(bytes.size());
        blob.addBuffer(std::move(bytes));
        return true;
    };
    for (auto &bundle : decoded.vertexBundles) {
        if (!decodeStream(bundle.view, meshopt_decodeVertexBuffer, "vertex")) return false;
    }
    for (auto &primitive : decoded.primitives) {
        if (primitive.indexView && !decodeStream(*primitive.indexView, meshopt_decodeIndexBuffer, "index")) return false;
    }
    carryExtraRegions(decoded, source, blob);
    if (!replaceData(data, blob)) return false;
    decoded.encoded = false;
    structInfo = std::move(decoded);
    return true;
}

namespace {

gfx::Format widened(gfx::Format format) {
    switch (format) {
        case gfx::Format::R16F: return gfx::Format::R32F;
        case gfx::Format::RG16F: return gfx::Format::RG32F;
        case gfx::Format::RGB16F: return gfx::Format::RGB32F;
        case gfx::Format::RGBA16F: return gfx::Format::RGBA32F;
        default: return format;
    }
}

std::vector<uint8_t> widenBundle(MeshVertexBundle &bundle, const uint8_t *source) {
    const auto stored = bundle.attributes;
    uint32_t newStride = 0;
    for (auto &attribute : bundle.attributes) {
        attribute.format = widened(attribute.format);
        newStride += formatInfo(attribute.format).size;
    }
    const auto &view = bundle.view;
    std::vector<uint8_t> bytes(size_t{newStride} * view.count);
    uint32_t oldOffset = 0;
    uint32_t newOffset = 0;
    for (size_t j = 0; j < stored.size(); ++j) {
        const auto &oldInfo = formatInfo(stored[j].format);
        const bool converted = bundle.attributes[j].format != stored[j].format;
        // An attribute of no bytes has nothing to copy. Its vertices are not bounded by the data
        // either: with a stride of 0 the layout check lets any count through.
        if (oldInfo.size == 0) continue;
        for (uint32_t v = 0; v < view.count; ++v) {
            const uint8_t *from = source + view.offset + size_t{v} * view.stride + oldOffset;
            uint8_t *to = bytes.data() + size_t{v} * newStride + newOffset;
            if (!converted) {
                std::memcpy(to, from, oldInfo.size);
                continue;
            }
            for (uint32_t c = 0; c < oldInfo.count; ++c) {
                uint16_t half = 0;
                std::memcpy(&half, from + 2 * c, 2);
                const float value = mathutils::halfToFloat(half);
                std::memcpy(to + 4 * c, &value, 4);
            }
        }
        oldOffset += oldInfo.size;
        newOffset += formatInfo(bundle.attributes[j].format).size;
    }
    bundle.view.stride = newStride;
    bundle.view.length = static_cast<uint32_t>(bytes.size());
    return bytes;
}

} // namespace

bool dequantizeMesh(MeshStruct &structInfo, Uint8Array &data) {
    if (!data.buffer() || !meshcheck::checkPlainLayout(structInfo, meshcheck::dataEnd(data), "dequantise")) return false;
    MeshStruct widenedLayout = structInfo;
    const uint8_t *source = data.buffer()->getData();
    BufferBlob blob;
    for (auto &bundle : widenedLayout.vertexBundles) {
        auto bytes = widenBundle(bundle, source);
        bundle.view.offset = blobOffset(blob, bundle.view.stride);
        blob.addBuffer(std::move(bytes));
    }
    for (auto &primitive : widenedLayout.primitives) {
        if (!primitive.indexView) continue;
        auto &view = *primitive.indexView;
        const uint8_t *from = source + view.offset;
        const uint32_t offset = blobOffset(blob, view.stride);
        blob.addBuffer(from, view.length);
        view.offset = offset;
    }
    carryExtraRegions(widenedLayout, source, blob);
    if (!replaceData(data, blob)) return false;
    widenedLayout.quantized = false;
    structInfo = std::move(widenedLayout);
    return true;
}

} // namespace ox::MeshUtils
