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

template <typename C, typename D, size_t N>
C *ConstraintTimeline::applySettings(Vector<C *> &constraints, const Setting<C, D> (&settings)[N], float time,
                                     float alpha, MixBlend blend) {
    C *constraint = activeConstraint(constraints);
    if (constraint == nullptr) {
        return nullptr;
    }
    D &data = constraint->getData();
    float keyed[IkConstraintTimeline::Entries - 1]; // the widest keys of a constraint timeline
    const bool beforeKeys = !keyedAt(time, keyed);
    for (size_t i = 0; i < N; ++i) {
        const Setting<C, D> &s = settings[i];
        const float current = (constraint->*s.get)(), setup = (data.*s.setup)();
        float value = current;
        if (!beforeKeys) {
            const float from = blend == MixBlend_Setup ? setup : current;
            value = from + (keyed[i] - from) * alpha;
        } else if (blend == MixBlend_Setup) {
            value = setup;
        } else if (blend == MixBlend_First) {
            value = current + (setup - current) * alpha;
        }
        (constraint->*s.set)(value);
    }
    return constraint;
}

int IkConstraintTimeline::getPropertyId() { return timelinePropertyId(TimelineType_IkConstraint, 24, _constraintIndex); }

void IkConstraintTimeline::setFrame(int frameIndex, float time, float mix, float softness, int bendDirection,
                                    bool compress, bool stretch) {
    const float values[] = {mix, softness, static_cast<float>(bendDirection), compress ? 1.0f : 0.0f,
                            stretch ? 1.0f : 0.0f};
    setKey(frameIndex, time, values);
}

void IkConstraintTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                 MixBlend blend, MixDirection direction) {
    using C = IkConstraint;
    using D = IkConstraintData;
    static const Setting<C, D> settings[] = {{&C::getMix, &C::setMix, &D::getMix},
                                             {&C::getSoftness, &C::setSoftness, &D::getSoftness}};
    IkConstraint *constraint = applySettings(skeleton.getIkConstraints(), settings, time, alpha, blend);
    if (constraint == nullptr) {
        return;
    }
    // Bend direction, compress and stretch hold from the key at or before `time`; before the
    // first key, and while mixing out from the setup pose, they are the data's.
    IkConstraintData &data = constraint->getData();
    if (before(time) ? (blend == MixBlend_Setup || blend == MixBlend_First)
                     : (direction == MixDirection_Out && blend == MixBlend_Setup)) {
        constraint->setBendDirection(data.getBendDirection());
        constraint->setCompress(data.getCompress());
        constraint->setStretch(data.getStretch());
    } else if (!before(time) && direction == MixDirection_In) {
        const size_t n = _frames.size();
        const size_t key = Animation::onLastKey(_frames, time, Entries)
                               ? n - Entries
                               : static_cast<size_t>(Animation::binarySearch(_frames, time, Entries)) - Entries;
        constraint->setBendDirection(static_cast<int>(_frames[key + 3]));
        constraint->setCompress(_frames[key + 4] != 0);
        constraint->setStretch(_frames[key + 5] != 0);
    }
}

int TransformConstraintTimeline::getPropertyId() {
    return timelinePropertyId(TimelineType_TransformConstraint, 24, _constraintIndex);
}

void TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix) {
    const float values[] = {rotateMix, translateMix, scaleMix, shearMix};
    setKey(frameIndex > static_cast<size_t>(MaxFrames) ? -1 : static_cast<int>(frameIndex), time, values);
}

void TransformConstraintTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                        MixBlend blend, MixDirection) {
    using C = TransformConstraint;
    using D = TransformConstraintData;
    static const Setting<C, D> settings[] = {{&C::getRotateMix, &C::setRotateMix, &D::getRotateMix},
                                             {&C::getTranslateMix, &C::setTranslateMix, &D::getTranslateMix},
                                             {&C::getScaleMix, &C::setScaleMix, &D::getScaleMix},
                                             {&C::getShearMix, &C::setShearMix, &D::getShearMix}};
    applySettings(skeleton.getTransformConstraints(), settings, time, alpha, blend);
}

int PathConstraintPositionTimeline::getPropertyId() {
    return timelinePropertyId(TimelineType_PathConstraintPosition, 24, _constraintIndex);
}

void PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value) {
    setKey(frameIndex, time, &value);
}

void PathConstraintPositionTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                           MixBlend blend, MixDirection) {
    using C = PathConstraint;
    using D = PathConstraintData;
    static const Setting<C, D> settings[] = {{&C::getPosition, &C::setPosition, &D::getPosition}};
    applySettings(skeleton.getPathConstraints(), settings, time, alpha, blend);
}

int PathConstraintSpacingTimeline::getPropertyId() {
    return timelinePropertyId(TimelineType_PathConstraintSpacing, 24, _constraintIndex);
}

void PathConstraintSpacingTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                          MixBlend blend, MixDirection) {
    using C = PathConstraint;
    using D = PathConstraintData;
    static const Setting<C, D> settings[] = {{&C::getSpacing, &C::setSpacing, &D::getSpacing}};
    applySettings(skeleton.getPathConstraints(), settings, time, alpha, blend);
}

int PathConstraintMixTimeline::getPropertyId() { return timelinePropertyId(TimelineType_PathConstraintMix, 24, _constraintIndex); }

void PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix) {
    const float values[] = {rotateMix, translateMix};
    setKey(frameIndex, time, values);
}

void PathConstraintMixTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha,
                                      MixBlend blend, MixDirection) {
    using C = PathConstraint;
    using D = PathConstraintData;
    static const Setting<C, D> settings[] = {{&C::getRotateMix, &C::setRotateMix, &D::getRotateMix},
                                             {&C::getTranslateMix, &C::setTranslateMix, &D::getTranslateMix}};
    applySettings(skeleton.getPathConstraints(), settings, time, alpha, blend);
}

} // namespace spine
