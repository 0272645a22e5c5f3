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
        _data.isRelative() ? applyRelativeLocal() : applyAbsoluteLocal();
    } else {
        _data.isRelative() ? applyRelativeWorld() : applyAbsoluteWorld();
    }
}

void TransformConstraint::applyAbsoluteWorld() {
    Bone &target = *_target;
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    // A reflected target turns the other way.
    const float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    const float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    const float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone &bone = *_bones[i];
        bool modified = false;
        if (_rotateMix != 0) {
            const float r = wrapRadians(MathUtil::atan2(tc, ta) - MathUtil::atan2(bone.c, bone.a) + offsetRotation);
            rotateWorld(bone, r * _rotateMix);
            modified = true;
        }
        if (_translateMix != 0) {
            float x, y;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), x, y);
            bone.worldX += (x - bone.worldX) * _translateMix;
            bone.worldY += (y - bone.worldY) * _translateMix;
            modified = true;
        }
        if (_scaleMix > 0) {
            float s = MathUtil::sqrt(bone.a * bone.a + bone.c * bone.c);
            float ts = MathUtil::sqrt(ta * ta + tc * tc);
            if (s > 0.00001f) {
                s = (s + (ts - s + _data.getOffsetScaleX()) * _scaleMix) / s;
            }
            bone.a *= s;
            bone.c *= s;
            s = MathUtil::sqrt(bone.b * bone.b + bone.d * bone.d);
            ts = MathUtil::sqrt(tb * tb + td * td);
            if (s > 0.00001f) {
                s = (s + (ts - s + _data.getOffsetScaleY()) * _scaleMix) / s;
            }
            bone.b *= s;
            bone.d *= s;
            modified = true;
        }
        if (_shearMix > 0) {
            const float by = MathUtil::atan2(bone.d, bone.b);
            const float r = wrapRadians(MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta) -
                                        (by - MathUtil::atan2(bone.c, bone.a)));
            setYAxisAngle(bone, by + (r + offsetShearY) * _shearMix);
            modified = true;
        }
        if (modified) {
            bone.appliedValid = false;
        }
    }
}

void TransformConstraint::applyRelativeWorld() {
    Bone &target = *_target;
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    const float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    const float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    const float offsetShearY = _data.getOffsetShearY() * degRadReflect;
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone &bone = *_bones[i];
        bool modified = false;
        if (_rotateMix != 0) {
            rotateWorld(bone, wrapRadians(MathUtil::atan2(tc, ta) + offsetRotation) * _rotateMix);
            modified = true;
        }
        if (_translateMix != 0) {
            float x, y;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), x, y);
            bone.worldX += x * _translateMix;
            bone.worldY += y * _translateMix;
            modified = true;
        }
        if (_scaleMix > 0) {
            float s = (MathUtil::sqrt(ta * ta + tc * tc) - 1 + _data.getOffsetScaleX()) * _scaleMix + 1;
            bone.a *= s;
            bone.c *= s;
            s = (MathUtil::sqrt(tb * tb + td * td) - 1 + _data.getOffsetScaleY()) * _scaleMix + 1;
            bone.b *= s;
            bone.d *= s;
            modified = true;
        }
        if (_shearMix > 0) {
            const float r = wrapRadians(MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta));
            setYAxisAngle(bone, MathUtil::atan2(bone.d, bone.b) +
                                    (r - MathUtil::Pi / 2 + offsetShearY) * _shearMix);
            modified = true;
        }
        if (modified) {
            bone.appliedValid = false;
        }
    }
}

void TransformConstraint::applyAbsoluteLocal() {
    Bone &target = *_target;
    if (!target.appliedValid) {
        target.updateAppliedTransform();
    }
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone &bone = *_bones[i];
        if (!bone.appliedValid) {
            bone.updateAppliedTransform();
        }
        float rotation = bone.arotation;
        if (_rotateMix != 0) {
            rotation += wrapDegreesFully(target.arotation - rotation + _data.getOffsetRotation()) * _rotateMix;
        }
        float x = bone.ax, y = bone.ay;
        if (_translateMix != 0) {
            x += (target.ax - x + _data.getOffsetX()) * _translateMix;
            y += (target.ay - y + _data.getOffsetY()) * _translateMix;
        }
        // Scale and shear move towards the target's plus the offsets, like rotation and
        // translation: a mix of 1 lands on them, whatever the bone's own values.
        float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
        if (_scaleMix != 0) {
            scaleX += (target.ascaleX - scaleX + _data.getOffsetScaleX()) * _scaleMix;
            scaleY += (target.ascaleY - scaleY + _data.getOffsetScaleY()) * _scaleMix;
        }
        float shearY = bone.ashearY;
        if (_shearMix != 0) {
            shearY += wrapDegreesFully(target.ashearY - shearY + _data.getOffsetShearY()) * _shearMix;
        }
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
    }
}

void TransformConstraint::applyRelativeLocal() {
    Bone &target = *_target;
    if (!target.appliedValid) {
        target.updateAppliedTransform();
    }
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone &bone = *_bones[i];
        if (!bone.appliedValid) {
            bone.updateAppliedTransform();
        }
        float rotation = bone.arotation;
        if (_rotateMix != 0) {
            rotation += (target.arotation + _data.getOffsetRotation()) * _rotateMix;
        }
        float x = bone.ax, y = bone.ay;
        if (_translateMix != 0) {
            x += (target.ax + _data.getOffsetX()) * _translateMix;
            y += (target.ay + _data.getOffsetY()) * _translateMix;
        }
        float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
        if (_scaleMix != 0) {
            scaleX *= (target.ascaleX - 1 + _data.getOffsetScaleX()) * _scaleMix + 1;
            scaleY *= (target.ascaleY - 1 + _data.getOffsetScaleY()) * _scaleMix + 1;
        }
        float shearY = bone.ashearY;
        if (_shearMix != 0) {
            shearY += (target.ashearY + _data.getOffsetShearY()) * _shearMix;
        }
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
    }
}

} // namespace spine
