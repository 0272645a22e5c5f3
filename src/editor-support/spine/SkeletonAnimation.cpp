#include "editor-support/spine/SkeletonAnimation.h"

#include "base/Log.h"
#include "spine/Animation.h"
#include "spine/AnimationStateData.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"

namespace ox {

namespace {

float gGlobalTimeScale = 1.0F;
constexpr size_t kQueueRoom = 6;

void animationCallback(spine::AnimationState *state, spine::EventType type, spine::TrackEntry *entry,
                       spine::Event *event) {
    auto *animation = static_cast<SkeletonAnimation *>(state->getRendererObject());
    if (animation == nullptr) {
        return;
    }
    animation->cacheAnimationEvent(entry, type, event);
    if (type == spine::EventType_Dispose) {
        animation->dispatchEvents();
    }
}

void trackEntryCallback(spine::AnimationState *state, spine::EventType type, spine::TrackEntry *entry,
                        spine::Event *event) {
    auto *animation = static_cast<SkeletonAnimation *>(state->getRendererObject());
    if (animation != nullptr) {
        animation->cacheTrackEvent(entry, type, event);
    }
}

// Entries the state deletes without a dispose event (with the state) free their record too.
void deleteListeners(void *listeners) { delete static_cast<TrackEntryListeners *>(listeners); }

// Script gives track indices: a negative one would wrap to a huge track.
bool validTrack(int trackIndex) {
    OX_WARN_FAIL_IF(trackIndex < 0 || static_cast<size_t>(trackIndex) >= spine::AnimationState::MaxTracks, false,
                    "Spine: track index %d out of range", trackIndex);
    return true;
}

template <typename Fn, typename... Args>
void callIfSet(const Fn &fn, Args... args) {
    if (fn) {
        fn(args...);
    }
}

} // namespace

SkeletonAnimation *SkeletonAnimation::create() { return new SkeletonAnimation(); }

SkeletonAnimation *SkeletonAnimation::createWithData(spine::SkeletonData *skeletonData, bool ownsSkeletonData) {
    auto *animation = new SkeletonAnimation();
    animation->initWithData(skeletonData, ownsSkeletonData);
    return animation;
}

SkeletonAnimation *SkeletonAnimation::createWithJsonFile(const std::string &skeletonDataFile,
                                                         const std::string &atlasFile, float scale) {
    auto *animation = new SkeletonAnimation();
    animation->initWithJsonFile(skeletonDataFile, atlasFile, scale);
    return animation;
}

SkeletonAnimation *SkeletonAnimation::createWithBinaryFile(const std::string &skeletonDataFile,
                                                           const std::string &atlasFile, float scale) {
    auto *animation = new SkeletonAnimation();
    animation->initWithBinaryFile(skeletonDataFile, atlasFile, scale);
    return animation;
}

void SkeletonAnimation::setGlobalTimeScale(float timeScale) { gGlobalTimeScale = timeScale; }

float SkeletonAnimation::getGlobalTimeScale() { return gGlobalTimeScale; }

SkeletonAnimation::SkeletonAnimation() {
    _animationQueue.reserve(kQueueRoom);
    _trackQueue.reserve(kQueueRoom);
}

SkeletonAnimation::~SkeletonAnimation() {
    _startListener = nullptr;
    _interruptListener = nullptr;
    _endListener = nullptr;
    _disposeListener = nullptr;
    _completeListener = nullptr;
    _eventListener = nullptr;
    deleteState();
}

void SkeletonAnimation::deleteState() {
    if (_state == nullptr) {
        return;
    }
    spine::AnimationStateData *data = _state->getData();
    // The state still reads its data while it goes.
    _state->setRendererObject(nullptr);
    delete _state;
    _state = nullptr;
    if (_ownsAnimationStateData) {
        delete data;
    }
    _stateDataKeeper.reset();
    _animationQueue.clear();
    _trackQueue.clear();
}

void SkeletonAnimation::releaseSkeleton() {
    deleteState();
    SkeletonRenderer::releaseSkeleton();
}

void SkeletonAnimation::makeState(spine::AnimationStateData *stateData) {
    _state = new spine::AnimationState(stateData);
    _state->setRendererObject(this);
    _state->setListener(animationCallback);
}

void SkeletonAnimation::initialize() {
    SkeletonRenderer::initialize();
    deleteState();
    if (_skeleton == nullptr) {
        return;
    }
    _ownsAnimationStateData = true;
    makeState(new spine::AnimationStateData(_skeleton->getData()));
}

void SkeletonAnimation::setAnimationStateData(spine::AnimationStateData *stateData, std::shared_ptr<void> keeper) {
    // The data the state already uses stays: replacing the state would delete it first when it is ours.
    if (stateData == nullptr || (_state != nullptr && _state->getData() == stateData)) {
        return;
    }
    deleteState();
    _ownsAnimationStateData = false;
    _stateDataKeeper = std::move(keeper);
    makeState(stateData);
}

void SkeletonAnimation::update(float deltaTime) {
    if (_skeleton == nullptr) {
        return;
    }
    if (!_paused && _state != nullptr) {
        const float scaled = deltaTime * _timeScale * gGlobalTimeScale;
        if (_ownsSkeleton) {
            _skeleton->update(scaled);
        }
        _state->update(scaled);
        _state->apply(*_skeleton);
        _skeleton->updateWorldTransform();
    }
    dispatchEvents();
}

void SkeletonAnimation::setMix(const std::string &fromAnimation, const std::string &toAnimation, float duration) {
    if (_skeleton == nullptr || _state == nullptr || findAnimation(fromAnimation) == nullptr ||
        findAnimation(toAnimation) == nullptr) {
        return;
    }
    _state->getData()->setMix(fromAnimation.c_str(), toAnimation.c_str(), duration);
}

spine::Animation *SkeletonAnimation::findAnimation(const std::string &name) const {
    return _skeleton == nullptr ? nullptr : _skeleton->getData()->findAnimation(name.c_str());
}

spine::TrackEntry *SkeletonAnimation::setAnimation(int trackIndex, const std::string &name, bool loop) {
    if (_skeleton == nullptr || _state == nullptr || !validTrack(trackIndex)) {
        return nullptr;
    }
    spine::Animation *animation = findAnimation(name);
    OX_WARN_FAIL_IF(animation == nullptr, nullptr, "Spine: Animation not found: %s", name.c_str());
    spine::TrackEntry *entry = _state->setAnimation(static_cast<size_t>(trackIndex), animation, loop);
    // Shown at once, yet counted from the next update: a queued entry, events and completes run
    // on the same updates as when nothing applied it here.
    _state->applyPose(*_skeleton);
    return entry;
}

spine::TrackEntry *SkeletonAnimation::addAnimation(int trackIndex, const std::string &name, bool loop, float delay) {
    if (_skeleton == nullptr || _state == nullptr || !validTrack(trackIndex)) {
        return nullptr;
    }
    spine::Animation *animation = findAnimation(name);
    OX_WARN_FAIL_IF(animation == nullptr, nullptr, "Spine: Animation not found: %s", name.c_str());
    return _state->addAnimation(static_cast<size_t>(trackIndex), animation, loop, delay);
}

spine::TrackEntry *SkeletonAnimation::setEmptyAnimation(int trackIndex, float mixDuration) {
    return _state == nullptr || !validTrack(trackIndex)
               ? nullptr
               : _state->setEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration);
}

