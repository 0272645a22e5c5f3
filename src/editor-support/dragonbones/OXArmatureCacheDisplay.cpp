#include "editor-support/dragonbones/OXArmatureCacheDisplay.h"

#include <cmath>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "core/assets/TextureBase.h"
#include "core/scene-graph/Node.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/middleware/BakedFrameRender.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones {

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
    if (frame->getSegmentCount() == 0 || frame->getColorCount() == 0) {
        return;
    }
    ox::Node *node = _entity->getNode();
    ox::middleware::BakedFrameDraw<ArmatureCache::ColorData> draw;
    draw.transform = node != nullptr ? &node->getWorldMatrix() : &ox::Mat4::IDENTITY;
    bool colorPass = _premultipliedAlpha;
    for (float c : _nodeColor) {
        colorPass = colorPass || std::fabs(c - 1.0F) > 0.0001F;
    }
    if (colorPass) {
        draw.recolour = [this](const ArmatureCache::ColorData &run) {
            const ox::middleware::Color4B &c = run.color;
            const float alpha = c.a * _nodeColor[3];
            const float factor = _premultipliedAlpha ? alpha / 255.0F : 1.0F;
            return ox::middleware::VertexColors{{colorChannel(c.r * _nodeColor[0] * factor), colorChannel(c.g * _nodeColor[1] * factor),
                                                 colorChannel(c.b * _nodeColor[2] * factor), colorChannel(alpha)},
                                                {}};
        };
    }
    draw.openDrawInfo = [this](std::size_t index, const ox::middleware::BakedSegment &segment) {
        ox::TextureBase *texture = segment.getTexture() != nullptr ? segment.getTexture()->getRealTexture() : nullptr;
        return openDrawInfo(static_cast<int>(index), texture, segment.blendMode);
    };
    ox::middleware::renderBakedFrame(*frame, *manager->getMeshBuffer(ox::middleware::VF_XYZUVC), draw);

    if (_attachEnabled) {
        ox::middleware::writeBakedBones(*attachInfo, frame->bones());
    }
}

} // namespace dragonBones
