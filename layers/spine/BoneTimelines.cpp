#include "spine/BoneTimelines.h"

#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(BoneTimeline, KeyedCurveTimeline)
SPINE_RTTI_IMPL(RotateTimeline, BoneTimeline)
SPINE_RTTI_IMPL(TranslateTimeline, BoneTimeline)
SPINE_RTTI_IMPL(ScaleTimeline, TranslateTimeline)
SPINE_RTTI_IMPL(ShearTimeline, TranslateTimeline)

float wrapDegrees(float degrees) {
    // Rounds half-turns the same way for every value a pose can reach; values beyond that
    // (or NaN, from a hostile file) are left alone rather than converted out of range.
    const double turns = 16384.499999999996 - degrees / 360.0;
    if (!(turns > 0 && turns < 32768)) {
        return degrees;
    }
    return degrees - static_cast<float>(16384 - static_cast<int>(turns)) * 360;
}

Bone *BoneTimeline::activeBone(Skeleton &skeleton) {
    if (_boneIndex < 0 || static_cast<size_t>(_boneIndex) >= skeleton.getBones().size() || _frames.size() == 0) {
        return nullptr;
    }
    Bone *bone = skeleton.getBones()[static_cast<size_t>(_boneIndex)];
    return bone->isActive() ? bone : nullptr;
}

int RotateTimeline::getPropertyId() { return timelinePropertyId(TimelineType_Rotate, 24, _boneIndex); }

void RotateTimeline::setFrame(int frameIndex, float time, float degrees) { setKey(frameIndex, time, &degrees); }

bool RotateTimeline::rotationAt(float time, float &degrees) {
    if (before(time)) {
        return false;
    }
    const size_t n = _frames.size();
    if (Animation::onLastKey(_frames, time, Entries)) {
        degrees = _frames[n - 1];
        return true;
    }
    const auto frame = static_cast<size_t>(Animation::binarySearch(_frames, time, Entries));
    const float prev = _frames[frame - 1];
    const float frameTime = _frames[frame];
    const float percent = getCurvePercent((frame >> 1) - 1, 1 - (time - frameTime) / (_frames[frame - 2] - frameTime));
    degrees = prev + wrapDegrees(_frames[frame + 1] - prev) * percent;
    return true;
}

void RotateTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                           MixDirection) {
    Bone *bone = activeBone(skeleton);
    if (bone == nullptr) {
        return;
    }
    const float setup = bone->getData().getRotation();
    float r;
    if (!rotationAt(time, r)) {
        if (blend == MixBlend_Setup) {
            bone->rotation = setup;
        } else if (blend == MixBlend_First) {
            bone->rotation += wrapDegrees(setup - bone->rotation) * alpha;
        }
        return;
    }
    const bool last = Animation::onLastKey(_frames, time, Entries);
    switch (blend) {
    case MixBlend_Setup:
        bone->rotation = setup + (last ? r : wrapDegrees(r)) * alpha;
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        r += setup - bone->rotation;
        bone->rotation += wrapDegrees(r) * alpha;
        break;
    case MixBlend_Add:
        bone->rotation += (last ? r : wrapDegrees(r)) * alpha;
        break;
    }
}

int TranslateTimeline::getPropertyId() { return timelinePropertyId(TimelineType_Translate, 24, _boneIndex); }

void TranslateTimeline::setFrame(int frameIndex, float time, float x, float y) {
    const float values[] = {x, y};
    setKey(frameIndex, time, values);
}

