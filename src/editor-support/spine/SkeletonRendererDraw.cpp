#include <algorithm>
#include <cstring>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "base/Log.h"
#include "core/assets/TextureBase.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/IOTypedArray.h"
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

uint8_t toByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

struct VertexColors {
    middleware::Color4B light;
    middleware::Color4B dark;
};

// Position, texture coordinates and colours of vertex i in the staging bytes.
struct VertexView {
    uint8_t *bytes;
    size_t stride;
    float *at(size_t i) const { return reinterpret_cast<float *>(bytes + i * stride); }
    void setColors(size_t i, const VertexColors &colors, bool tint) const {
        std::memcpy(bytes + i * stride + 20, &colors.light, 4);
        if (tint) {
            std::memcpy(bytes + i * stride + 24, &colors.dark, 4);
        }
    }
};

void writeDebugFloats(middleware::IOTypedArray *debug, std::initializer_list<float> values) {
    for (float v : values) {
        debug->writeFloat32(v);
    }
}

} // namespace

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
        _sharedBufferOffset->writeUint32(static_cast<uint32_t>(attachInfo->getCurPos() / 4));
    }
    const spine::Color &skeletonColor = _skeleton->getColor();
    if (skeletonColor.a == 0) {
        return;
    }
    const Mat4 &worldMatrix = _entity->getNode()->getWorldMatrix();
    bool inRange = _startSlotIndex == -1 && _endSlotIndex == -1;

    middleware::MeshBuffer *meshBuffer = manager->getMeshBuffer(_useTint ? 7 : 6);
    middleware::IOBuffer &vb = meshBuffer->getVB();
    middleware::IOBuffer &ib = meshBuffer->getIB();
    const size_t stride = _useTint ? 28 : 24;
    const size_t strideFloats = stride / 4;

    if (_debugSlots || _debugBones || _debugMesh) {
        if (_debugBuffer == nullptr) {
            _debugBuffer = new middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, MAX_DEBUG_BUFFER_SIZE);
        }
        // A frame that overflowed must not keep the next ones from writing.
        _debugBuffer->reset();
        _debugBuffer->setOutRange(false);
    }

    SkeletonDataInfo *info = _dataInfo != nullptr ? _dataInfo.get()
                                                  : SkeletonDataMgr::getInstance()->getSkeletonDataInfo(_uuid);
    if (info == nullptr) {
        return;
    }
    spine::VertexEffect *effect = _effectDelegate != nullptr ? _effectDelegate->getVertexEffect() : nullptr;
    if (effect != nullptr) {
        effect->begin(*_skeleton);
    }

    RenderDrawInfo *currentDrawInfo = nullptr;
    TextureBase *currentTexture = nullptr;
    int currentBlendMode = -1;
    int drawInfoIndex = 0;
    uint32_t currentIndexCount = 0;
    const float entityOpacity = _entity->getOpacity();

    spine::Vector<spine::Slot *> &drawOrder = _skeleton->getDrawOrder();
    for (size_t s = 0; s < drawOrder.size(); ++s) {
        spine::Slot *slot = drawOrder[s];
        if (!slot->getBone().isActive()) {
            continue;
        }
        const int slotIndex = slot->getData().getIndex();
        if (_startSlotIndex >= 0 && _startSlotIndex == slotIndex) {
            inRange = true;
        }
        if (!inRange) {
            _clipper->clipEnd(*slot);
            continue;
        }
        if (_endSlotIndex >= 0 && _endSlotIndex == slotIndex) {
            inRange = false;
        }
        spine::Attachment *attachment = slot->getAttachment();
        if (attachment == nullptr) {
            _clipper->clipEnd(*slot);
            continue;
        }
        AttachmentVertices *vertices = info->findAttachmentVertices(attachment);
        if (vertices == nullptr) {
            vertices = getAttachmentVertices(attachment);
        }
        if (!_slotTextureSet.empty()) {
            auto slotTexture = _slotTextureSet.find(slot);
            if (slotTexture != _slotTextureSet.end()) {
                attachment = slotTexture->second.attachment;
                vertices = slotTexture->second.attachmentVertices;
            }
        }
        // Clipping attachments draw nothing, so they have no template and must start their clip
        // before a missing template skips the slot.
        if (attachment != nullptr && attachment->getRTTI().isExactly(spine::ClippingAttachment::rtti)) {
            _clipper->clipStart(*slot, static_cast<spine::ClippingAttachment *>(attachment));
            continue;
        }
        if (vertices == nullptr || attachment == nullptr || !info->drawsTexture(*vertices)) {
            _clipper->clipEnd(*slot);
            continue;
        }

        const spine::Color *drawnColor = drawnAttachmentColor(attachment);
        const bool isRegion = attachment->getRTTI().isExactly(spine::RegionAttachment::rtti);
        if (drawnColor == nullptr || (isRegion && drawnColor->a == 0)) {
            _clipper->clipEnd(*slot);
            continue;
        }
        const spine::Color &attachmentColor = *drawnColor;
        const middleware::Triangles &triangles = *vertices->_triangles;
        size_t vertexCount = static_cast<size_t>(triangles.vertCount);
        size_t indexCount = static_cast<size_t>(triangles.indexCount);
        size_t vertexBytes = vertexCount * stride;
        size_t indexBytes = indexCount * 2;
        bool isFull = vb.reserve(vertexBytes);
        ib.reserve(indexBytes);
        if (vb.getCapacity() < vb.getCurPos() + vertexBytes || ib.getCapacity() < ib.getCurPos() + indexBytes) {
            vb.setOutRange(true);
            _clipper->clipEnd(*slot);
            continue;
        }
        VertexView view{vb.getCurBuffer(), stride};
        auto *indices = reinterpret_cast<uint16_t *>(ib.getCurBuffer());
        for (size_t i = 0; i < vertexCount; ++i) {
            float *v = view.at(i);
            if (_useTint) {
                v[3] = triangles.verts[i].u;
                v[4] = triangles.verts[i].v;
            } else {
                std::memcpy(v, &triangles.verts[i], sizeof(middleware::V3F_T2F_C4B));
            }
        }
        if (indexBytes > 0) {
            std::memcpy(indices, triangles.indices, indexBytes);
        }
        auto *positions = reinterpret_cast<float *>(view.bytes);
        computeDrawnPositions(*slot, attachment, vertexCount, positions, strideFloats);
        if (isRegion && _debugSlots && _debugBuffer != nullptr) {
            _debugBuffer->writeFloat32(1);
            _debugBuffer->writeFloat32(8);
            for (size_t i = 0; i < vertexCount; ++i) {
                writeDebugFloats(_debugBuffer, {view.at(i)[0], view.at(i)[1]});
            }
        }
        if (!isRegion) {
            auto *mesh = static_cast<spine::MeshAttachment *>(attachment);
            if (!_useTint) {
                const spine::Vector<float> &uvs = mesh->getUVs();
                for (size_t i = 0; i < vertexCount && 2 * i + 1 < uvs.size(); ++i) {
                    view.at(i)[3] = uvs[2 * i];
                    view.at(i)[4] = uvs[2 * i + 1];
                }
            }
            if (_debugMesh && _debugBuffer != nullptr) {
                _debugBuffer->writeFloat32(2);
                _debugBuffer->writeFloat32(static_cast<float>(indexCount * 2));
                for (size_t i = 0; i < indexCount; ++i) {
                    const float *v = view.at(indices[i]);
                    writeDebugFloats(_debugBuffer, {v[0], v[1]});
                }
            }
        }

        const spine::Color &slotColor = slot->getColor();
        const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * entityOpacity * 255;
        if (!(alpha > 0)) {
            _clipper->clipEnd(*slot);
            continue;
        }
        const float multiplier = _premultipliedAlpha ? alpha : 255;
        const float red = multiplier * attachmentColor.r * skeletonColor.r * _color[0];
        const float green = multiplier * attachmentColor.g * skeletonColor.g * _color[1];
        const float blue = multiplier * attachmentColor.b * skeletonColor.b * _color[2];
        VertexColors colors;
        colors.light = {toByte(red * slotColor.r), toByte(green * slotColor.g), toByte(blue * slotColor.b), toByte(alpha)};
        if (slot->hasDarkColor()) {
            const spine::Color &dark = slot->getDarkColor();
            colors.dark = {toByte(red * dark.r), toByte(green * dark.g), toByte(blue * dark.b), 0};
        }
        colors.dark.a = _premultipliedAlpha ? 255 : 0;

        if (_clipper->isClipping()) {
            _clipper->clipTriangles(positions, indices, indexCount, positions + 3, strideFloats);
            spine::Vector<unsigned short> &clippedTriangles = _clipper->getClippedTriangles();
            spine::Vector<float> &clippedVertices = _clipper->getClippedVertices();
            spine::Vector<float> &clippedUVs = _clipper->getClippedUVs();
            vertexCount = clippedVertices.size() / 2;
            indexCount = clippedTriangles.size();
            if (indexCount == 0 || vertexCount > kMaxVerticesPerDraw) {
                _clipper->clipEnd(*slot);
                continue;
            }
            vertexBytes = vertexCount * stride;
            indexBytes = indexCount * 2;
            isFull = vb.reserve(vertexBytes) || isFull;
            ib.reserve(indexBytes);
            if (vb.getCapacity() < vb.getCurPos() + vertexBytes || ib.getCapacity() < ib.getCurPos() + indexBytes) {
                vb.setOutRange(true);
                _clipper->clipEnd(*slot);
                continue;
            }
            view.bytes = vb.getCurBuffer();
            indices = reinterpret_cast<uint16_t *>(ib.getCurBuffer());
            std::memcpy(indices, clippedTriangles.buffer(), indexBytes);
            for (size_t i = 0; i < vertexCount; ++i) {
                float *v = view.at(i);
                v[0] = clippedVertices[2 * i];
                v[1] = clippedVertices[2 * i + 1];
                v[3] = clippedUVs[2 * i];
                v[4] = clippedUVs[2 * i + 1];
            }
        }
        for (size_t i = 0; i < vertexCount; ++i) {
            float *v = view.at(i);
            if (effect != nullptr) {
                effect->transform(v[0], v[1]);
            }
            v[2] = 0;
            view.setColors(i, colors, _useTint);
        }

        TextureBase *texture = vertices->_texture != nullptr ? vertices->_texture->getRealTexture() : nullptr;
        const int blendMode = static_cast<int>(slot->getData().getBlendMode());
        if (currentDrawInfo == nullptr || texture != currentTexture || blendMode != currentBlendMode || isFull) {
            if (currentDrawInfo != nullptr) {
                currentDrawInfo->setIbCount(currentIndexCount);
            }
            currentDrawInfo = requestDrawInfo(drawInfoIndex);
            _entity->addDynamicRenderDrawInfo(currentDrawInfo);
            const BlendFactors factors = blendFactorsFor(blendMode, _premultipliedAlpha);
            currentDrawInfo->setMaterial(requestMaterial(factors.src, factors.dst));
            currentDrawInfo->setTexture(texture != nullptr ? texture->getGFXTexture() : nullptr);
            currentDrawInfo->setSampler(texture != nullptr ? texture->getGFXSampler() : nullptr);
            currentDrawInfo->setMeshBuffer(meshBuffer->getUIMeshBuffer());
            currentDrawInfo->setIndexOffset(static_cast<uint32_t>(ib.getCurPos() / 2));
            currentBlendMode = blendMode;
            currentTexture = texture;
            currentIndexCount = 0;
            ++drawInfoIndex;
        }

        if (_batch) {
            for (size_t i = 0; i < vertexCount; ++i) {
                float *v = view.at(i);
                Vec3 point(v[0], v[1], 0);
                point.transformMat4(point, worldMatrix);
                v[0] = point.x;
                v[1] = point.y;
                v[2] = point.z;
            }
        }
        const size_t vertexOffset = vb.getCurPos() / stride;
        if (vertexBytes == 0 || indexBytes == 0) {
            _clipper->clipEnd(*slot);
            continue;
        }
        if (vertexOffset >= 1) {
            for (size_t i = 0; i < indexCount; ++i) {
                indices[i] = static_cast<uint16_t>(indices[i] + vertexOffset);
            }
        }
        vb.move(vertexBytes);
        ib.move(indexBytes);
        currentIndexCount += static_cast<uint32_t>(indexBytes / 2);
        _clipper->clipEnd(*slot);
    }
    _clipper->clipEnd();
    if (effect != nullptr) {
        effect->end();
    }
    if (currentDrawInfo != nullptr) {
        currentDrawInfo->setIbCount(currentIndexCount);
    }

    if (_attachEnabled || _debugBones) {
        spine::Vector<spine::Bone *> &bones = _skeleton->getBones();
        if (_debugBones && _debugBuffer != nullptr) {
            writeDebugFloats(_debugBuffer, {3, static_cast<float>(bones.size() * 4)});
        }
        for (size_t i = 0; i < bones.size(); ++i) {
            spine::Bone *bone = bones[i];
            const float matrix[16] = {bone->getA(), bone->getC(), 0, 0, bone->getB(), bone->getD(), 0, 0,
                                      0, 0, 1, 0, bone->getWorldX(), bone->getWorldY(), 0, 1};
            attachInfo->reserve(sizeof(matrix));
            attachInfo->writeBytes(matrix, sizeof(matrix));
            if (_debugBones && _debugBuffer != nullptr) {
                const float length = bone->getData().getLength();
                writeDebugFloats(_debugBuffer, {bone->getWorldX(), bone->getWorldY(),
                                                bone->getWorldX() + bone->getA() * length,
                                                bone->getWorldY() + bone->getC() * length});
            }
        }
    }

    if (_debugBuffer != nullptr) {
        if (_debugBuffer->isOutRange()) {
            _debugBuffer->reset();
            _debugBuffer->setOutRange(false);
            OX_LOGI("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
            OX_LOGI("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
        }
        _debugBuffer->writeFloat32(0);
    }
}

} // namespace ox
