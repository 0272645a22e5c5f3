#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "2d/RenderDrawInfo.h"
#include "editor-support/middleware/BakedFrames.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareColor.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace ox::middleware {

// The colours a recoloured vertex gets; the dark one only in the two-colour format.
struct VertexColors {
    Color4B light;
    Color4B dark;
};

// What a cached display decides of the copy of its baked frame.
template <typename ColorRun>
struct BakedFrameDraw {
    // Positions are moved by it when set; left in the skeleton's space otherwise.
    const Mat4 *transform{nullptr};
    // The colours of a colour run; unset: the baked colours are drawn as they are.
    std::function<VertexColors(const ColorRun &)> recolour;
    // The draw info of segment i, in the render entity, with the segment's texture and blend.
    std::function<RenderDrawInfo *(std::size_t index, const BakedSegment &segment)> openDrawInfo;
};

// Copies a baked frame's segments into the mesh buffer, in the mesh buffer's vertex format (the
// frame's), with each segment's indices rebased on where its vertices landed, and points one draw
// info per segment at them.
//
// A frame whose data ends before its segments do (its baking ran out of room) is drawn up to
// the last segment it holds whole. The segments lie one after another, so none after that one
// is held either, and a draw info for them would draw indices that were never written.
template <typename ColorRun>
void renderBakedFrame(const BakedFrame<ColorRun> &frame, MeshBuffer &meshBuffer, const BakedFrameDraw<ColorRun> &draw) {
    const auto &segments = frame.segments();
    const auto &colors = frame.colors();
    if (segments.empty() || colors.empty()) {
        return;
    }
    const int format = meshBuffer.getVertexFormat();
    const std::size_t stride = vertexBytesOf(format);
    const std::size_t strideFloats = static_cast<std::size_t>(format);
    IOBuffer &vb = meshBuffer.getVB();
    IOBuffer &ib = meshBuffer.getIB();

    std::size_t run = 0;
    VertexColors runColors = draw.recolour ? draw.recolour(*colors[0]) : VertexColors{};
    std::size_t frameVertexBytes = 0;
    std::size_t frameIndexBytes = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const BakedSegment &segment = *segments[s];
        const std::size_t vertexBytes = segment.vertexFloatCount * sizeof(float);
        const std::size_t indexBytes = segment.indexCount * INDEX_BYTES;
        if (frameVertexBytes + vertexBytes > frame.vb.getCurPos() || frameIndexBytes + indexBytes > frame.ib.getCurPos()) {
            break;
        }
        RenderDrawInfo *info = draw.openDrawInfo(s, segment);

        // The reserve may move the staged pair out and start the next one: offsets come after it.
        vb.reserve(vertexBytes);
        const std::size_t vertexOffset = vb.getCurPos() / stride;
        if (vertexBytes > 0 && vb.checkSpace(vertexBytes)) {
            auto *out = reinterpret_cast<float *>(vb.getCurBuffer());
            std::memcpy(out, frame.vb.getBuffer() + frameVertexBytes, vertexBytes);
            const std::size_t vertexCount = vertexBytes / stride;
            if (draw.transform != nullptr) {
                for (std::size_t i = 0; i < vertexCount; ++i) {
                    float *v = out + i * strideFloats;
                    Vec3 point(v[0], v[1], 0.0F);
                    Vec3::transformMat4(point, *draw.transform, &point);
                    v[0] = point.x;
                    v[1] = point.y;
                    v[2] = point.z;
                }
            }
            if (draw.recolour) {
                std::size_t floatAt = frameVertexBytes / sizeof(float);
                for (std::size_t i = 0; i < vertexCount; ++i, floatAt += strideFloats) {
                    // Past every run that ends here: a run of no vertices colours none.
                    while (floatAt >= colors[run]->vertexFloatOffset && run + 1 < colors.size()) {
                        runColors = draw.recolour(*colors[++run]);
                    }
                    auto *vertex = reinterpret_cast<uint8_t *>(out + i * strideFloats);
                    std::memcpy(vertex + VERTEX_COLOR_BYTE, &runColors.light, sizeof(Color4B));
                    if (format == VF_XYZUVCC) {
                        std::memcpy(vertex + VERTEX_DARK_COLOR_BYTE, &runColors.dark, sizeof(Color4B));
                    }
                }
            }
            vb.move(vertexBytes);
        }

        ib.reserve(indexBytes);
        const std::size_t indexStart = ib.getCurPos();
        if (indexBytes > 0 && ib.checkSpace(indexBytes)) {
            const auto *from = reinterpret_cast<const uint16_t *>(frame.ib.getBuffer() + frameIndexBytes);
            auto *to = reinterpret_cast<uint16_t *>(ib.getCurBuffer());
            for (std::size_t i = 0; i < segment.indexCount; ++i) {
                to[i] = static_cast<uint16_t>(from[i] + vertexOffset);
            }
            ib.move(indexBytes);
        }
        info->setMeshBuffer(meshBuffer.getUIMeshBuffer());
        info->setIndexOffset(static_cast<uint32_t>(indexStart / INDEX_BYTES));
        info->setIbCount(static_cast<uint32_t>(segment.indexCount));
        frameVertexBytes += vertexBytes;
        frameIndexBytes += indexBytes;
    }
}

} // namespace ox::middleware
