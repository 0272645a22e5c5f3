#include "spine/AnimationStateData.h"

#include "base/Log.h"
#include "spine/SkeletonData.h"

namespace spine {

void AnimationStateData::setMix(const String &fromName, const String &toName, float duration) {
    Animation *from = _skeletonData != nullptr ? _skeletonData->findAnimation(fromName) : nullptr;
    Animation *to = _skeletonData != nullptr ? _skeletonData->findAnimation(toName) : nullptr;
    OX_FAIL_IF(from == nullptr || to == nullptr, ,
               "spine: no animation %s for a mix", from == nullptr ? fromName.buffer() : toName.buffer());
    setMix(from, to, duration);
}

void AnimationStateData::setMix(Animation *from, Animation *to, float duration) {
    if (from == nullptr || to == nullptr) {
        return;
    }
    const int found = _mixes.indexOf(Mix{from, to, 0});
    if (found >= 0) {
        _mixes[static_cast<size_t>(found)].duration = duration;
    } else {
        _mixes.add(Mix{from, to, duration});
    }
}

float AnimationStateData::getMix(Animation *from, Animation *to) {
    const int found = _mixes.indexOf(Mix{from, to, 0});
    return found >= 0 ? _mixes[static_cast<size_t>(found)].duration : _defaultMix;
}

} // namespace spine
