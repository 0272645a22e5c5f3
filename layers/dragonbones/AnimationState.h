#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/TimelineSampler.h"

namespace dragonBones {

class AnimationData;
class Armature;
class ArmatureData;
class Bone;
class DragonBonesData;
class Slot;
class TimelineData;

// One playing (or fading) animation of an armature: its play head, its fade and the timelines
// it drives.
class AnimationState : public BaseObject {
    DRAGONBONES_CLASS_TYPE(AnimationState)
public:
    AnimationState() = default;
    ~AnimationState() override { _onClear(); }

    bool actionEnabled{true}; // frame, sound and play actions fire
    bool additiveBlending{false};
    bool displayControl{true}; // drives slot display, colour, deform and z-order
    bool resetToPose{true}; // bones it leaves undriven return to the setup pose
    unsigned playTimes{1}; // 0 loops for ever
    unsigned layer{0};
    float timeScale{1.0F};
    float weight{1.0F};
    float autoFadeOutTime{-1.0F}; // at or above 0: fades out that long once complete
    float fadeTotalTime{0.0F};
    std::string name;
    std::string group;
    int _playheadState{0}; // bit 1: started, bit 2: playing
    int _fadeState{-1}; // -1 fading in, 0 faded in, 1 fading out
    int _subFadeState{-1}; // -1 the fade's start event is due, 0 fading, 1 done
    float _position{0.0F}; // where the play head started, seconds
    float _duration{0.0F}; // one pass, seconds
    float _fadeProgress{0.0F};
    float _weightResult{0.0F};
    bool _slotsReset{false}; // the slots it leaves undriven went back to setup
    AnimationData *_animationData{nullptr};

    void init(Armature *armature, AnimationData *animationData, float fadeInTime, int times, unsigned p_layer,
              const std::string &p_group);
    // Moves the play head and the fade, fires the state's events and blends its bone timelines
    // into the bones (the animation clears the bones' blend states first).
    void advanceTime(float passedTime, float cacheFrameRate);
    // Applies the slot, z-order and IK timelines.
    void applySlots();
    void play();
    void stop();
    void fadeOut(float fadeOutTime, bool pausePlayhead = true);
    bool containsBoneMask(const std::string &boneName) const;
    void addBoneMask(const std::string &boneName, bool recursive = true);
    void removeBoneMask(const std::string &boneName, bool recursive = true);
    void removeAllBoneMask();
    bool isPlaying() const;
    bool isCompleted() const;
    bool isFadeOutComplete() const { return _fadeState > 0 && _subFadeState > 0; }
    unsigned getCurrentPlayTimes() const { return _currentPlayTimes; }
    float getCurrentTime() const { return _currentTime; }
    // Time within the current pass; events between the old and new play head do not fire.
    void setCurrentTime(float value);
    // Total played time (every pass), clamped to the play times.
    void seek(double totalTime);
    // Slots and bones the state drives, for the animation's reset of undriven ones.
    void drivenSlots(std::unordered_set<const Slot *> &display, std::unordered_set<const Slot *> &color) const;
    bool hasZOrderTimeline() const { return _zOrderTimeline != nullptr; }
    Armature *getArmature() const { return _armature; }

protected:
    void _onClear() override;

private:
    // A bone's samplers lie in _boneSamplers from `first` on, one per kind it has, in the order
    // all, translate, rotate, scale, and their play heads' spans in _boneSpans likewise: only the
    // timelines a bone has are walked, and closely; a pose reads the samplers only when a play
    // head leaves its span.
    enum BoneKind : uint8_t { kAll = 1, kTranslate = 2, kRotate = 4, kScale = 8 };
    struct BoneGroup {
        Bone *bone;
        uint32_t first;
        uint8_t kinds;
    };
    struct SlotGroup {
        Slot *slot;
        TimelineData *display;
        TimelineData *color;
        std::vector<TimelineData *> deforms;
    };
    struct ConstraintGroup {
        std::size_t constraint;
        TimelineData *timeline;
    };

    void updatePlayhead();
    void advanceFade(float passedTime);
    void fireActions(float fromFrame, float toFrame, bool includeFrom);
    void blendBones();
    void applyDeform(Slot &slot, const TimelineData &timeline, float frame, float frames, bool loops);
    void applyZOrder(float frame, bool loops);
    void emit(const char *type, const std::string &eventName = std::string(), const void *action = nullptr);
    float frameOf(float seconds) const;

    Armature *_armature{nullptr};
    DragonBonesData *_data{nullptr};
    ArmatureData *_armatureData{nullptr}; // the animation's parent when the state started
    double _time{0.0}; // every pass; double keeps long loops exact
    float _currentTime{0.0F};
    unsigned _currentPlayTimes{0};
    float _fadeTime{0.0F};
    float _fadeOutFrom{1.0F};
    float _actionFrame{-1.0F}; // play-head frame up to which actions fired; -1 before the first
    bool _completeFired{false};
    bool _looping{false}; // the play goes on past this pass: last key frames tween toward key frame 0
    bool _pose{false}; // the animation has no frames
    std::vector<std::string> _boneMask;
    std::vector<BoneGroup> _bones;
    std::vector<TimelineSampler> _boneSamplers;
    std::vector<KeyFrameSpan> _boneSpans;
    std::vector<SlotGroup> _slots;
    std::vector<ConstraintGroup> _constraints;
    TimelineData *_zOrderTimeline{nullptr};
};

} // namespace dragonBones
