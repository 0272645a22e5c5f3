#include "layers/dragonbones/Animation.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/Log.h"
#include "layers/dragonbones/AnimationState.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Slot.h"

namespace dragonBones {

void Animation::init(Armature *armature) {
    _armature = armature;
    if (const ArmatureData *data = armature->getArmatureData()) {
        animations = data->animations;
        _animationNames = data->animationNames;
    }
}

void Animation::advanceTime(float passedTime) {
    returnRetired();
    if (!(passedTime > 0.0F) || !std::isfinite(passedTime)) {
        passedTime = 0.0F;
    }
    passedTime *= std::isfinite(timeScale) && timeScale > 0.0F ? timeScale : 0.0F;
    const float cacheFrameRate = static_cast<float>(_armature->getCacheFrameRate());
    // A play changes nothing until the next advance: the slots the new state leaves undriven go
    // back to their setup values here.
    if (_lastAnimationState != nullptr && !_lastAnimationState->_slotsReset) {
        _lastAnimationState->_slotsReset = true;
        resetUndrivenSlots(*_lastAnimationState);
    }
    // Bones clear their blend states when they pose (Bone::update), so they start each advance clean.
    // Higher layers first (they take weight first), oldest first within a layer (the order their
    // events come in; a layer's shares add up alike in any order); then the additive states. The
    // list holds still meanwhile: events and play actions only queue.
    const std::vector<AnimationState *> &states = _animationStates;
    for (const bool additive : {false, true}) {
        for (std::size_t layerEnd = states.size(); layerEnd > 0;) {
            std::size_t layerStart = layerEnd - 1;
            while (layerStart > 0 && states[layerStart - 1]->layer == states[layerEnd - 1]->layer) {
                --layerStart;
            }
            for (std::size_t i = layerStart; i < layerEnd; ++i) {
                if (states[i]->additiveBlending == additive) {
                    states[i]->advanceTime(passedTime, cacheFrameRate);
                }
            }
            layerEnd = layerStart;
        }
    }
    _armature->_resetUndrivenBones = _lastAnimationState == nullptr || _lastAnimationState->resetToPose;
    // Slot timelines: the newest, highest state writes last and wins.
    for (AnimationState *state : states) {
        state->applySlots();
    }
    for (std::size_t i = states.size(); i-- > 0;) {
        if (states[i]->isFadeOutComplete()) {
            retire(states[i]);
        }
    }
    _armature->_cacheFrameIndex = cacheFrameRate > 0.0F && _lastAnimationState != nullptr
                                      ? static_cast<int>(_lastAnimationState->getCurrentTime() * cacheFrameRate)
                                      : -1;
}

void Animation::retire(AnimationState *state) {
    _animationStates.erase(std::remove(_animationStates.begin(), _animationStates.end(), state), _animationStates.end());
    if (_lastAnimationState == state) {
        _lastAnimationState = nullptr;
    }
    _retired.push_back(state);
}

void Animation::returnRetired() {
    std::vector<AnimationState *> retired;
    retired.swap(_retired);
    for (AnimationState *state : retired) {
        state->returnToPool();
    }
}

void Animation::reset() {
    const std::vector<AnimationState *> states = _animationStates;
    for (AnimationState *state : states) {
        retire(state);
    }
    _lastAnimationState = nullptr;
}

void Animation::stop(const std::string &animationName) {
    if (animationName.empty()) {
        for (AnimationState *state : _animationStates) {
            state->stop();
        }
    } else if (AnimationState *state = getState(animationName)) {
        state->stop();
    }
}

AnimationState *Animation::play(const std::string &animationName, int playTimes) {
    std::string name = animationName;
    if (name.empty()) {
        AnimationState *last = _lastAnimationState;
        if (last != nullptr && !last->isPlaying() && !last->isCompleted() && last->_fadeState <= 0) {
            last->play();
            return last;
        }
        const ArmatureData *data = _armature != nullptr ? _armature->getArmatureData() : nullptr;
        if (data != nullptr && data->defaultAnimation != nullptr && animations.count(data->defaultAnimation->name) != 0) {
            name = data->defaultAnimation->name;
        } else if (!_animationNames.empty()) {
            name = _animationNames.front();
        } else {
            return nullptr;
        }
    }
    return fadeIn(name, 0.0F, playTimes, 0, "", AnimationFadeOutMode::All);
}

AnimationState *Animation::fadeIn(const std::string &animationName, float fadeInTime, int playTimes, int layer,
                                  const std::string &group, AnimationFadeOutMode fadeOutMode) {
    const auto found = animations.find(animationName);
    OX_WARN_FAIL_IF(found == animations.end() || found->second == nullptr || _armature == nullptr, nullptr,
                    "dragonBones: armature %s has no animation \"%s\"",
                    _armature != nullptr ? _armature->getName().c_str() : "", animationName.c_str());
    AnimationData *data = found->second;
    if (!(fadeInTime >= 0.0F) || !std::isfinite(fadeInTime)) {
        fadeInTime = data->fadeInTime;
    }
    const unsigned stateLayer = static_cast<unsigned>(std::max(layer, 0));
    for (AnimationState *state : _animationStates) {
        bool fades = false;
        switch (fadeOutMode) {
        case AnimationFadeOutMode::None:
            break;
        case AnimationFadeOutMode::SameLayer:
            fades = state->layer == stateLayer;
            break;
        case AnimationFadeOutMode::SameGroup:
            fades = state->group == group;
            break;
        case AnimationFadeOutMode::SameLayerAndGroup:
            fades = state->layer == stateLayer && state->group == group;
            break;
        case AnimationFadeOutMode::All:
            fades = true;
            break;
        }
        if (fades) {
            state->fadeOut(fadeInTime, true); // paused where it stands while it fades
        }
    }
    auto *state = BaseObject::borrowObject<AnimationState>();
    state->init(_armature, data, fadeInTime, playTimes, stateLayer, group);
    const auto at = std::find_if(_animationStates.begin(), _animationStates.end(),
                                 [&](const AnimationState *s) { return s->layer > stateLayer; });
    _animationStates.insert(at, state);
    _lastAnimationState = state;
    // Child armatures that inherit the animation play theirs of the same name alike.
    for (Slot *slot : _armature->getSlots()) {
        Armature *child = slot->getChildArmature();
        if (child != nullptr && child->inheritAnimation && child->getAnimation() != nullptr &&
            child->getAnimation()->hasAnimation(animationName)) {
            child->getAnimation()->fadeIn(animationName, fadeInTime, playTimes, layer, group, fadeOutMode);
        }
    }
    return state;
}

// A new state puts the slots, and the draw order, it does not key back to their setup values.
void Animation::resetUndrivenSlots(const AnimationState &state) {
    if (!state.displayControl || !state.resetToPose) {
        return;
    }
    std::unordered_set<const Slot *> displayDriven, colorDriven;
    state.drivenSlots(displayDriven, colorDriven);
    for (Slot *slot : _armature->getSlots()) {
        const SlotData *data = slot->getSlotData();
        if (data == nullptr) {
            continue;
        }
        if (displayDriven.count(slot) == 0) {
            slot->_setDisplayIndex(data->displayIndex);
        }
        if (colorDriven.count(slot) == 0) {
            slot->_setColor(data->color);
        }
        if (!state.hasZOrderTimeline()) {
            slot->_setZorder(data->zOrder);
        }
    }
}

AnimationState *Animation::gotoAndPlayByTime(const std::string &animationName, float time, int playTimes) {
    AnimationState *state = fadeIn(animationName, 0.0F, playTimes, 0, "", AnimationFadeOutMode::All);
    if (state != nullptr) {
        state->seek(std::isfinite(time) ? time : 0.0F);
    }
    return state;
}

AnimationState *Animation::gotoAndPlayByFrame(const std::string &animationName, unsigned frame, int playTimes) {
    const auto found = animations.find(animationName);
    const AnimationData *data = found != animations.end() ? found->second : nullptr;
    const unsigned rate = data != nullptr && data->parent != nullptr ? data->parent->frameRate : 0;
    const float time = data != nullptr && rate > 0 ? static_cast<float>(std::min(frame, data->frameCount)) / static_cast<float>(rate) : 0.0F;
    return gotoAndPlayByTime(animationName, time, playTimes);
}

AnimationState *Animation::gotoAndPlayByProgress(const std::string &animationName, float progress, int playTimes) {
    const auto found = animations.find(animationName);
    const float duration = found != animations.end() && found->second != nullptr ? found->second->duration : 0.0F;
    const float share = std::isfinite(progress) ? std::clamp(progress, 0.0F, 1.0F) : 0.0F;
    return gotoAndPlayByTime(animationName, duration * share, playTimes);
}

namespace {
AnimationState *stopped(AnimationState *state) {
    if (state != nullptr) {
        state->stop();
    }
    return state;
}
} // namespace

AnimationState *Animation::gotoAndStopByTime(const std::string &animationName, float time) {
    return stopped(gotoAndPlayByTime(animationName, time, -1));
}

AnimationState *Animation::gotoAndStopByFrame(const std::string &animationName, unsigned frame) {
    return stopped(gotoAndPlayByFrame(animationName, frame, -1));
}

AnimationState *Animation::gotoAndStopByProgress(const std::string &animationName, float progress) {
    return stopped(gotoAndPlayByProgress(animationName, progress, -1));
}

AnimationState *Animation::getState(const std::string &animationName) const {
    for (auto it = _animationStates.rbegin(); it != _animationStates.rend(); ++it) {
        if ((*it)->name == animationName) {
            return *it;
        }
    }
    return nullptr;
}

bool Animation::hasAnimation(const std::string &animationName) const { return animations.count(animationName) != 0; }

bool Animation::isPlaying() const {
    return std::any_of(_animationStates.begin(), _animationStates.end(), [](const AnimationState *s) { return s->isPlaying(); });
}

bool Animation::isCompleted() const {
    return !_animationStates.empty() &&
           std::all_of(_animationStates.begin(), _animationStates.end(), [](const AnimationState *s) { return s->isCompleted(); });
}

const std::string &Animation::getLastAnimationName() const {
    static const std::string none;
    return _lastAnimationState != nullptr ? _lastAnimationState->name : none;
}

bool Animation::setAnimations(const ArmatureData &source, bool isOverride) {
    OX_WARN_FAIL_IF(_armature == nullptr || _armature->_retainExportsOf(source) == nullptr, false,
                    "dragonBones: setAnimations refused for %s: %s", source.name.c_str(),
                    _armature == nullptr ? "the animation has no armature" : "no live export holds the armature data");
    const std::map<std::string, AnimationData *> &value = source.animations;
    if (isOverride) {
        reset();
        animations = value;
    } else {
        animations.insert(value.begin(), value.end());
    }
    _animationNames.clear();
    for (const auto &entry : animations) {
        _animationNames.push_back(entry.first);
    }
    return true;
}

void Animation::_onClear() {
    for (AnimationState *state : _animationStates) {
        state->returnToPool();
    }
    _animationStates.clear();
    returnRetired();
    timeScale = 1.0F;
    animations.clear();
    _animationNames.clear();
    _armature = nullptr;
    _lastAnimationState = nullptr;
}

} // namespace dragonBones
