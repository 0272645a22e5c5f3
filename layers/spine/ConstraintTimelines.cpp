#include "spine/ConstraintTimelines.h"

#include "spine/ConstraintData.h"
#include "spine/IkConstraint.h"
#include "spine/PathConstraint.h"
#include "spine/Skeleton.h"
#include "spine/TransformConstraint.h"

namespace spine {

SPINE_RTTI_IMPL(ConstraintTimeline, KeyedCurveTimeline)
SPINE_RTTI_IMPL(IkConstraintTimeline, ConstraintTimeline)
SPINE_RTTI_IMPL(TransformConstraintTimeline, ConstraintTimeline)
SPINE_RTTI_IMPL(PathConstraintPositionTimeline, ConstraintTimeline)
SPINE_RTTI_IMPL(PathConstraintSpacingTimeline, PathConstraintPositionTimeline)
SPINE_RTTI_IMPL(PathConstraintMixTimeline, ConstraintTimeline)

namespace {
// Setup blend mixes from the setup value, the others from the current one.
float mixed(float current, float setup, float keyed, float alpha, MixBlend blend) {
    return blend == MixBlend_Setup ? setup + (keyed - setup) * alpha : current + (keyed - current) * alpha;
}

// Before the first key: setup blend returns to the setup value, first blend moves towards it.
float beforeFirst(float current, float setup, float alpha, MixBlend blend) {
    if (blend == MixBlend_Setup) {
        return setup;
    }
    return blend == MixBlend_First ? current + (setup - current) * alpha : current;
}

// One float setting of a constraint: getter and setter on it, getter on its data.
template <typename C, typename D>
struct Setting {
    float (C::*get)() const;
    void (C::*set)(float);
    float (D::*setup)() const;
};

// Applies keyed values (after `time`'s sample) to the settings, or the pre-first-key rule.
template <typename C, typename D, size_t N>
void applySettings(C &constraint, D &data, const Setting<C, D> (&settings)[N], const float *keyed, bool beforeKeys,
                   float alpha, MixBlend blend) {
    for (size_t i = 0; i < N; ++i) {
        const Setting<C, D> &s = settings[i];
        const float current = (constraint.*s.get)(), setup = (data.*s.setup)();
        (constraint.*s.set)(beforeKeys ? beforeFirst(current, setup, alpha, blend)
                                       : mixed(current, setup, keyed[i], alpha, blend));
    }
}
} // namespace

int IkConstraintTimeline::getPropertyId() { return (TimelineType_IkConstraint << 24) + _constraintIndex; }

void IkConstraintTimeline::setFrame(int frameIndex, float time, float mix, float softness, int bendDirection,
                                    bool compress, bool stretch) {
    const float values[] = {mix, softness, static_cast<float>(bendDirection), compress ? 1.0f : 0.0f,
                            stretch ? 1.0f : 0.0f};
    setKey(frameIndex, time, values);
}

void IkConstraintTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                 MixBlend blend, MixDirection direction) {
    IkConstraint *constraint = activeConstraint(skeleton.getIkConstraints());
    if (constraint == nullptr) {
        return;
    }
    IkConstraintData &data = constraint->getData();
    static const Setting<IkConstraint, IkConstraintData> settings[] = {
        {&IkConstraint::getMix, &IkConstraint::setMix, &IkConstraintData::getMix},
        {&IkConstraint::getSoftness, &IkConstraint::setSoftness, &IkConstraintData::getSoftness}};
    auto holdFromData = [&] {
        constraint->setBendDirection(data.getBendDirection());
        constraint->setCompress(data.getCompress());
        constraint->setStretch(data.getStretch());
    };
    float keyed[Entries - 1]; // every keyed value; only the first two interpolate
    if (!keyedAt(time, keyed)) {
        applySettings(*constraint, data, settings, keyed, true, alpha, blend);
        if (blend == MixBlend_Setup || blend == MixBlend_First) {
            holdFromData();
        }
        return;
    }
    applySettings(*constraint, data, settings, keyed, false, alpha, blend);
    // The held settings come from the key at or before `time`.
    const size_t n = _frames.size();
    const size_t key = time >= _frames[n - Entries]
                           ? n - Entries
                           : static_cast<size_t>(Animation::binarySearch(_frames, time, Entries)) - Entries;
    if (direction == MixDirection_In) {
        constraint->setBendDirection(static_cast<int>(_frames[key + 3]));
        constraint->setCompress(_frames[key + 4] != 0);
        constraint->setStretch(_frames[key + 5] != 0);
    } else if (blend == MixBlend_Setup) {
        holdFromData();
    }
}

