#include "editor-support/spine/SkeletonCacheAnimation.h"

#include <cmath>

#include "2d/RenderEntity.h"
#include "base/DeferredReleasePool.h"
#include "core/assets/TextureBase.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/BakedFrameRender.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "spine/Skeleton.h"

namespace ox {

namespace {

constexpr float kFrameRate = 60.0F;
SkeletonCacheMgr *gCacheMgr = nullptr;

uint8_t roundToByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= 255 ? 255 : static_cast<uint8_t>(std::lround(value));
}

} // namespace

SkeletonCacheAnimation::SkeletonCacheAnimation(const std::string &uuid, bool isShare) {
    if (isShare) {
        _skeletonCache = SkeletonCacheMgr::getInstance()->buildSkeletonCache(uuid);
    } else {
        _skeletonCache = new SkeletonCache();
        _skeletonCache->initWithUUID(uuid);
    }
    // Its frames and its skeleton (which script reaches through getSkeleton) are the cache's: a
    // shared cache set up again meanwhile would free both under this animation.
    if (_skeletonCache != nullptr) _skeletonCache->lendSkeleton();
    _sharedBufferOffset = new middleware::IOTypedArray(se::Object::TypedArrayType::UINT32, 8);
}

SkeletonCacheAnimation::~SkeletonCacheAnimation() {
    delete _sharedBufferOffset;
    _sharedBufferOffset = nullptr;
    if (_skeletonCache != nullptr) _skeletonCache->giveSkeletonBack();
    _skeletonCache = nullptr;
    _animationQueue.clear();
    _headAnimation.reset();
    // The middleware manager forgets this display as its base goes.
    _entity = nullptr;
}

void SkeletonCacheAnimation::startAnimation(const std::string &name, bool loop) {
    _playTimes = loop ? 0 : 1;
    _animationName = name;
    _animationData = _skeletonCache->buildAnimationData(name);
    _isAniComplete = false;
    _playCount = 0;
    _curFrameIndex = 0;
    _accTime = 0;
}

void SkeletonCacheAnimation::update(float deltaTime) {
    if (_paused || _skeletonCache == nullptr) {
        return;
    }
    const float dt = deltaTime * SkeletonAnimation::getGlobalTimeScale() * _timeScale;
    if (_isAniComplete) {
        if (_animationQueue.empty() && _headAnimation == nullptr) {
            if (_animationData != nullptr && !_animationData->isComplete) {
                _skeletonCache->updateToFrame(_animationName, -1);
            }
            return;
        }
        if (_headAnimation == nullptr) {
            _headAnimation = std::move(_animationQueue.front());
            _animationQueue.pop_front();
            if (_headAnimation == nullptr) {
                return;
            }
        }
        _accTime += dt;
        if (_accTime > _headAnimation->delay) {
            const std::unique_ptr<QueuedAnimation> next = std::move(_headAnimation);
            startAnimation(next->animationName, next->loop);
        }
        // The finished animation holds its last frame while the next one waits.
        return;
    }
    if (_animationData == nullptr) {
        return;
    }
    if (_accTime <= 0.00001F && _playCount == 0 && _startListener) {
        _startListener(_animationName);
    }
    _accTime += dt;
    int frameIndex = static_cast<int>(std::floor(_accTime * kFrameRate));
    if (frameIndex < 0) {
        frameIndex = 0;
    }
    if (!_animationData->isComplete) {
        _skeletonCache->updateToFrame(_animationName, frameIndex);
    }
    const int frameCount = static_cast<int>(_animationData->getFrameCount());
    if (_animationData->isComplete && frameIndex >= frameCount - 1) {
        ++_playCount;
        _accTime = 0;
        if (_playTimes > 0 && _playCount >= _playTimes) {
            _playCount = 0;
            _isAniComplete = true;
            frameIndex = frameCount - 1;
        } else {
            frameIndex = 0;
        }
        // A listener may drop script's last reference.
        IntrusivePtr<SkeletonCacheAnimation> keep(this);
        const std::string name = _animationName;
        if (_endListener) {
            _endListener(name);
        }
        if (_completeListener) {
            _completeListener(name);
        }
    }
    _curFrameIndex = frameIndex;
}

