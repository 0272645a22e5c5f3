#pragma once

#include "spine/CurveTimeline.h"

namespace spine {

// A timeline of one constraint's settings; an index out of range makes it do nothing.
class ConstraintTimeline : public KeyedCurveTimeline {
    SPINE_RTTI_DECL

public:
    int getConstraintIndex() const { return _constraintIndex; }
    void setConstraintIndex(int index) { _constraintIndex = index; }

protected:
    ConstraintTimeline(int frameCount, int entries) : KeyedCurveTimeline(frameCount, entries) {}
    // The constraint driven, when it exists and is active and there are keys.
    template <typename C>
    C *activeConstraint(Vector<C *> &constraints) {
        if (_constraintIndex < 0 || static_cast<size_t>(_constraintIndex) >= constraints.size() ||
            _frames.size() == 0) {
            return nullptr;
        }
        C *constraint = constraints[static_cast<size_t>(_constraintIndex)];
        return constraint->isActive() ? constraint : nullptr;
    }
    // One float setting of a constraint: its getter and setter, and its data's getter. The
    // settings are keyed in this order after the time.
    template <typename C, typename D>
    struct Setting {
        float (C::*get)() const;
        void (C::*set)(float);
        float (D::*setup)() const;
    };
    // Moves the settings of the active constraint of the list towards the keyed values (from
    // the setup values under setup blend), or before the first key back to the setup values.
    // The constraint, or null when there is none to drive.
    template <typename C, typename D, size_t N>
    C *applySettings(Vector<C *> &constraints, const Setting<C, D> (&settings)[N], float time, float alpha,
                     MixBlend blend);

    int _constraintIndex{0};
};

// Keys: time, mix, softness, bend direction, compress, stretch. Only mix and softness are
// interpolated; the rest hold from their key and are left alone while mixing out.
class IkConstraintTimeline : public ConstraintTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 6;
    explicit IkConstraintTimeline(int frameCount) : ConstraintTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float mix, float softness, int bendDirection, bool compress,
                  bool stretch);
};

// Keys: time, rotate, translate, scale and shear mixes.
class TransformConstraintTimeline : public ConstraintTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 5;
    explicit TransformConstraintTimeline(int frameCount) : ConstraintTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(size_t frameIndex, float time, float rotateMix, float translateMix, float scaleMix, float shearMix);
};

// Keys: time, position along the path.
class PathConstraintPositionTimeline : public ConstraintTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 2;
    explicit PathConstraintPositionTimeline(int frameCount) : ConstraintTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float value);
};

// Keys: time, spacing between the bones on the path.
class PathConstraintSpacingTimeline : public PathConstraintPositionTimeline {
    SPINE_RTTI_DECL

public:
    explicit PathConstraintSpacingTimeline(int frameCount) : PathConstraintPositionTimeline(frameCount) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

// Keys: time, rotate and translate mixes.
class PathConstraintMixTimeline : public ConstraintTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 3;
    explicit PathConstraintMixTimeline(int frameCount) : ConstraintTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float rotateMix, float translateMix);
};

} // namespace spine
