#include "editor-support/dragonbones/OXArmatureDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "base/Log.h"
#include "core/assets/TextureBase.h"
#include "core/scene-graph/Node.h"
#include "editor-support/dragonbones/OXSlot.h"
#include "editor-support/dragonbones/SlotWalk.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "math/Vec3.h"
#include "scene/MaterialInstance.h"

namespace dragonBones {

namespace {

constexpr std::size_t kVertexBytes = sizeof(OXSlot::Vertex);

OXSlot *asEngineSlot(Slot *slot) {
    return slot != nullptr && slot->getClassTypeIndex() == OXSlot::getTypeIndex() ? static_cast<OXSlot *>(slot) : nullptr;
}

} // namespace

// The draw info being filled and what decides when the next one opens.
struct OXArmatureDisplay::Segment {
    ox::middleware::MeshBuffer *meshBuffer{nullptr};
    const ox::Mat4 *nodeMatrix{nullptr};
    int blendMode{-1};
    ox::TextureBase *texture{nullptr};
    ox::RenderDrawInfo *drawInfo{nullptr};
    uint32_t indexCount{0};
    int drawInfoCount{0};
};

OXArmatureDisplay *OXArmatureDisplay::create() { return new (std::nothrow) OXArmatureDisplay(); }

OXArmatureDisplay::OXArmatureDisplay() = default;

OXArmatureDisplay::~OXArmatureDisplay() {
    dispose();
    delete _debugBuffer;
}

void OXArmatureDisplay::dbClear() {
    _armature = nullptr;
    release();
}

void OXArmatureDisplay::dispose() {
    if (_armature != nullptr) {
        Armature *armature = _armature;
        _armature = nullptr;
        armature->dispose();
    }
}

Animation *OXArmatureDisplay::getAnimation() const { return _armature != nullptr ? _armature->getAnimation() : nullptr; }

se::Object *OXArmatureDisplay::getDebugData() const {
    return _debugBuffer != nullptr ? _debugBuffer->getTypeArray() : nullptr;
}

const ox::Vec2 &OXArmatureDisplay::convertToRootSpace(float x, float y) {
    OXSlot *slot = _armature != nullptr ? asEngineSlot(_armature->getParent()) : nullptr;
    if (slot == nullptr) {
        _rootSpace.set(x, y);
        return _rootSpace;
    }
    slot->updateWorldMatrix();
    const float *m = slot->worldMatrix.m;
    _rootSpace.set(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
    return _rootSpace;
}

OXArmatureDisplay *OXArmatureDisplay::getRootDisplay() {
    Armature *armature = _armature;
    if (armature == nullptr || armature->getParent() == nullptr) {
        return this;
    }
    while (armature->getParent() != nullptr && armature->getParent()->getArmature() != nullptr) {
        armature = armature->getParent()->getArmature();
    }
    return static_cast<OXArmatureDisplay *>(armature->getDisplay());
}

void OXArmatureDisplay::dbRender() {
    ox::emptyArray(_sharedBufferOffset);
    if (_armature == nullptr || _armature->getParent() != nullptr || _entity == nullptr) {
        return;
    }
    _entity->clearDynamicRenderDrawInfos();
    auto *manager = ox::middleware::MiddlewareManager::getInstance();
    ox::middleware::IOTypedArray *attachInfo = manager->getAttachInfoMgr().getBuffer();
    if (attachInfo == nullptr) {
        return;
    }
    _sharedBufferOffset->writeUint32(static_cast<uint32_t>(attachInfo->getCurPos() / 4));

    Segment segment;
    segment.meshBuffer = manager->getMeshBuffer(ox::middleware::VF_XYZUVC);
    ox::Node *node = _entity->getNode();
    segment.nodeMatrix = node != nullptr ? &node->getWorldMatrix() : &ox::Mat4::IDENTITY;
    traverseArmature(_armature, 1.0F, segment);
    if (segment.drawInfo != nullptr) {
        segment.drawInfo->setIbCount(segment.indexCount);
    }
    if (_attachEnabled || _debugDraw) {
        exportBones();
    }
}

void OXArmatureDisplay::traverseArmature(Armature *armature, float parentOpacity, Segment &segment) {
    ox::middleware::IOBuffer &vb = segment.meshBuffer->getVB();
    ox::middleware::IOBuffer &ib = segment.meshBuffer->getIB();
    const float nodeAlpha = _nodeColor[3];
    auto onArmature = [](Armature *) {};
    auto onSlot = [&](OXSlot *slot, ox::middleware::Texture2D *texture, float opacity) {
        ox::TextureBase *engineTexture = texture->getRealTexture();
        const std::size_t vertexCount = static_cast<std::size_t>(slot->vertexCount);
        const std::size_t vertexBytes = vertexCount * kVertexBytes;
        const bool full = vb.reserve(vertexBytes);
        const int blendMode = static_cast<int>(slot->_blendMode);
        if (engineTexture != segment.texture || full || blendMode != segment.blendMode || segment.drawInfo == nullptr) {
            if (segment.drawInfo != nullptr) {
                segment.drawInfo->setIbCount(segment.indexCount);
            }
            segment.drawInfo = openDrawInfo(segment.drawInfoCount, engineTexture, blendMode);
            segment.drawInfo->setMeshBuffer(segment.meshBuffer->getUIMeshBuffer());
            segment.drawInfo->setIndexOffset(static_cast<uint32_t>(ib.getCurPos() / 2));
            segment.blendMode = blendMode;
            segment.texture = engineTexture;
            segment.indexCount = 0;
            ++segment.drawInfoCount;
        }

        const uint8_t alpha = colorChannel(slot->color.a * nodeAlpha * opacity);
        const float factor = _premultipliedAlpha ? alpha / 255.0F : 1.0F;
        const ox::middleware::Color4B color{colorChannel(slot->color.r * _nodeColor[0] * factor),
                                            colorChannel(slot->color.g * _nodeColor[1] * factor),
                                            colorChannel(slot->color.b * _nodeColor[2] * factor), alpha};
        static ox::Mat4 worldMatrix;
        ox::Mat4::multiply(*segment.nodeMatrix, slot->worldMatrix, &worldMatrix);
        slot->fillWorldVertices(worldMatrix, color);

        const std::size_t vertexOffset = vb.getCurPos() / kVertexBytes;
        const std::size_t indexCount = static_cast<std::size_t>(slot->indexCount);
        // Indices without their vertices would draw whatever the buffer held before.
        if (!vb.checkSpace(vertexBytes)) {
            return;
        }
        vb.writeBytes(slot->worldVertices.get(), vertexBytes);
        writeRebasedIndices(ib, slot->indices.get(), indexCount, vertexOffset);
        segment.indexCount += static_cast<uint32_t>(indexCount);
    };
    walkDrawnSlots(armature, parentOpacity, onArmature, onSlot);
}

void OXArmatureDisplay::exportBones() {
    ox::middleware::IOTypedArray *attachInfo = ox::middleware::MiddlewareManager::getInstance()->getAttachInfoMgr().getBuffer();
    const std::vector<Bone *> &bones = _armature->getBones();
    if (_debugDraw) {
        if (_debugBuffer == nullptr) {
            _debugBuffer = new ox::middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, MAX_DEBUG_BUFFER_SIZE);
        }
        // Each frame starts clean: one frame with too many bones must not silence the later ones.
        _debugBuffer->reset();
        _debugBuffer->setOutRange(false);
        _debugBuffer->writeFloat32(static_cast<float>(bones.size() * 4));
    }
    for (Bone *bone : bones) {
        const Matrix &g = bone->globalTransformMatrix;
        float matrix[16];
        boneMatrix(g, matrix);
        if (attachInfo != nullptr) {
            attachInfo->reserve(sizeof(matrix));
            attachInfo->writeBytes(matrix, sizeof(matrix));
        }
        if (_debugDraw) {
            const float length = std::max(bone->getBoneData() != nullptr ? bone->getBoneData()->length : 0.0F, 5.0F);
            for (float v : {g.tx, g.ty, g.a * length + g.tx, g.b * length + g.ty}) {
                _debugBuffer->writeFloat32(v);
            }
        }
    }
    if (_debugBuffer != nullptr && _debugBuffer->isOutRange()) {
        std::memset(_debugBuffer->getBuffer(), 0, sizeof(float));
        OX_LOGI("Dragonbones debug data is too large,debug buffer has no space to put in it!!!!!!!!!!");
        OX_LOGI("You can adjust MAX_DEBUG_BUFFER_SIZE in MiddlewareMacro");
    }
}

} // namespace dragonBones