void SkeletonCacheAnimation::render(float /*deltaTime*/) {
    if (_animationData == nullptr || _curFrameIndex < 0 || _entity == nullptr || _entity->getNode() == nullptr) {
        return;
    }
    SkeletonCache::FrameData *frame = _animationData->getFrameData(static_cast<size_t>(_curFrameIndex));
    if (frame == nullptr) {
        return;
    }
    _entity->clearDynamicRenderDrawInfos();
    if (frame->getSegmentCount() == 0 || frame->getColorCount() == 0) {
        return;
    }
    emptyArray(_sharedBufferOffset);
    auto *manager = middleware::MiddlewareManager::getInstance();
    middleware::IOTypedArray *attachInfo = manager->getAttachInfoMgr().getBuffer();
    if (attachInfo == nullptr) {
        return;
    }
    _sharedBufferOffset->writeUint32(static_cast<uint32_t>(attachInfo->getCurPos() / 4));

    const float opacity = _entity->getOpacity();
    middleware::BakedFrameDraw<SkeletonCache::ColorData> draw;
    if (_batch) {
        draw.transform = &_entity->getNode()->getWorldMatrix();
    }
    // Live rendering multiplies in the entity's opacity, so baked colours are recoloured for it too.
    const bool recolour = std::abs(_color[0] - 1) > 0.0001F || std::abs(_color[1] - 1) > 0.0001F ||
                          std::abs(_color[2] - 1) > 0.0001F || std::abs(_color[3] - 1) > 0.0001F ||
                          std::abs(opacity - 1) > 0.0001F || _premultipliedAlpha;
    if (recolour) {
        draw.recolour = [this, opacity](const SkeletonCache::ColorData &entry) {
            const float alpha = static_cast<float>(entry.finalColor.a) * _color[3] * opacity;
            const float m = _premultipliedAlpha ? alpha / 255 : 1;
            const middleware::Color4B &c = entry.finalColor;
            const middleware::Color4B &d = entry.darkColor;
            return middleware::VertexColors{{roundToByte(c.r * _color[0] * m), roundToByte(c.g * _color[1] * m),
                                             roundToByte(c.b * _color[2] * m), roundToByte(alpha)},
                                            {roundToByte(d.r * _color[0] * m), roundToByte(d.g * _color[1] * m),
                                             roundToByte(d.b * _color[2] * m), static_cast<uint8_t>(_premultipliedAlpha ? 255 : 0)}};
        };
    }
    draw.openDrawInfo = [this](size_t index, const middleware::BakedSegment &segment) {
        RenderDrawInfo *info = requestDrawInfo(static_cast<int>(index));
        _entity->addDynamicRenderDrawInfo(info);
        TextureBase *texture = segment.getTexture() != nullptr ? segment.getTexture()->getRealTexture() : nullptr;
        info->setTexture(texture != nullptr ? texture->getGFXTexture() : nullptr);
        info->setSampler(texture != nullptr ? texture->getGFXSampler() : nullptr);
        const BlendFactors factors = blendFactorsFor(segment.blendMode, _premultipliedAlpha);
        info->setMaterial(requestMaterial(factors.src, factors.dst));
        return info;
    };
    middleware::renderBakedFrame(*frame, *manager->getMeshBuffer(middleware::VF_XYZUVCC), draw);

    if (_attachEnabled) {
        middleware::writeBakedBones(*attachInfo, frame->bones());
    }
}

void SkeletonCacheAnimation::setAnimation(const std::string &name, bool loop) {
    if (_skeletonCache != nullptr) {
        startAnimation(name, loop);
    }
}

void SkeletonCacheAnimation::addAnimation(const std::string &name, bool loop, float delay) {
    auto queued = std::make_unique<QueuedAnimation>();
    queued->animationName = name;
    queued->loop = loop;
    queued->delay = delay;
    _animationQueue.push_back(std::move(queued));
}

spine::Animation *SkeletonCacheAnimation::findAnimation(const std::string &name) const {
    return _skeletonCache != nullptr ? _skeletonCache->findAnimation(name) : nullptr;
}

spine::Skeleton *SkeletonCacheAnimation::getSkeleton() const {
    return _skeletonCache != nullptr ? _skeletonCache->getSkeleton() : nullptr;
}

spine::Bone *SkeletonCacheAnimation::findBone(const std::string &boneName) const {
    return _skeletonCache != nullptr ? _skeletonCache->findBone(boneName) : nullptr;
}

