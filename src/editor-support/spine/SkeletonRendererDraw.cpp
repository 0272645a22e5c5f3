// One frame of a skeleton renderer: each visible slot's vertices and indices go into the shared
// middleware mesh buffer of the renderer's vertex format, runs of one texture and blend mode
// become draw infos on the render entity, and bones go to the attach-info and debug arrays.
#include <algorithm>
#include <cstring>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "base/Log.h"
#include "core/assets/TextureBase.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonRenderer.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "editor-support/spine/VertexEffectDelegate.h"
#include "math/Vec3.h"
#include "scene/MaterialInstance.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonClipping.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"
#include "spine/VertexEffect.h"

namespace ox {

namespace {

// One draw holds at most this many vertices: its indices are 16-bit.
constexpr size_t kMaxVerticesPerDraw = 65535;
using middleware::INDEX_BYTES;
using middleware::VERTEX_UV_FLOAT;
// Debug array records: a kind and the count of floats that follow, then those floats; a frame
// ends with kDebugEnd.
constexpr float kDebugEnd = 0, kDebugRegion = 1, kDebugMesh = 2, kDebugBones = 3;
constexpr float kRegionDebugFloats = 8; // four corners
constexpr size_t kBoneDebugFloats = 4;  // a line from the bone's origin along its length

uint8_t toByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

void writeDebugFloats(middleware::IOTypedArray *debug, std::initializer_list<float> values) {
    for (float v : values) {
        debug->writeFloat32(v);
    }
}

} // namespace

// What one frame writes into and the draw info it is filling.
struct SkeletonRenderer::FrameDraw {
    middleware::MeshBuffer *meshBuffer;
    middleware::IOBuffer &vb;
    middleware::IOBuffer &ib;
    size_t stride;
    size_t strideFloats;
    SkeletonDataInfo &info;
    spine::VertexEffect *effect;
    const spine::Color &skeletonColor;
    const Mat4 &worldMatrix;
    float entityOpacity;
    bool inRange;
    RenderDrawInfo *drawInfo{nullptr};
    TextureBase *texture{nullptr};
    int blendMode{-1};
    int drawInfoIndex{0};
    uint32_t drawIndexCount{0};
};

// One slot's geometry staged at the write positions of the mesh buffer.
struct SkeletonRenderer::SlotGeometry {
    struct Colors {
        middleware::Color4B light;
        middleware::Color4B dark;
    };
    // Position, texture coordinates and colours of vertex i in the staging bytes.
    struct VertexView {
        uint8_t *bytes;
        size_t stride;
        float *at(size_t i) const { return reinterpret_cast<float *>(bytes + i * stride); }
        void setColors(size_t i, const Colors &colors, bool tint) const {
            std::memcpy(bytes + i * stride + middleware::VERTEX_COLOR_BYTE, &colors.light, sizeof(colors.light));
            if (tint) {
                std::memcpy(bytes + i * stride + middleware::VERTEX_DARK_COLOR_BYTE, &colors.dark, sizeof(colors.dark));
            }
        }
    };

