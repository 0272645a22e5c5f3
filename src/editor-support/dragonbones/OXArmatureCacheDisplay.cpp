#include "editor-support/dragonbones/OXArmatureCacheDisplay.h"

#include <cmath>
#include <cstring>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "core/assets/TextureBase.h"
#include "core/scene-graph/Node.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/WorldClock.h"
#include "math/Vec3.h"

namespace dragonBones {

namespace {
constexpr std::size_t kVertexBytes = 24;
constexpr std::size_t kVertexFloats = 6;
} // namespace

OXArmatureCacheDisplay::OXArmatureCacheDisplay(const std::string &armatureName, const std::string &armatureKey,
                                               const std::string &atlasUUID, bool isShare)
: _eventObject(BaseObject::borrowObject<EventObject>()) {
    if (isShare) {
        _armatureCache = ArmatureCacheMgr::getInstance()->buildArmatureCache(armatureName, armatureKey, atlasUUID);
    } else {
        _armatureCache = new ArmatureCache(armatureName, armatureKey, atlasUUID);
    }
}

OXArmatureCacheDisplay::~OXArmatureCacheDisplay() { dispose(); }

void OXArmatureCacheDisplay::dispose() {
    _armatureCache = nullptr;
    _animationData = nullptr;
    if (_eventObject != nullptr) {
        _eventObject->returnToPool();
        _eventObject = nullptr;
    }
    stopSchedule();
}

void OXArmatureCacheDisplay::beginSchedule() { ox::middleware::MiddlewareManager::getInstance()->addTimer(this); }

void OXArmatureCacheDisplay::stopSchedule() {
    if (auto *manager = ox::middleware::MiddlewareManager::peekInstance()) {
        manager->removeTimer(this);
    }
    ox::emptyArray(_sharedBufferOffset);
}

void OXArmatureCacheDisplay::playAnimation(const std::string &name, int playTimes) {
    _playTimes = playTimes;
    _animationName = name;
    _animationData = _armatureCache != nullptr ? _armatureCache->buildAnimationData(name) : nullptr;
    _isAniComplete = false;
    _playCount = 0;
    _curFrameIndex = 0;
    _accTime = 0.0F;
}

void OXArmatureCacheDisplay::updateAnimationCache(const std::string &name) {
    if (_armatureCache != nullptr) {
        _armatureCache->resetAnimationData(name);
    }
}

void OXArmatureCacheDisplay::updateAllAnimationCache() {
    if (_armatureCache != nullptr) {
        _armatureCache->resetAllAnimationData();
    }
}

Armature *OXArmatureCacheDisplay::armature() const {
    OXArmatureDisplay *display = _armatureCache != nullptr ? _armatureCache->getArmatureDisplay() : nullptr;
    return display != nullptr ? display->armature() : nullptr;
}

Animation *OXArmatureCacheDisplay::getAnimation() const {
    Armature *owner = armature();
    return owner != nullptr ? owner->getAnimation() : nullptr;
}

void OXArmatureCacheDisplay::fire(const char *type) {
    if (_eventObject == nullptr) {
        return;
    }
    _eventObject->type = type;
    dispatchDBEvent(type, _eventObject);
}

void OXArmatureCacheDisplay::update(float dt) {
    OXFactory::getFactory();
    WorldClock *clock = OXFactory::getClock();
    if (_isAniComplete) {
        if (_animationData != nullptr && !_animationData->isComplete && _armatureCache != nullptr) {
            _armatureCache->updateToFrame(_animationName, -1);
        }
        return;
    }
    if (_animationData == nullptr || _armatureCache == nullptr) {
        return;
    }
    dt *= (clock != nullptr ? clock->timeScale : 1.0F) * _timeScale;
    if (_accTime <= 0.00001F && _playCount == 0) {
        fire(EventObject::START);
    }
    _accTime += dt;
    const float frameIndex = std::floor(_accTime / ArmatureCache::FrameTime);
    // A hostile time scale must not turn into an index outside the int range.
    const int index = frameIndex >= 0.0F && frameIndex < 1e9F ? static_cast<int>(frameIndex) : 0;
    if (!_animationData->isComplete) {
        _armatureCache->updateToFrame(_animationName, index);
    }
    const int frameCount = static_cast<int>(_animationData->getFrameCount());
    if (_animationData->isComplete && index >= frameCount - 1) {
        ++_playCount;
        _accTime = 0.0F;
        if (_playTimes > 0 && _playCount >= _playTimes) {
            _playCount = 0;
            _isAniComplete = true;
            _curFrameIndex = frameCount - 1;
        } else {
            _curFrameIndex = 0;
        }
        fire(EventObject::COMPLETE);
        fire(EventObject::LOOP_COMPLETE);
        return;
    }
    _curFrameIndex = index;
}

void OXArmatureCacheDisplay::render(float /*dt*/) {
    if (_animationData == nullptr || _curFrameIndex < 0 || _entity == nullptr) {
        return;
    }
    ArmatureCache::FrameData *frame = _animationData->getFrameData(static_cast<std::size_t>(_curFrameIndex));
    if (frame == nullptr) {
        return;
    }
    _entity->clearDynamicRenderDrawInfos();
    ox::emptyArray(_sharedBufferOffset);
    auto *manager = ox::middleware::MiddlewareManager::getInstance();
    ox::middleware::IOTypedArray *attachInfo = manager->getAttachInfoMgr().getBuffer();
    if (attachInfo == nullptr) {
        return;
    }
    _sharedBufferOffset->writeUint32(static_cast<uint32_t>(attachInfo->getCurPos() / 4));
    const auto &colors = frame->colors();
    if (frame->getSegmentCount() == 0 || colors.empty()) {
        return;
    }
    ox::middleware::MeshBuffer *meshBuffer = manager->getMeshBuffer(ox::middleware::VF_XYZUVC);
    ox::middleware::IOBuffer &vb = meshBuffer->getVB();
    ox::middleware::IOBuffer &ib = meshBuffer->getIB();
    ox::Node *node = _entity->getNode();
    const ox::Mat4 &nodeMatrix = node != nullptr ? node->getWorldMatrix() : ox::Mat4::IDENTITY;

    bool colorPass = _premultipliedAlpha;
    for (float c : _nodeColor) {
        colorPass = colorPass || std::fabs(c - 1.0F) > 0.0001F;
    }
    std::size_t run = 0;
    auto runColor = [&](std::size_t i) {
        const ox::middleware::Color4B &c = colors[i]->color;
        const float alpha = c.a * _nodeColor[3];
        const float factor = _premultipliedAlpha ? alpha / 255.0F : 1.0F;
        return ox::middleware::Color4B{colorChannel(c.r * _nodeColor[0] * factor), colorChannel(c.g * _nodeColor[1] * factor),
                                       colorChannel(c.b * _nodeColor[2] * factor), colorChannel(alpha)};
    };
    ox::middleware::Color4B color = runColor(0);
    std::size_t runEnd = colors[0]->vertexFloatOffset;

    std::size_t frameVertexBytes = 0, frameIndexBytes = 0;
    const auto &segments = frame->segments();
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const ArmatureCache::SegmentData &segment = *segments[s];
        ox::TextureBase *texture = segment.getTexture() != nullptr ? segment.getTexture()->getRealTexture() : nullptr;
        ox::RenderDrawInfo *info = openDrawInfo(static_cast<int>(s), texture, segment.blendMode);

        const std::size_t vertexBytes = segment.vertexFloatCount * 4;
        const std::size_t indexBytes = segment.indexCount * 2;
        vb.reserve(vertexBytes);
        const std::size_t vertexOffset = vb.getCurPos() / kVertexBytes;
        const bool inFrame = frameVertexBytes + vertexBytes <= frame->vb.getCurPos() &&
                             frameIndexBytes + indexBytes <= frame->ib.getCurPos();
        // Indices without their vertices would draw whatever the buffer held before.
        const bool vertexWritten = inFrame && vb.checkSpace(vertexBytes);
        if (vertexWritten) {
            auto *out = reinterpret_cast<float *>(vb.getCurBuffer());
            std::memcpy(out, frame->vb.getBuffer() + frameVertexBytes, vertexBytes);
            const std::size_t vertexCount = vertexBytes / kVertexBytes;
            for (std::size_t i = 0; i < vertexCount; ++i) {
                float *v = out + i * kVertexFloats;
                ox::Vec3 point(v[0], v[1], 0.0F);
                ox::Vec3::transformMat4(point, nodeMatrix, &point);
                v[0] = point.x;
                v[1] = point.y;
                v[2] = point.z;
            }
            if (colorPass) {
                std::size_t floatAt = frameVertexBytes / 4;
                for (std::size_t i = 0; i < vertexCount; ++i, floatAt += kVertexFloats) {
                    while (floatAt >= runEnd && run + 1 < colors.size()) {
                        ++run;
                        color = runColor(run);
                        runEnd = colors[run]->vertexFloatOffset;
                    }
                    std::memcpy(out + i * kVertexFloats + 5, &color, 4);
                }
            }
            vb.move(vertexBytes);
        }
        const std::size_t indexStart = ib.getCurPos();
        if (vertexWritten) {
            writeRebasedIndices(ib, reinterpret_cast<const uint16_t *>(frame->ib.getBuffer() + frameIndexBytes),
                                segment.indexCount, vertexOffset);
        }
        info->setMeshBuffer(meshBuffer->getUIMeshBuffer());
        info->setIndexOffset(static_cast<uint32_t>(indexStart / 2));
        info->setIbCount(static_cast<uint32_t>(segment.indexCount));
        frameVertexBytes += vertexBytes;
        frameIndexBytes += indexBytes;
    }

    if (_attachEnabled) {
        ox::middleware::writeBakedBones(*attachInfo, frame->bones());
    }
}

} // namespace dragonBones
