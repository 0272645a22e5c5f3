#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/SkeletonRenderer.h"
#include "spine/AnimationState.h"

namespace spine {
class Animation;
class AnimationStateData;
class Event;
} // namespace spine

namespace ox {

// An animation event held until the frame's pose is done.
struct CacheEventInfo {
    uint32_t type{0};
    spine::TrackEntry *entry{nullptr};
    spine::Event *event{nullptr};
};

using StartListener = std::function<void(spine::TrackEntry *entry)>;
using InterruptListener = std::function<void(spine::TrackEntry *entry)>;
using EndListener = std::function<void(spine::TrackEntry *entry)>;
using DisposeListener = std::function<void(spine::TrackEntry *entry)>;
using CompleteListener = std::function<void(spine::TrackEntry *entry)>;
using EventListener = std::function<void(spine::TrackEntry *entry, spine::Event *event)>;

// The listeners of one track entry, carried as its renderer object.
struct TrackEntryListeners {
    StartListener startListener;
    InterruptListener interruptListener;
    EndListener endListener;
    DisposeListener disposeListener;
    CompleteListener completeListener;
    EventListener eventListener;
};

// A skeleton renderer that plays animations on tracks and reports their events to listeners.
class SkeletonAnimation : public SkeletonRenderer {
public:
    static SkeletonAnimation *create();
    static SkeletonAnimation *createWithData(spine::SkeletonData *skeletonData, bool ownsSkeletonData = false);
    static SkeletonAnimation *createWithJsonFile(const std::string &skeletonDataFile, const std::string &atlasFile,
                                                 float scale = 1);
    static SkeletonAnimation *createWithBinaryFile(const std::string &skeletonDataFile, const std::string &atlasFile,
                                                   float scale = 1);
    static void setGlobalTimeScale(float timeScale);
    static float getGlobalTimeScale();

    SkeletonAnimation();
    ~SkeletonAnimation() override;

    void update(float deltaTime) override;
    void initialize() override;
    virtual void onAnimationStateEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event);
    virtual void onTrackEntryEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event);

    // The state plays over data it does not own; `keeper` keeps that data alive while it does.
    void setAnimationStateData(spine::AnimationStateData *stateData, std::shared_ptr<void> keeper = nullptr);
    void setMix(const std::string &fromAnimation, const std::string &toAnimation, float duration);
    spine::Animation *findAnimation(const std::string &name) const;
    spine::TrackEntry *setAnimation(int trackIndex, const std::string &name, bool loop);
    spine::TrackEntry *addAnimation(int trackIndex, const std::string &name, bool loop, float delay = 0);
    spine::TrackEntry *setEmptyAnimation(int trackIndex, float mixDuration);
    void setEmptyAnimations(float mixDuration);
    spine::TrackEntry *addEmptyAnimation(int trackIndex, float mixDuration, float delay = 0);
    spine::TrackEntry *getCurrent(int trackIndex = 0);
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    spine::AnimationState *getState() const { return _state; }

    void setStartListener(const StartListener &listener) { _startListener = listener; }
    void setInterruptListener(const InterruptListener &listener) { _interruptListener = listener; }
    void setEndListener(const EndListener &listener) { _endListener = listener; }
    void setDisposeListener(const DisposeListener &listener) { _disposeListener = listener; }
    void setCompleteListener(const CompleteListener &listener) { _completeListener = listener; }
    void setEventListener(const EventListener &listener) { _eventListener = listener; }
    void setTrackStartListener(spine::TrackEntry *entry, const StartListener &listener);
    void setTrackInterruptListener(spine::TrackEntry *entry, const InterruptListener &listener);
    void setTrackEndListener(spine::TrackEntry *entry, const EndListener &listener);
    void setTrackDisposeListener(spine::TrackEntry *entry, const DisposeListener &listener);
    void setTrackCompleteListener(spine::TrackEntry *entry, const CompleteListener &listener);
    void setTrackEventListener(spine::TrackEntry *entry, const EventListener &listener);

    void cacheAnimationEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event);
    void cacheTrackEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event);
    void dispatchEvents();
    // Whether its listeners are running: the state and the entries they were called from are in
    // use until they return, so the animation is not set up again meanwhile.
    bool isDispatching() const { return _dispatching > 0; }

protected:
    // The state reads the skeleton's data: it goes before the skeleton does.
    void releaseSkeleton() override;
    spine::AnimationState *_state{nullptr};
    bool _ownsAnimationStateData{false};
    std::shared_ptr<void> _stateDataKeeper;
    StartListener _startListener;
    InterruptListener _interruptListener;
    EndListener _endListener;
    DisposeListener _disposeListener;
    CompleteListener _completeListener;
    EventListener _eventListener;
    std::vector<CacheEventInfo> _animationQueue;
    std::vector<CacheEventInfo> _trackQueue;
    int _dispatching{0};

private:
    void makeState(spine::AnimationStateData *stateData);
    void deleteState();
    TrackEntryListeners *listenersOf(spine::TrackEntry *entry);
    template <typename Listener>
    void setTrackListener(spine::TrackEntry *entry, Listener TrackEntryListeners::*field, const Listener &listener);
};

} // namespace ox