void TranslateTimeline::applyOffsets(Skeleton &skeleton, float time, float alpha, MixBlend blend,
                                     const OffsetFields &fields) {
    Bone *bone = activeBone(skeleton);
    if (bone == nullptr) {
        return;
    }
    float &x = bone->*fields.x, &y = bone->*fields.y;
    const float setupX = (bone->getData().*fields.setupX)(), setupY = (bone->getData().*fields.setupY)();
    if (before(time)) {
        if (blend == MixBlend_Setup) {
            x = setupX;
            y = setupY;
        } else if (blend == MixBlend_First) {
            x += (setupX - x) * alpha;
            y += (setupY - y) * alpha;
        }
        return;
    }
    float v[2];
    sample(time, v);
    switch (blend) {
    case MixBlend_Setup:
        x = setupX + v[0] * alpha;
        y = setupY + v[1] * alpha;
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        x += (setupX + v[0] - x) * alpha;
        y += (setupY + v[1] - y) * alpha;
        break;
    case MixBlend_Add:
        x += v[0] * alpha;
        y += v[1] * alpha;
        break;
    }
}

void TranslateTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                              MixDirection) {
    applyOffsets(skeleton, time, alpha, blend, {&Bone::x, &Bone::y, &BoneData::getX, &BoneData::getY});
}

int ScaleTimeline::getPropertyId() { return timelinePropertyId(TimelineType_Scale, 24, _boneIndex); }

namespace {
// One axis of a scale mix. Mixing out keeps the pose's sign and moves the size; mixing in
// takes the key's sign at once and moves the size, so a flip never passes through zero.
float mixScale(float pose, float setup, float keyed, float alpha, MixBlend blend, MixDirection direction) {
    if (direction == MixDirection_Out) {
        switch (blend) {
        case MixBlend_Setup:
            return setup + (MathUtil::abs(keyed) * MathUtil::sign(setup) - setup) * alpha;
        case MixBlend_First:
        case MixBlend_Replace:
            return pose + (MathUtil::abs(keyed) * MathUtil::sign(pose) - pose) * alpha;
        case MixBlend_Add:
            return pose + (MathUtil::abs(keyed) * MathUtil::sign(pose) - setup) * alpha;
        }
        return pose;
    }
    switch (blend) {
    case MixBlend_Setup: {
        const float from = MathUtil::abs(setup) * MathUtil::sign(keyed);
        return from + (keyed - from) * alpha;
    }
    case MixBlend_First:
    case MixBlend_Replace: {
        const float from = MathUtil::abs(pose) * MathUtil::sign(keyed);
        return from + (keyed - from) * alpha;
    }
    case MixBlend_Add: {
        const float s = MathUtil::sign(keyed);
        return MathUtil::abs(pose) * s + (keyed - MathUtil::abs(setup) * s) * alpha;
    }
    }
    return pose;
}
} // namespace

void ScaleTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                          MixDirection direction) {
    Bone *bone = activeBone(skeleton);
    if (bone == nullptr) {
        return;
    }
    BoneData &data = bone->getData();
    if (before(time)) {
        if (blend == MixBlend_Setup) {
            bone->scaleX = data.getScaleX();
            bone->scaleY = data.getScaleY();
        } else if (blend == MixBlend_First) {
            bone->scaleX += (data.getScaleX() - bone->scaleX) * alpha;
            bone->scaleY += (data.getScaleY() - bone->scaleY) * alpha;
        }
        return;
    }
    float v[2];
    sample(time, v);
    const float x = v[0] * data.getScaleX(), y = v[1] * data.getScaleY();
    if (alpha == 1) {
        if (blend == MixBlend_Add) {
            bone->scaleX += x - data.getScaleX();
            bone->scaleY += y - data.getScaleY();
        } else {
            bone->scaleX = x;
            bone->scaleY = y;
        }
        return;
    }
    bone->scaleX = mixScale(bone->scaleX, data.getScaleX(), x, alpha, blend, direction);
    bone->scaleY = mixScale(bone->scaleY, data.getScaleY(), y, alpha, blend, direction);
}

int ShearTimeline::getPropertyId() { return timelinePropertyId(TimelineType_Shear, 24, _boneIndex); }

void ShearTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                          MixDirection) {
    applyOffsets(skeleton, time, alpha, blend,
                 {&Bone::shearX, &Bone::shearY, &BoneData::getShearX, &BoneData::getShearY});
}

} // namespace spine
