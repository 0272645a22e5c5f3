#pragma once

#include <string>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "editor-support/dragonbones/ArmatureCache.h"
#include "editor-support/dragonbones/DisplaySupport.h"
#include "editor-support/middleware/MiddlewareManager.h"

namespace dragonBones {

class Animation;
class Armature;
class EventObject;

// Plays a baked animation of an armature cache: each frame it picks the baked frame for the
// time played, fires start, complete and loopComplete to script, and copies that frame into the
// shared mesh buffer under the render entity's node.
class OXArmatureCacheDisplay : public ox::RefCounted, public ArmatureDrawState, public ox::middleware::IMiddleware {
public:
    OXArmatureCacheDisplay(const std::string &armatureName, const std::string &armatureKey, const std::string &atlasUUID,
                           bool isShare);
    ~OXArmatureCacheDisplay() override;
    OXArmatureCacheDisplay(const OXArmatureCacheDisplay &) = delete;
    OXArmatureCacheDisplay &operator=(const OXArmatureCacheDisplay &) = delete;

    void update(float dt) override;
    void render(float dt) override;
    void beginSchedule();
    void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    void dispose();

    void playAnimation(const std::string &name, int playTimes);
    void updateAnimationCache(const std::string &name);
    void updateAllAnimationCache();
    Armature *armature() const;
    Animation *getAnimation() const;
    void addDBEventListener(const std::string &type) { _events.add(type); }
    void removeDBEventListener(const std::string &type) { _events.remove(type); }
    void dispatchDBEvent(const std::string &type, EventObject *value) { _events.dispatch(type, value); }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    ArmatureCache *getArmatureCache() const { return _armatureCache.get(); }
    int getCurrentFrameIndex() const { return _curFrameIndex; }

private:
    void fire(const char *type);

    float _timeScale{1.0F};
    int _curFrameIndex{-1};
    float _accTime{0.0F};
    int _playCount{0};
    int _playTimes{0};
    bool _isAniComplete{true};
    std::string _animationName;
    ArmatureCache::AnimationData *_animationData{nullptr};
    ox::IntrusivePtr<ArmatureCache> _armatureCache;
    EventObject *_eventObject{nullptr};
};

} // namespace dragonBones
