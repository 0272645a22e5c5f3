#include "core/assets/MeshLayoutCheck.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"

namespace ox::meshcheck {

namespace {

// The codecs pack at best 64 decoded bytes into one stored byte, plus a fixed tail; a layout that
// claims more asks for memory the stream cannot fill.
constexpr uint64_t CODEC_MAX_RATIO = 64;
constexpr uint64_t CODEC_SLACK = 4096;
constexpr uint32_t CODEC_MAX_VERTEX_SIZE = 256;

bool refuse(const char *what, const char *fault, uint64_t index) {
    OX_LOGE("Mesh %s: %s (entry %llu); nothing is uploaded", what, fault, static_cast<unsigned long long>(index));
    return false;
}

bool elementsFit(const IMeshBufferView &view) { return uint64_t{view.count} * view.stride <= view.length; }

bool decodedFits(const IMeshBufferView &view) {
    const uint64_t decoded = uint64_t{view.count} * view.stride;
    return decoded <= std::numeric_limits<uint32_t>::max() && decoded <= view.length * CODEC_MAX_RATIO + CODEC_SLACK;
}

bool checkExtras(const MeshStruct &layout, uint64_t end, const char *what) {
    for (size_t i = 0; i < layout.primitives.size(); ++i) {
        const auto &cluster = layout.primitives[i].cluster;
        if (!cluster) continue;
        for (const auto *view : {&cluster->clusterView, &cluster->triangleView, &cluster->vertexView, &cluster->coneView}) {
            if (!viewInside(*view, end)) return refuse(what, "a cluster view lies outside the data", i);
        }
    }
    if (!layout.morph) return true;
    for (size_t i = 0; i < layout.morph->subMeshMorphs.size(); ++i) {
        const auto &subMorph = layout.morph->subMeshMorphs[i];
        if (!subMorph) continue;
        for (const auto &target : subMorph->targets) {
            for (const auto &view : target.displacements) {
                if (!viewInside(view, end)) return refuse(what, "a morph view lies outside the data", i);
            }
        }
    }
    return true;
}

bool bundleIndicesExist(const MeshStruct &layout, const char *what) {
    for (size_t i = 0; i < layout.primitives.size(); ++i) {
        for (uint32_t b : layout.primitives[i].vertexBundelIndices) {
            if (b >= layout.vertexBundles.size()) return refuse(what, "a primitive names a missing vertex bundle", i);
        }
    }
    return true;
}

} // namespace

uint64_t dataEnd(const Uint8Array &data) {
    const ArrayBuffer *buffer = data.buffer();
    if (!buffer || !buffer->getData()) return 0;
    return std::min<uint64_t>(uint64_t{data.byteOffset()} + data.byteLength(), buffer->byteLength());
}

bool viewInside(const IMeshBufferView &view, uint64_t end) { return uint64_t{view.offset} + view.length <= end; }

uint32_t vertexSize(const MeshVertexBundle &bundle) {
    uint64_t size = 0;
    for (const auto &attribute : bundle.attributes) {
        size += gfx::GFX_FORMAT_INFOS[static_cast<uint32_t>(attribute.format)].size;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

bool checkPlainLayout(const MeshStruct &layout, uint64_t end, const char *what) {
    for (size_t i = 0; i < layout.vertexBundles.size(); ++i) {
        const auto &bundle = layout.vertexBundles[i];
        for (const auto &attribute : bundle.attributes) {
            if (static_cast<uint32_t>(attribute.format) >= gfx::FORMAT_COUNT) {
                return refuse(what, "a vertex attribute has an unknown format", i);
            }
        }
        if (!viewInside(bundle.view, end)) return refuse(what, "a vertex view lies outside the data", i);
        if (!elementsFit(bundle.view)) return refuse(what, "a vertex view holds fewer bytes than count x stride", i);
        if (bundle.view.count > 0 && vertexSize(bundle) > bundle.view.stride) {
            return refuse(what, "a vertex is larger than its stride", i);
        }
    }
    if (!bundleIndicesExist(layout, what)) return false;
    for (size_t i = 0; i < layout.primitives.size(); ++i) {
        const auto &indexView = layout.primitives[i].indexView;
        if (!indexView) continue;
        if (indexView->stride != 1 && indexView->stride != 2 && indexView->stride != 4) {
            return refuse(what, "an index stride is not 1, 2 or 4", i);
        }
        if (!viewInside(*indexView, end)) return refuse(what, "an index view lies outside the data", i);
        if (!elementsFit(*indexView)) return refuse(what, "an index view holds fewer bytes than count x stride", i);
    }
    return checkExtras(layout, end, what);
}

bool checkEncodedLayout(const MeshStruct &layout, uint64_t end) {
    const char *what = "decode";
    for (size_t i = 0; i < layout.vertexBundles.size(); ++i) {
        const auto &view = layout.vertexBundles[i].view;
        if (!viewInside(view, end)) return refuse(what, "an encoded vertex stream lies outside the data", i);
        if (view.stride == 0 || view.stride > CODEC_MAX_VERTEX_SIZE || view.stride % 4 != 0) {
            return refuse(what, "an encoded vertex size is not a multiple of 4 from 4 to 256", i);
        }
        if (!decodedFits(view)) return refuse(what, "an encoded vertex stream cannot hold its vertices", i);
    }
    if (!bundleIndicesExist(layout, what)) return false;
    for (size_t i = 0; i < layout.primitives.size(); ++i) {
        const auto &view = layout.primitives[i].indexView;
        if (!view) continue;
        if (!viewInside(*view, end)) return refuse(what, "an encoded index stream lies outside the data", i);
        if (view->stride != 2 && view->stride != 4) return refuse(what, "an encoded index width is not 2 or 4", i);
        if (view->count % 3 != 0) return refuse(what, "an encoded index count is not a multiple of 3", i);
        if (!decodedFits(*view)) return refuse(what, "an encoded index stream cannot hold its indices", i);
    }
    return checkExtras(layout, end, what);
}

} // namespace ox::meshcheck
