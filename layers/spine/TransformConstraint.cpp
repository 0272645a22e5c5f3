#include "spine/TransformConstraint.h"

#include "spine/Bone.h"
#include "spine/ConstraintData.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(TransformConstraint, Constraint)

namespace {
float wrapRadians(float r) {
    if (r > MathUtil::Pi) {
        return r - MathUtil::Pi_2;
    }
    return r < -MathUtil::Pi ? r + MathUtil::Pi_2 : r;
}

// Into (-180, 180], whatever the number of turns.
float wrapDegreesFully(float degrees) {
    return degrees - static_cast<float>(16384 - static_cast<int>(16384.499999999996 - degrees / 360)) * 360;
}

void rotateWorld(Bone &bone, float r) {
    const float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
    bone.a = cos * a - sin * c;
    bone.b = cos * b - sin * d;
    bone.c = sin * a + cos * c;
    bone.d = sin * b + cos * d;
}

void setYAxisAngle(Bone &bone, float r) {
    const float s = MathUtil::sqrt(bone.b * bone.b + bone.d * bone.d);
    bone.b = MathUtil::cos(r) * s;
    bone.d = MathUtil::sin(r) * s;
}
} // namespace

TransformConstraint::TransformConstraint(TransformConstraintData &data, Skeleton &skeleton)
    : _data(data), _rotateMix(data.getRotateMix()), _translateMix(data.getTranslateMix()),
      _scaleMix(data.getScaleMix()), _shearMix(data.getShearMix()) {
    findBones(skeleton, data.getBones(), _bones);
    _target = findBone(skeleton, data.getTarget());
}

void TransformConstraint::update() { apply(); }

int TransformConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

void TransformConstraint::apply() {
    if (_target == nullptr) {
        return;
    }
    if (_data.isLocal()) {
        applyLocal(_data.isRelative());
    } else {
        applyWorld(_data.isRelative());
    }
}

// On the world matrices. Absolute moves each bone towards the target's rotation, position,
// axis lengths and shear; relative adds the target's to the bone's own.
void TransformConstraint::applyWorld(bool relative) {
    Bone &target = *_target;
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    // A reflected target turns the other way.
    const float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    const float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    const float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    const float targetScaleX = MathUtil::sqrt(ta * ta + tc * tc), targetScaleY = MathUtil::sqrt(tb * tb + td * td);
    const float targetShear = MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta);
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone &bone = *_bones[i];
        bool modified = false;
        if (_rotateMix != 0) {
            const float own = relative ? 0 : MathUtil::atan2(bone.c, bone.a);
            rotateWorld(bone, wrapRadians(MathUtil::atan2(tc, ta) - own + offsetRotation) * _rotateMix);
            modified = true;
        }
        if (_translateMix != 0) {
            float x, y;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), x, y);
            bone.worldX += (relative ? x : x - bone.worldX) * _translateMix;
            bone.worldY += (relative ? y : y - bone.worldY) * _translateMix;
            modified = true;
        }
        if (_scaleMix > 0) {
            const float sx = relative ? (targetScaleX - 1 + _data.getOffsetScaleX()) * _scaleMix + 1
                                      : towards(bone.getWorldScaleX(), targetScaleX, _data.getOffsetScaleX());
            bone.a *= sx;
            bone.c *= sx;
            const float sy = relative ? (targetScaleY - 1 + _data.getOffsetScaleY()) * _scaleMix + 1
                                      : towards(bone.getWorldScaleY(), targetScaleY, _data.getOffsetScaleY());
            bone.b *= sy;
            bone.d *= sy;
            modified = true;
        }
        if (_shearMix > 0) {
            const float by = MathUtil::atan2(bone.d, bone.b);
            const float r = relative ? wrapRadians(targetShear) - MathUtil::Pi / 2
                                     : wrapRadians(targetShear - (by - MathUtil::atan2(bone.c, bone.a)));
            setYAxisAngle(bone, by + (r + offsetShearY) * _shearMix);
            modified = true;
        }
        if (modified) {
            bone.appliedValid = false;
        }
    }
}

// The factor that takes a world axis length s towards the target's plus the offset.
float TransformConstraint::towards(float s, float targetScale, float offset) const {
    return s > 0.00001f ? (s + (targetScale - s + offset) * _scaleMix) / s : s;
}

// On the applied (local) values, then the bone's world transform from them. Absolute moves
// each value towards the target's plus the offset; relative adds the target's to the bone's.
void TransformConstraint::applyLocal(bool relative) {
    Bone &target = *_target;
    if (!target.appliedValid) {
        target.updateAppliedTransform();
    }
    // The amount each value moves: towards the target's, or by it.
    const auto move = [relative](float own, float targetValue, float offset, bool isAngle) {
        if (relative) {
            return targetValue + offset;
        }
        const float delta = targetValue - own + offset;
        return isAngle ? wrapDegreesFully(delta) : delta;
    };
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone &bone = *_bones[i];
        if (!bone.appliedValid) {
            bone.updateAppliedTransform();
        }
        float rotation = bone.arotation, x = bone.ax, y = bone.ay;
        float scaleX = bone.ascaleX, scaleY = bone.ascaleY, shearY = bone.ashearY;
        if (_rotateMix != 0) {
            rotation += move(rotation, target.arotation, _data.getOffsetRotation(), true) * _rotateMix;
        }
        if (_translateMix != 0) {
            x += move(x, target.ax, _data.getOffsetX(), false) * _translateMix;
            y += move(y, target.ay, _data.getOffsetY(), false) * _translateMix;
        }
        // Absolute scale and shear land on the target's plus the offsets at a mix of 1, like
        // rotation and translation, whatever the bone's own values.
        if (_scaleMix != 0) {
            if (relative) {
                scaleX *= (target.ascaleX - 1 + _data.getOffsetScaleX()) * _scaleMix + 1;
                scaleY *= (target.ascaleY - 1 + _data.getOffsetScaleY()) * _scaleMix + 1;
            } else {
                scaleX += move(scaleX, target.ascaleX, _data.getOffsetScaleX(), false) * _scaleMix;
                scaleY += move(scaleY, target.ascaleY, _data.getOffsetScaleY(), false) * _scaleMix;
            }
        }
        if (_shearMix != 0) {
            shearY += move(shearY, target.ashearY, _data.getOffsetShearY(), true) * _shearMix;
        }
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
    }
}

} // namespace spine