void SkeletonAnimation::setEmptyAnimations(float mixDuration) {
    if (_state != nullptr) {
        _state->setEmptyAnimations(mixDuration);
    }
}

spine::TrackEntry *SkeletonAnimation::addEmptyAnimation(int trackIndex, float mixDuration, float delay) {
    return _state == nullptr || !validTrack(trackIndex)
               ? nullptr
               : _state->addEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration, delay);
}

spine::TrackEntry *SkeletonAnimation::getCurrent(int trackIndex) {
    return _state == nullptr || trackIndex < 0 ? nullptr : _state->getCurrent(static_cast<size_t>(trackIndex));
}

void SkeletonAnimation::clearTracks() {
    if (_state == nullptr) {
        return;
    }
    _state->clearTracks();
    setToSetupPose();
}

void SkeletonAnimation::clearTrack(int trackIndex) {
    if (_state != nullptr && trackIndex >= 0) {
        _state->clearTrack(static_cast<size_t>(trackIndex));
    }
}

TrackEntryListeners *SkeletonAnimation::listenersOf(spine::TrackEntry *entry) {
    if (entry->getRendererObject() == nullptr) {
        entry->setRendererObject(new TrackEntryListeners(), deleteListeners);
        entry->setListener(trackEntryCallback);
    }
    return static_cast<TrackEntryListeners *>(entry->getRendererObject());
}