spine::Slot *SkeletonCacheAnimation::findSlot(const std::string &slotName) const {
    return _skeletonCache != nullptr ? _skeletonCache->findSlot(slotName) : nullptr;
}

spine::Attachment *SkeletonCacheAnimation::getAttachment(const std::string &slotName,
                                                         const std::string &attachmentName) const {
    return _skeletonCache != nullptr ? _skeletonCache->getAttachment(slotName, attachmentName) : nullptr;
}

void SkeletonCacheAnimation::setSkin(const std::string &skinName) { setSkin(skinName.c_str()); }

void SkeletonCacheAnimation::setSkin(const char *skinName) {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setSkin(skinName);
        _skeletonCache->resetAllAnimationData();
    }
}

bool SkeletonCacheAnimation::setAttachment(const std::string &slotName, const std::string &attachmentName) {
    return setAttachment(slotName, attachmentName.c_str());
}

bool SkeletonCacheAnimation::setAttachment(const std::string &slotName, const char *attachmentName) {
    if (_skeletonCache == nullptr) {
        return false;
    }
    const bool found = _skeletonCache->setAttachment(slotName, attachmentName);
    _skeletonCache->resetAllAnimationData();
    return found;
}

void SkeletonCacheAnimation::updateAnimationCache(const std::string &animationName) {
    if (_skeletonCache != nullptr) {
        _skeletonCache->resetAnimationData(animationName);
    }
}

void SkeletonCacheAnimation::updateAllAnimationCache() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->resetAllAnimationData();
    }
}

void SkeletonCacheAnimation::setToSetupPose() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setToSetupPose();
    }
}

void SkeletonCacheAnimation::setBonesToSetupPose() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setBonesToSetupPose();
    }
}

void SkeletonCacheAnimation::setSlotsToSetupPose() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setSlotsToSetupPose();
    }
}

void SkeletonCacheAnimation::setColor(float r, float g, float b, float a) {
    _color[0] = r / 255.0F;
    _color[1] = g / 255.0F;
    _color[2] = b / 255.0F;
    _color[3] = a / 255.0F;
}

void SkeletonCacheAnimation::setBatchEnabled(bool enabled) {
    if (enabled != _batch) {
        _batch = enabled;
        _materials.markDirty();
    }
}

se::Object *SkeletonCacheAnimation::getSharedBufferOffset() const {
    return _sharedBufferOffset != nullptr ? _sharedBufferOffset->getTypeArray() : nullptr;
}

void SkeletonCacheAnimation::beginSchedule() { middleware::MiddlewareManager::getInstance()->addTimer(this); }

void SkeletonCacheAnimation::stopSchedule() {
    middleware::MiddlewareManager::getInstance()->removeTimer(this);
    if (_entity != nullptr) {
        _entity->clearDynamicRenderDrawInfos();
    }
    emptyArray(_sharedBufferOffset);
}

SkeletonCacheMgr *SkeletonCacheMgr::getInstance() {
    if (gCacheMgr == nullptr) {
        gCacheMgr = new SkeletonCacheMgr();
    }
    return gCacheMgr;
}

void SkeletonCacheMgr::destroyInstance() {
    delete gCacheMgr;
    gCacheMgr = nullptr;
}

SkeletonCacheMgr::~SkeletonCacheMgr() {
    for (auto &entry : _caches) {
        entry.second->release();
    }
    _caches.clear();
}

SkeletonCache *SkeletonCacheMgr::buildSkeletonCache(const std::string &uuid) {
    auto it = _caches.find(uuid);
    if (it != _caches.end()) {
        return it->second;
    }
    auto *cache = new SkeletonCache();
    // The creation reference goes to the deferred-release list, the map keeps its own: after the
    // frame only the map and the callers that took one hold the cache.
    cache->addRef();
    cache->initWithUUID(uuid);
    cache->addRef();
    _caches[uuid] = cache;
    DeferredReleasePool::add(cache);
    return cache;
}

void SkeletonCacheMgr::removeSkeletonCache(const std::string &uuid) {
    auto it = _caches.find(uuid);
    if (it == _caches.end()) {
        return;
    }
    SkeletonCache *cache = it->second;
    _caches.erase(it);
    cache->release();
}

} // namespace ox