    spine::Attachment *attachment{nullptr};
    AttachmentVertices *vertices{nullptr};
    const spine::Color *attachmentColor{nullptr};
    bool isRegion{false};
    VertexView view{nullptr, 0};
    uint16_t *indices{nullptr};
    size_t vertexCount{0};
    size_t indexCount{0};
    // A new pair of the mesh buffer was begun for it: it needs a draw info of its own.
    bool startsBuffer{false};
    size_t vertexBytes(size_t stride) const { return vertexCount * stride; }
    size_t indexBytes() const { return indexCount * INDEX_BYTES; }
};

void SkeletonRenderer::render(float /*deltaTime*/) {
    if (_skeleton == nullptr || _entity == nullptr || _entity->getNode() == nullptr) {
        return;
    }
    _entity->clearDynamicRenderDrawInfos();
    emptyArray(_sharedBufferOffset);

    auto *manager = middleware::MiddlewareManager::getInstance();
    middleware::IOTypedArray *attachInfo = manager->getAttachInfoMgr().getBuffer();
    if (attachInfo == nullptr) {
        return;
    }
    if (_sharedBufferOffset != nullptr) {
        _sharedBufferOffset->writeUint32(static_cast<uint32_t>(attachInfo->getCurPos() / sizeof(float)));
    }
    if (_skeleton->getColor().a == 0) {
        return;
    }
    beginDebugFrame();
    SkeletonDataInfo *info = _dataInfo != nullptr ? _dataInfo.get()
                                                  : SkeletonDataMgr::getInstance()->getSkeletonDataInfo(_uuid);
    if (info == nullptr) {
        return;
    }
    const int format = _useTint ? middleware::VF_XYZUVCC : middleware::VF_XYZUVC;
    middleware::MeshBuffer *meshBuffer = manager->getMeshBuffer(format);
    const size_t strideFloats = static_cast<size_t>(format);
    FrameDraw frame{meshBuffer,
                    meshBuffer->getVB(),
                    meshBuffer->getIB(),
                    middleware::vertexBytesOf(format),
                    strideFloats,
                    *info,
                    _effectDelegate != nullptr ? _effectDelegate->getVertexEffect() : nullptr,
                    _skeleton->getColor(),
                    _entity->getNode()->getWorldMatrix(),
                    _entity->getOpacity(),
                    _startSlotIndex == -1 && _endSlotIndex == -1};
    if (frame.effect != nullptr) {
        frame.effect->begin(*_skeleton);
    }
    forEachActiveSlot([&](spine::Slot &slot) { drawSlot(frame, slot); });
    if (frame.effect != nullptr) {
        frame.effect->end();
    }
    if (frame.drawInfo != nullptr) {
        frame.drawInfo->setIbCount(frame.drawIndexCount);
    }
    writeBones(*attachInfo);
    endDebugFrame();
}

void SkeletonRenderer::drawSlot(FrameDraw &frame, spine::Slot &slot) {
    SlotGeometry geometry;
    // Every way out but a clip's start ends the slot's part of a clip.
    const bool drawn = slotInRange(frame, slot) && selectAttachment(frame, slot, geometry) &&
                       stageTemplate(frame, slot, geometry) && shadeAndClip(frame, slot, geometry);
    if (drawn) {
        continueDrawInfo(frame, slot, geometry);
        commitGeometry(frame, geometry);
    }
    if (geometry.attachment == nullptr ||
        !geometry.attachment->getRTTI().isExactly(spine::ClippingAttachment::rtti)) {
        _clipper->clipEnd(slot);
    }
}

bool SkeletonRenderer::slotInRange(FrameDraw &frame, spine::Slot &slot) const {
    const int slotIndex = slot.getData().getIndex();
    if (_startSlotIndex >= 0 && _startSlotIndex == slotIndex) {
        frame.inRange = true;
    }
    if (!frame.inRange) {
        return false;
    }
    if (_endSlotIndex >= 0 && _endSlotIndex == slotIndex) {
        frame.inRange = false;
    }
    return true;
}

bool SkeletonRenderer::selectAttachment(FrameDraw &frame, spine::Slot &slot, SlotGeometry &geometry) {
    spine::Attachment *attachment = slot.getAttachment();
    if (attachment == nullptr) {
        return false;
    }
    AttachmentVertices *vertices = frame.info.findAttachmentVertices(attachment);
    if (vertices == nullptr) {
        vertices = getAttachmentVertices(attachment);
    }
    if (!_slotTextureSet.empty()) {
        auto slotTexture = _slotTextureSet.find(&slot);
        if (slotTexture != _slotTextureSet.end()) {
            attachment = slotTexture->second.attachment;
            vertices = slotTexture->second.attachmentVertices;
        }
    }
    geometry.attachment = attachment;
    // Clipping attachments draw nothing, so they have no template and must start their clip
    // before a missing template skips the slot.
    if (attachment != nullptr && attachment->getRTTI().isExactly(spine::ClippingAttachment::rtti)) {
        _clipper->clipStart(slot, static_cast<spine::ClippingAttachment *>(attachment));
        return false;
    }
    if (vertices == nullptr || attachment == nullptr || !frame.info.drawsTexture(*vertices)) {
        return false;
    }
    geometry.vertices = vertices;
    geometry.attachmentColor = drawnAttachmentColor(attachment);
    geometry.isRegion = attachment->getRTTI().isExactly(spine::RegionAttachment::rtti);
    return geometry.attachmentColor != nullptr && !(geometry.isRegion && geometry.attachmentColor->a == 0);
}

bool SkeletonRenderer::reserveGeometry(FrameDraw &frame, SlotGeometry &geometry) {
    const size_t vertexBytes = geometry.vertexBytes(frame.stride);
    const size_t indexBytes = geometry.indexBytes();
    geometry.startsBuffer = frame.vb.reserve(vertexBytes) || geometry.startsBuffer;
    frame.ib.reserve(indexBytes);
    if (frame.vb.getCapacity() < frame.vb.getCurPos() + vertexBytes ||
        frame.ib.getCapacity() < frame.ib.getCurPos() + indexBytes) {
        frame.vb.setOutRange(true);
        return false;
    }
    geometry.view = SlotGeometry::VertexView{frame.vb.getCurBuffer(), frame.stride};
    geometry.indices = reinterpret_cast<uint16_t *>(frame.ib.getCurBuffer());
    return true;
}

bool SkeletonRenderer::stageTemplate(FrameDraw &frame, spine::Slot &slot, SlotGeometry &geometry) {
    const middleware::Triangles &triangles = *geometry.vertices->_triangles;
    geometry.vertexCount = static_cast<size_t>(triangles.vertCount);
    geometry.indexCount = static_cast<size_t>(triangles.indexCount);
    if (!reserveGeometry(frame, geometry)) {
        return false;
    }
    const SlotGeometry::VertexView &view = geometry.view;
    for (size_t i = 0; i < geometry.vertexCount; ++i) {
        float *v = view.at(i);
        if (_useTint) {
            v[VERTEX_UV_FLOAT] = triangles.verts[i].u;
            v[VERTEX_UV_FLOAT + 1] = triangles.verts[i].v;
        } else {
            std::memcpy(v, &triangles.verts[i], sizeof(middleware::V3F_T2F_C4B));
        }
    }
    if (geometry.indexCount > 0) {
        std::memcpy(geometry.indices, triangles.indices, geometry.indexBytes());
    }
    computeDrawnPositions(slot, geometry.attachment, geometry.vertexCount, view.at(0), frame.strideFloats);
    if (geometry.isRegion) {
        if (_debugSlots && _debugBuffer != nullptr) {
            writeDebugFloats(_debugBuffer, {kDebugRegion, kRegionDebugFloats});
            for (size_t i = 0; i < geometry.vertexCount; ++i) {
                writeDebugFloats(_debugBuffer, {view.at(i)[0], view.at(i)[1]});
            }
        }
        return true;
    }
    auto *mesh = static_cast<spine::MeshAttachment *>(geometry.attachment);
    if (!_useTint) {
        const spine::Vector<float> &uvs = mesh->getUVs();
        for (size_t i = 0; i < geometry.vertexCount && 2 * i + 1 < uvs.size(); ++i) {
            view.at(i)[VERTEX_UV_FLOAT] = uvs[2 * i];
            view.at(i)[VERTEX_UV_FLOAT + 1] = uvs[2 * i + 1];
        }
    }
    if (_debugMesh && _debugBuffer != nullptr) {
        writeDebugFloats(_debugBuffer, {kDebugMesh, static_cast<float>(geometry.indexCount * 2)});
        for (size_t i = 0; i < geometry.indexCount; ++i) {
            const float *v = view.at(geometry.indices[i]);
            writeDebugFloats(_debugBuffer, {v[0], v[1]});
        }
    }
    return true;
}

bool SkeletonRenderer::shadeAndClip(FrameDraw &frame, spine::Slot &slot, SlotGeometry &geometry) {
    const spine::Color &skeletonColor = frame.skeletonColor;
    const spine::Color &attachmentColor = *geometry.attachmentColor;
    const spine::Color &slotColor = slot.getColor();
    const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * frame.entityOpacity * 255;
    if (!(alpha > 0)) {
        return false;
    }
    const float multiplier = _premultipliedAlpha ? alpha : 255;
    const float red = multiplier * attachmentColor.r * skeletonColor.r * _color[0];
    const float green = multiplier * attachmentColor.g * skeletonColor.g * _color[1];
    const float blue = multiplier * attachmentColor.b * skeletonColor.b * _color[2];
    SlotGeometry::Colors colors;
    colors.light = {toByte(red * slotColor.r), toByte(green * slotColor.g), toByte(blue * slotColor.b), toByte(alpha)};
    if (slot.hasDarkColor()) {
        const spine::Color &dark = slot.getDarkColor();
        colors.dark = {toByte(red * dark.r), toByte(green * dark.g), toByte(blue * dark.b), 0};
    }
    colors.dark.a = _premultipliedAlpha ? 255 : 0;

    if (_clipper->isClipping() && !clipGeometry(frame, geometry)) {
        return false;
    }
    for (size_t i = 0; i < geometry.vertexCount; ++i) {
        float *v = geometry.view.at(i);
        if (frame.effect != nullptr) {
            frame.effect->transform(v[0], v[1]);
        }
        v[2] = 0;
        geometry.view.setColors(i, colors, _useTint);
    }
    return true;
}

bool SkeletonRenderer::clipGeometry(FrameDraw &frame, SlotGeometry &geometry) {
    auto *positions = geometry.view.at(0);
    _clipper->clipTriangles(positions, geometry.indices, geometry.indexCount, positions + VERTEX_UV_FLOAT, frame.strideFloats);
    spine::Vector<unsigned short> &clippedTriangles = _clipper->getClippedTriangles();
    spine::Vector<float> &clippedVertices = _clipper->getClippedVertices();
    spine::Vector<float> &clippedUVs = _clipper->getClippedUVs();
    geometry.vertexCount = clippedVertices.size() / 2;
    geometry.indexCount = clippedTriangles.size();
    if (geometry.indexCount == 0 || geometry.vertexCount > kMaxVerticesPerDraw || !reserveGeometry(frame, geometry)) {
        return false;
    }
    std::memcpy(geometry.indices, clippedTriangles.buffer(), geometry.indexBytes());
    for (size_t i = 0; i < geometry.vertexCount; ++i) {
        float *v = geometry.view.at(i);
        v[0] = clippedVertices[2 * i];
        v[1] = clippedVertices[2 * i + 1];
        v[VERTEX_UV_FLOAT] = clippedUVs[2 * i];
        v[VERTEX_UV_FLOAT + 1] = clippedUVs[2 * i + 1];
    }
    return true;
}

void SkeletonRenderer::continueDrawInfo(FrameDraw &frame, spine::Slot &slot, const SlotGeometry &geometry) {
    TextureBase *texture = geometry.vertices->_texture != nullptr ? geometry.vertices->_texture->getRealTexture() : nullptr;
    const int blendMode = static_cast<int>(slot.getData().getBlendMode());
    if (frame.drawInfo != nullptr && texture == frame.texture && blendMode == frame.blendMode && !geometry.startsBuffer) {
        return;
    }
    if (frame.drawInfo != nullptr) {
        frame.drawInfo->setIbCount(frame.drawIndexCount);
    }
    frame.drawInfo = requestDrawInfo(frame.drawInfoIndex++);
    _entity->addDynamicRenderDrawInfo(frame.drawInfo);
    const BlendFactors factors = blendFactorsFor(blendMode, _premultipliedAlpha);
    frame.drawInfo->setMaterial(requestMaterial(factors.src, factors.dst));
    frame.drawInfo->setTexture(texture != nullptr ? texture->getGFXTexture() : nullptr);
    frame.drawInfo->setSampler(texture != nullptr ? texture->getGFXSampler() : nullptr);
    frame.drawInfo->setMeshBuffer(frame.meshBuffer->getUIMeshBuffer());
    frame.drawInfo->setIndexOffset(static_cast<uint32_t>(frame.ib.getCurPos() / INDEX_BYTES));
    frame.blendMode = blendMode;
    frame.texture = texture;
    frame.drawIndexCount = 0;
}

void SkeletonRenderer::commitGeometry(FrameDraw &frame, SlotGeometry &geometry) {
    if (_batch) {
        for (size_t i = 0; i < geometry.vertexCount; ++i) {
            float *v = geometry.view.at(i);
            Vec3 point(v[0], v[1], 0);
            point.transformMat4(point, frame.worldMatrix);
            v[0] = point.x;
            v[1] = point.y;
            v[2] = point.z;
        }
    }
    const size_t vertexBytes = geometry.vertexBytes(frame.stride);
    const size_t indexBytes = geometry.indexBytes();
    if (vertexBytes == 0 || indexBytes == 0) {
        return;
    }
    // Indices count from the first vertex of the buffer pair, not of the slot.
    const size_t vertexOffset = frame.vb.getCurPos() / frame.stride;
    if (vertexOffset >= 1) {
        for (size_t i = 0; i < geometry.indexCount; ++i) {
            geometry.indices[i] = static_cast<uint16_t>(geometry.indices[i] + vertexOffset);
        }
    }
    frame.vb.move(vertexBytes);
    frame.ib.move(indexBytes);
    frame.drawIndexCount += static_cast<uint32_t>(geometry.indexCount);
}

void SkeletonRenderer::writeBones(middleware::IOTypedArray &attachInfo) {
    if (!_attachEnabled && !_debugBones) {
        return;
    }
    spine::Vector<spine::Bone *> &bones = _skeleton->getBones();
    const bool debug = _debugBones && _debugBuffer != nullptr;
    if (debug) {
        writeDebugFloats(_debugBuffer, {kDebugBones, static_cast<float>(bones.size() * kBoneDebugFloats)});
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        spine::Bone &bone = *bones[i];
        // The bone's world transform as a column-major 4×4 matrix.
        const float matrix[16] = {bone.getA(), bone.getC(), 0, 0, bone.getB(), bone.getD(), 0, 0,
                                  0, 0, 1, 0, bone.getWorldX(), bone.getWorldY(), 0, 1};
        attachInfo.reserve(sizeof(matrix));
        attachInfo.writeBytes(matrix, sizeof(matrix));
        if (debug) {
            const float length = bone.getData().getLength();
            writeDebugFloats(_debugBuffer, {bone.getWorldX(), bone.getWorldY(), bone.getWorldX() + bone.getA() * length,
                                            bone.getWorldY() + bone.getC() * length});
        }
    }
}

void SkeletonRenderer::beginDebugFrame() {
    if (!_debugSlots && !_debugBones && !_debugMesh) {
        return;
    }
    if (_debugBuffer == nullptr) {
        _debugBuffer = new middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, MAX_DEBUG_BUFFER_SIZE);
    }
    // A frame that overflowed must not keep the next ones from writing.
    _debugBuffer->reset();
    _debugBuffer->setOutRange(false);
}

void SkeletonRenderer::endDebugFrame() {
    if (_debugBuffer == nullptr) {
        return;
    }
    if (_debugBuffer->isOutRange()) {
        _debugBuffer->reset();
        _debugBuffer->setOutRange(false);
        OX_LOGI("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
        OX_LOGI("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
    }
    _debugBuffer->writeFloat32(kDebugEnd);
}

} // namespace ox
