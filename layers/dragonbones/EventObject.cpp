#include "layers/dragonbones/EventObject.h"

namespace dragonBones {

const char *const EventObject::START = "start";
const char *const EventObject::LOOP_COMPLETE = "loopComplete";
const char *const EventObject::COMPLETE = "complete";
const char *const EventObject::FADE_IN = "fadeIn";
const char *const EventObject::FADE_IN_COMPLETE = "fadeInComplete";
const char *const EventObject::FADE_OUT = "fadeOut";
const char *const EventObject::FADE_OUT_COMPLETE = "fadeOutComplete";
const char *const EventObject::FRAME_EVENT = "frameEvent";
const char *const EventObject::SOUND_EVENT = "soundEvent";

void EventObject::_onClear() {
    time = 0.0F;
    type.clear();
    name.clear();
    armature = nullptr;
    bone = nullptr;
    slot = nullptr;
    animationState = nullptr;
    actionData = nullptr;
}

} // namespace dragonBones