int TransformConstraintTimeline::getPropertyId() {
    return (TimelineType_TransformConstraint << 24) + _constraintIndex;
}

void TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix) {
    const float values[] = {rotateMix, translateMix, scaleMix, shearMix};
    setKey(frameIndex > static_cast<size_t>(MaxFrames) ? -1 : static_cast<int>(frameIndex), time, values);
}

void TransformConstraintTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                        MixBlend blend, MixDirection) {
    TransformConstraint *constraint = activeConstraint(skeleton.getTransformConstraints());
    if (constraint == nullptr) {
        return;
    }
    using C = TransformConstraint;
    using D = TransformConstraintData;
    static const Setting<C, D> settings[] = {{&C::getRotateMix, &C::setRotateMix, &D::getRotateMix},
                                             {&C::getTranslateMix, &C::setTranslateMix, &D::getTranslateMix},
                                             {&C::getScaleMix, &C::setScaleMix, &D::getScaleMix},
                                             {&C::getShearMix, &C::setShearMix, &D::getShearMix}};
    float keyed[4];
    applySettings(*constraint, constraint->getData(), settings, keyed, !keyedAt(time, keyed), alpha, blend);
}

int PathConstraintPositionTimeline::getPropertyId() {
    return (TimelineType_PathConstraintPosition << 24) + _constraintIndex;
}

void PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value) {
    setKey(frameIndex, time, &value);
}

void PathConstraintPositionTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                           MixBlend blend, MixDirection) {
    PathConstraint *constraint = activeConstraint(skeleton.getPathConstraints());
    if (constraint == nullptr) {
        return;
    }
    using C = PathConstraint;
    using D = PathConstraintData;
    static const Setting<C, D> settings[] = {{&C::getPosition, &C::setPosition, &D::getPosition}};
    float keyed[1];
    applySettings(*constraint, constraint->getData(), settings, keyed, !keyedAt(time, keyed), alpha, blend);
}

int PathConstraintSpacingTimeline::getPropertyId() {
    return (TimelineType_PathConstraintSpacing << 24) + _constraintIndex;
}

void PathConstraintSpacingTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                          MixBlend blend, MixDirection) {
    PathConstraint *constraint = activeConstraint(skeleton.getPathConstraints());
    if (constraint == nullptr) {
        return;
    }
    using C = PathConstraint;
    using D = PathConstraintData;
    static const Setting<C, D> settings[] = {{&C::getSpacing, &C::setSpacing, &D::getSpacing}};
    float keyed[1];
    applySettings(*constraint, constraint->getData(), settings, keyed, !keyedAt(time, keyed), alpha, blend);
}

int PathConstraintMixTimeline::getPropertyId() { return (TimelineType_PathConstraintMix << 24) + _constraintIndex; }

void PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix) {
    const float values[] = {rotateMix, translateMix};
    setKey(frameIndex, time, values);
}

void PathConstraintMixTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                      MixBlend blend, MixDirection) {
    PathConstraint *constraint = activeConstraint(skeleton.getPathConstraints());
    if (constraint == nullptr) {
        return;
    }
    using C = PathConstraint;
    using D = PathConstraintData;
    static const Setting<C, D> settings[] = {{&C::getRotateMix, &C::setRotateMix, &D::getRotateMix},
                                             {&C::getTranslateMix, &C::setTranslateMix, &D::getTranslateMix}};
    float keyed[2];
    applySettings(*constraint, constraint->getData(), settings, keyed, !keyedAt(time, keyed), alpha, blend);
}

} // namespace spine
