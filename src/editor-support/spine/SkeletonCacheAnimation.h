#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "2d/RenderEntity.h"
#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonCache.h"
#include "editor-support/spine/SkeletonDrawSupport.h"

namespace ox {

class RenderEntity;

// Plays a Spine skeleton from frames its cache bakes on demand, shared between instances of
// one asset when asked.
class SkeletonCacheAnimation : public RefCounted, public middleware::IMiddleware {
public:
    using AnimationListener = std::function<void(const std::string &animationName)>;

    struct QueuedAnimation {
        std::string animationName;
        bool loop{false};
        float delay{0};
    };

    SkeletonCacheAnimation(const std::string &uuid, bool isShare);
    ~SkeletonCacheAnimation() override;
    SkeletonCacheAnimation(const SkeletonCacheAnimation &) = delete;
    SkeletonCacheAnimation &operator=(const SkeletonCacheAnimation &) = delete;

    void update(float deltaTime) override;
    void render(float deltaTime) override;

    void setAnimation(const std::string &name, bool loop);
    void addAnimation(const std::string &name, bool loop, float delay = 0);
    spine::Animation *findAnimation(const std::string &name) const;
    spine::Skeleton *getSkeleton() const;
    spine::Bone *findBone(const std::string &boneName) const;
    spine::Slot *findSlot(const std::string &slotName) const;
    spine::Attachment *getAttachment(const std::string &slotName, const std::string &attachmentName) const;
    void setSkin(const std::string &skinName);
    void setSkin(const char *skinName);
    bool setAttachment(const std::string &slotName, const std::string &attachmentName);
    bool setAttachment(const std::string &slotName, const char *attachmentName);
    void updateAnimationCache(const std::string &animationName);
    void updateAllAnimationCache();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    void setColor(float r, float g, float b, float a);
    void setBatchEnabled(bool enabled);
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setAttachEnabled(bool enabled) { _attachEnabled = enabled; }
    // Baked frames always carry the dark colour.
    void setUseTint(bool /*enabled*/) {}
    void setRenderEntity(RenderEntity *entity) { _entity = entity; }
    void setMaterial(Material *material) { _materials.setMaterial(material); }
    se::Object *getSharedBufferOffset() const;
    void setStartListener(const AnimationListener &listener) { _startListener = listener; }
    void setEndListener(const AnimationListener &listener) { _endListener = listener; }
    void setCompleteListener(const AnimationListener &listener) { _completeListener = listener; }

    void beginSchedule();
    void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    RenderDrawInfo *requestDrawInfo(int index) { return _drawInfos.request(index); }
    MaterialInstance *requestMaterial(uint16_t blendSrc, uint16_t blendDst) {
        return _materials.request(blendSrc, blendDst, true, !_batch);
    }

    SkeletonCache *getCache() const { return _skeletonCache; }
    int getCurrentFrameIndex() const { return _curFrameIndex; }

private:
    void startAnimation(const std::string &name, bool loop);

    float _timeScale{1};
    bool _paused{false};
    bool _attachEnabled{false};
    float _color[4]{1, 1, 1, 1};
    bool _premultipliedAlpha{false};
    AnimationListener _startListener;
    AnimationListener _endListener;
    AnimationListener _completeListener;
    IntrusivePtr<SkeletonCache> _skeletonCache;
    SkeletonCache::AnimationData *_animationData{nullptr};
    int _curFrameIndex{-1};
    float _accTime{0};
    int _playCount{0};
    int _playTimes{0};
    bool _isAniComplete{true};
    std::string _animationName;
    bool _batch{false};
    std::deque<std::unique_ptr<QueuedAnimation>> _animationQueue;
    std::unique_ptr<QueuedAnimation> _headAnimation;
    middleware::IOTypedArray *_sharedBufferOffset{nullptr};
    // Held: the entity script handed over may otherwise go with its script object first.
    IntrusivePtr<RenderEntity> _entity;
    DrawInfoList _drawInfos;
    SkeletonMaterials _materials;
};

// One baking cache per skeleton asset, shared by the cached animations that ask for it.
class SkeletonCacheMgr {
public:
    static SkeletonCacheMgr *getInstance();
    static void destroyInstance();

    SkeletonCacheMgr() = default;
    ~SkeletonCacheMgr();
    SkeletonCacheMgr(const SkeletonCacheMgr &) = delete;
    SkeletonCacheMgr &operator=(const SkeletonCacheMgr &) = delete;

    SkeletonCache *buildSkeletonCache(const std::string &uuid);
    void removeSkeletonCache(const std::string &uuid);

private:
    std::map<std::string, SkeletonCache *> _caches;
};

} // namespace ox
