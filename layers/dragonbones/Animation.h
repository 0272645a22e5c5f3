#pragma once

#include <map>
#include <string>
#include <vector>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/DragonBonesEnums.h"

namespace dragonBones {

class AnimationData;
class AnimationState;
class Armature;
class ArmatureData;

// Plays an armature's animations: the states, sorted by layer, each advanced per frame.
class Animation : public BaseObject {
    DRAGONBONES_CLASS_TYPE(Animation)
public:
    Animation() = default;
    ~Animation() override { _onClear(); }

    float timeScale{1.0F};
    std::map<std::string, AnimationData *> animations; // by name; replaceable
    std::vector<std::string> _animationNames;

    void init(Armature *armature);
    void advanceTime(float passedTime);
    // Every state goes back to its pool; the last state is forgotten.
    void reset();
    // The empty name stops every state; a name stops the most recently added state of that name.
    void stop(const std::string &animationName = "");
    // The empty name resumes a paused last state, else plays the default animation. Plays
    // replace every state (fade-out mode All) at once.
    AnimationState *play(const std::string &animationName = "", int playTimes = -1);
    // fadeInTime and playTimes below 0 take the data's; the mode picks which states fade out, each
    // paused where it stands, over the fade-in time. The new state holds its play head at its start
    // until its fade completes.
    AnimationState *fadeIn(const std::string &animationName, float fadeInTime = -1.0F, int playTimes = -1, int layer = 0,
                           const std::string &group = "",
                           AnimationFadeOutMode fadeOutMode = AnimationFadeOutMode::SameLayerAndGroup);
    AnimationState *gotoAndPlayByTime(const std::string &animationName, float time = 0.0F, int playTimes = -1);
    AnimationState *gotoAndPlayByFrame(const std::string &animationName, unsigned frame = 0, int playTimes = -1);
    AnimationState *gotoAndPlayByProgress(const std::string &animationName, float progress = 0.0F, int playTimes = -1);
    AnimationState *gotoAndStopByTime(const std::string &animationName, float time = 0.0F);
    AnimationState *gotoAndStopByFrame(const std::string &animationName, unsigned frame = 0);
    AnimationState *gotoAndStopByProgress(const std::string &animationName, float progress = 0.0F);
    AnimationState *getState(const std::string &animationName) const;
    bool hasAnimation(const std::string &animationName) const;
    // Any state playing.
    bool isPlaying() const;
    // At least one state, and every state complete.
    bool isCompleted() const;
    const std::string &getLastAnimationName() const;
    const std::vector<std::string> &getAnimationNames() const { return _animationNames; }
    AnimationState *getLastAnimationState() const { return _lastAnimationState; }
    const std::vector<AnimationState *> &getStates() const { return _animationStates; }
    // Replaces (or, without override, adds to) the animations with those of another armature's
    // data. The armature then keeps the export holding that data (and the one the data names as
    // parent, whose arrays the states read) until it is cleared, as it keeps its own: removing
    // that export waits for it. False, with nothing changed, when no live export holds the data
    // or the animation has no armature.
    bool setAnimations(const ArmatureData &source, bool isOverride);

protected:
    void _onClear() override;

private:
    void retire(AnimationState *state);
    void returnRetired();
    void resetUndrivenSlots(const AnimationState &state);

    Armature *_armature{nullptr};
    AnimationState *_lastAnimationState{nullptr};
    std::vector<AnimationState *> _animationStates; // layer ascending, then oldest first
    // States out of play wait for the next advance: events queued for the world may still name them.
    std::vector<AnimationState *> _retired;
};

} // namespace dragonBones
