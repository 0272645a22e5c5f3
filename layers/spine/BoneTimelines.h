#pragma once

#include "spine/CurveTimeline.h"

namespace spine {

class Bone;
class BoneData;

// A timeline of one bone's local pose; a bone index out of range makes it do nothing.
class BoneTimeline : public KeyedCurveTimeline {
    SPINE_RTTI_DECL

public:
    int getBoneIndex() const { return _boneIndex; }
    void setBoneIndex(int index) { _boneIndex = index; }

protected:
    BoneTimeline(int frameCount, int entries) : KeyedCurveTimeline(frameCount, entries) {}
    // The bone driven, when it exists and is active and there are keys.
    Bone *activeBone(Skeleton &skeleton);

    int _boneIndex{0};
};

// Keys: time, degrees. Rotation takes the short way between keys.
class RotateTimeline : public BoneTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 2;
    explicit RotateTimeline(int frameCount) : BoneTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float degrees);
    // The keyed rotation at `time` relative to the setup rotation, or false before the first key.
    bool rotationAt(float time, float &degrees);
};

// Keys: time, x, y.
class TranslateTimeline : public BoneTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 3;
    explicit TranslateTimeline(int frameCount) : BoneTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float x, float y);

protected:
    // Two local fields keyed as offsets from their setup values (translation, shear).
    struct OffsetFields {
        float Bone::*x;
        float Bone::*y;
        float (BoneData::*setupX)() const;
        float (BoneData::*setupY)() const;
    };
    void applyOffsets(Skeleton &skeleton, float time, float alpha, MixBlend blend, const OffsetFields &fields);
};

// Keys: time, x and y factors of the setup scale.
class ScaleTimeline : public TranslateTimeline {
    SPINE_RTTI_DECL

public:
    explicit ScaleTimeline(int frameCount) : TranslateTimeline(frameCount) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

// Keys: time, x and y shear added to the setup shear.
class ShearTimeline : public TranslateTimeline {
    SPINE_RTTI_DECL

public:
    explicit ShearTimeline(int frameCount) : TranslateTimeline(frameCount) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

// Degrees folded into -180..180, the way every rotation mix wraps.
float wrapDegrees(float degrees);

} // namespace spine