template <typename Listener>
void SkeletonAnimation::setTrackListener(spine::TrackEntry *entry, Listener TrackEntryListeners::*field,
                                         const Listener &listener) {
    if (entry != nullptr) {
        listenersOf(entry)->*field = listener;
    }
}

void SkeletonAnimation::setTrackStartListener(spine::TrackEntry *entry, const StartListener &listener) {
    setTrackListener(entry, &TrackEntryListeners::startListener, listener);
}

void SkeletonAnimation::setTrackInterruptListener(spine::TrackEntry *entry, const InterruptListener &listener) {
    setTrackListener(entry, &TrackEntryListeners::interruptListener, listener);
}

void SkeletonAnimation::setTrackEndListener(spine::TrackEntry *entry, const EndListener &listener) {
    setTrackListener(entry, &TrackEntryListeners::endListener, listener);
}

void SkeletonAnimation::setTrackDisposeListener(spine::TrackEntry *entry, const DisposeListener &listener) {
    setTrackListener(entry, &TrackEntryListeners::disposeListener, listener);
}

void SkeletonAnimation::setTrackCompleteListener(spine::TrackEntry *entry, const CompleteListener &listener) {
    setTrackListener(entry, &TrackEntryListeners::completeListener, listener);
}

void SkeletonAnimation::setTrackEventListener(spine::TrackEntry *entry, const EventListener &listener) {
    setTrackListener(entry, &TrackEntryListeners::eventListener, listener);
}

void SkeletonAnimation::cacheAnimationEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event) {
    _animationQueue.push_back({static_cast<uint32_t>(type), entry, event});
}

void SkeletonAnimation::cacheTrackEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event) {
    _trackQueue.push_back({static_cast<uint32_t>(type), entry, event});
}

void SkeletonAnimation::dispatchEvents() {
    if (_animationQueue.empty() && _trackQueue.empty()) {
        return;
    }
    std::vector<CacheEventInfo> animationEvents;
    std::vector<CacheEventInfo> trackEvents;
    animationEvents.swap(_animationQueue);
    trackEvents.swap(_trackQueue);
    _animationQueue.reserve(kQueueRoom);
    _trackQueue.reserve(kQueueRoom);
    // A listener may drop script's last reference to this animation.
    IntrusivePtr<SkeletonAnimation> keep(this);
    ++_dispatching;
    for (const CacheEventInfo &info : animationEvents) {
        onAnimationStateEvent(info.entry, static_cast<spine::EventType>(info.type), info.event);
    }
    for (const CacheEventInfo &info : trackEvents) {
        onTrackEntryEvent(info.entry, static_cast<spine::EventType>(info.type), info.event);
    }
    --_dispatching;
}

void SkeletonAnimation::onAnimationStateEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event) {
    switch (type) {
        case spine::EventType_Start: callIfSet(_startListener, entry); break;
        case spine::EventType_Interrupt: callIfSet(_interruptListener, entry); break;
        case spine::EventType_End: callIfSet(_endListener, entry); break;
        case spine::EventType_Complete: callIfSet(_completeListener, entry); break;
        case spine::EventType_Dispose: callIfSet(_disposeListener, entry); break;
        case spine::EventType_Event: callIfSet(_eventListener, entry, event); break;
        default: break;
    }
}

void SkeletonAnimation::onTrackEntryEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event) {
    auto *listeners = static_cast<TrackEntryListeners *>(entry->getRendererObject());
    if (listeners == nullptr) {
        return;
    }
    switch (type) {
        case spine::EventType_Start: callIfSet(listeners->startListener, entry); break;
        case spine::EventType_Interrupt: callIfSet(listeners->interruptListener, entry); break;
        case spine::EventType_End: callIfSet(listeners->endListener, entry); break;
        case spine::EventType_Complete: callIfSet(listeners->completeListener, entry); break;
        case spine::EventType_Event: callIfSet(listeners->eventListener, entry, event); break;
        case spine::EventType_Dispose:
            callIfSet(listeners->disposeListener, entry);
            // Frees the record through its dispose function, before the entry is recycled.
            entry->setRendererObject(nullptr);
            break;
        default: break;
    }
}

} // namespace ox
