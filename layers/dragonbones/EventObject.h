#pragma once

#include <string>

#include "layers/dragonbones/BaseObject.h"

namespace dragonBones {

class ActionData;
class AnimationState;
class Armature;
class Bone;
class Slot;

// What happened during an advance, queued with the world and handed to the armature's proxy at
// the next one; then it returns to its pool.
class EventObject : public BaseObject {
    DRAGONBONES_CLASS_TYPE(EventObject)
public:
    static const char *const START;
    static const char *const LOOP_COMPLETE;
    static const char *const COMPLETE;
    static const char *const FADE_IN;
    static const char *const FADE_IN_COMPLETE;
    static const char *const FADE_OUT;
    static const char *const FADE_OUT_COMPLETE;
    static const char *const FRAME_EVENT;
    static const char *const SOUND_EVENT;

    EventObject() = default;
    ~EventObject() override { _onClear(); }

    float time{0.0F};
    std::string type;
    std::string name;
    Armature *armature{nullptr};
    Bone *bone{nullptr};
    Slot *slot{nullptr};
    AnimationState *animationState{nullptr};
    const ActionData *actionData{nullptr}; // the action of a frame, sound or play event; its payload

    Armature *getArmature() const { return armature; }
    Bone *getBone() const { return bone; }
    Slot *getSlot() const { return slot; }
    AnimationState *getAnimationState() const { return animationState; }

protected:
    void _onClear() override;
};

} // namespace dragonBones
