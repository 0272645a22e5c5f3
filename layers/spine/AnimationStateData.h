#pragma once

#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Animation;
class SkeletonData;

// Mix durations between pairs of animations, and the default for every other pair.
class AnimationStateData : public SpineObject {
public:
    explicit AnimationStateData(SkeletonData *skeletonData) : _skeletonData(skeletonData) {}

    SkeletonData *getSkeletonData() const { return _skeletonData; }
    SPINE_PROPERTY(float, getDefaultMix, setDefaultMix, _defaultMix)
    // By name: nothing is set (and an error logged) when either animation is missing.
    void setMix(const String &fromName, const String &toName, float duration);
    void setMix(Animation *from, Animation *to, float duration);
    float getMix(Animation *from, Animation *to);

private:
    struct Mix {
        Animation *from;
        Animation *to;
        float duration;
        bool operator==(const Mix &other) const { return from == other.from && to == other.to; }
    };
    SkeletonData *_skeletonData;
    float _defaultMix{0};
    Vector<Mix> _mixes;
};

} // namespace spine
