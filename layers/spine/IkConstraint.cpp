#include "spine/IkConstraint.h"

#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(IkConstraint, Constraint)

namespace {
float wrapDegrees(float degrees) {
    if (degrees > 180) {
        return degrees - 360;
    }
    return degrees < -180 ? degrees + 360 : degrees;
}
} // namespace

IkConstraint::IkConstraint(IkConstraintData &data, Skeleton &skeleton)
    : _data(data), _bendDirection(data.getBendDirection()), _compress(data.getCompress()),
      _stretch(data.getStretch()), _mix(data.getMix()), _softness(data.getSoftness()) {
    findBones(skeleton, data.getBones(), _bones);
    _target = findBone(skeleton, data.getTarget());
}

void IkConstraint::update() { apply(); }

int IkConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

void IkConstraint::apply() {
    if (_target == nullptr) {
        return;
    }
    if (_bones.size() == 1) {
        apply(*_bones[0], _target->worldX, _target->worldY, _compress, _stretch, _data.getUniform(), _mix);
    } else if (_bones.size() == 2) {
        apply(*_bones[0], *_bones[1], _target->worldX, _target->worldY, _bendDirection, _stretch, _softness, _mix);
    }
}

void IkConstraint::apply(Bone &bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                         float alpha) {
    if (!bone.appliedValid) {
        bone.updateAppliedTransform();
    }
    float pa, pb, pc, pd, px, py;
    bone.getParentFrame(pa, pb, pc, pd, px, py);
    float rotationIK = -bone.ashearX - bone.arotation;
    float tx = 0, ty = 0;
    const TransformMode mode = bone.getData().getTransformMode();
    if (mode == TransformMode_OnlyTranslation) {
        tx = targetX - bone.worldX;
        ty = targetY - bone.worldY;
    } else {
        if (mode == TransformMode_NoRotationOrReflection) {
            // The parent's rotation does not reach the bone: aim in the parent's unrotated frame.
            Skeleton &skeleton = bone.getSkeleton();
            const float s = MathUtil::abs(pa * pd - pb * pc) / (pa * pa + pc * pc);
            const float sa = pa / skeleton.getScaleX(), sc = pc / skeleton.getScaleY();
            pb = -sc * s * skeleton.getScaleX();
            pd = sa * s * skeleton.getScaleY();
            rotationIK += MathUtil::atan2(sc, sa) * MathUtil::Rad_Deg;
        }
        const float x = targetX - px, y = targetY - py;
        const float det = pa * pd - pb * pc;
        if (det == 0) {
            return;
        }
        tx = (x * pd - y * pb) / det - bone.ax;
        ty = (y * pa - x * pc) / det - bone.ay;
    }
    rotationIK += MathUtil::atan2(ty, tx) * MathUtil::Rad_Deg;
    if (bone.ascaleX < 0) {
        rotationIK += 180;
    }
    rotationIK = wrapDegrees(rotationIK);
    float sx = bone.ascaleX, sy = bone.ascaleY;
    if (compress || stretch) {
        if (mode == TransformMode_NoScale || mode == TransformMode_NoScaleOrReflection) {
            tx = targetX - bone.worldX;
            ty = targetY - bone.worldY;
        }
        const float b = bone.getData().getLength() * sx, dd = MathUtil::sqrt(tx * tx + ty * ty);
        if (((compress && dd < b) || (stretch && dd > b)) && b > 0.0001f) {
            const float s = (dd / b - 1) * alpha + 1;
            sx *= s;
            if (uniform) {
                sy *= s;
            }
        }
    }
    bone.updateWorldTransform(bone.ax, bone.ay, bone.arotation + rotationIK * alpha, sx, sy, bone.ashearX,
                              bone.ashearY);
}

namespace {
// Where the two-bone solve ended: the parent's and child's angles in radians, in the parent's
// frame, and the parent's x scale after any stretch.
struct TwoBoneAngles {
    float a1, a2;
};

// Equal parent scales: the triangle of the two bone lengths and the target distance.
TwoBoneAngles solveUniform(float l1, float l2, float tx, float ty, float dd, int bendDirection, bool stretch,
                           float alpha, float &sx) {
    float cos = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cos < -1) {
        cos = -1;
    } else if (cos > 1) {
        cos = 1;
        if (stretch) {
            sx *= (MathUtil::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        }
    }
    const float a2 = MathUtil::acos(cos) * static_cast<float>(bendDirection);
    const float a = l1 + l2 * cos, b = l2 * MathUtil::sin(a2);
    return {MathUtil::atan2(ty * a - tx * b, tx * a + ty * b), a2};
}

// Unequal parent scales turn the child's reach into an ellipse: intersect it with the circle of
// the target distance, else take the ellipse point nearest or farthest from the parent.
TwoBoneAngles solveNonUniform(float l1, float l2, float psx, float psy, float tx, float ty, float dd,
                              int bendDirection) {
    const float bend = static_cast<float>(bendDirection);
    const float a = psx * l2, b = psy * l2;
    const float aa = a * a, bb = b * b, ta = MathUtil::atan2(ty, tx);
    float c = bb * l1 * l1 + aa * dd - aa * bb;
    const float c1 = -2 * bb * l1, c2 = bb - aa;
    const float d = c1 * c1 - 4 * c2 * c;
    if (d >= 0) {
        float q = MathUtil::sqrt(d);
        if (c1 < 0) {
            q = -q;
        }
        q = -(c1 + q) / 2;
        const float r0 = q / c2, r1 = c / q;
        const float r = MathUtil::abs(r0) < MathUtil::abs(r1) ? r0 : r1;
        if (r * r <= dd) {
            const float y = MathUtil::sqrt(dd - r * r) * bend;
            return {ta - MathUtil::atan2(y, r), MathUtil::atan2(y / psy, (r - l1) / psx)};
        }
    }
    float minAngle = MathUtil::Pi, minX = l1 - a, minDist = minX * minX, minY = 0;
    float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
    c = -a * l1 / (aa - bb);
    if (c >= -1 && c <= 1) {
        c = MathUtil::acos(c);
        const float x = a * MathUtil::cos(c) + l1, y = b * MathUtil::sin(c);
        const float dist = x * x + y * y;
        if (dist < minDist) {
            minAngle = c;
            minDist = dist;
            minX = x;
            minY = y;
        }
        if (dist > maxDist) {
            maxAngle = c;
            maxDist = dist;
            maxX = x;
            maxY = y;
        }
    }
    if (dd <= (minDist + maxDist) / 2) {
        return {ta - MathUtil::atan2(minY * bend, minX), minAngle * bend};
    }
    return {ta - MathUtil::atan2(maxY * bend, maxX), maxAngle * bend};
}
} // namespace

void IkConstraint::apply(Bone &parent, Bone &child, float targetX, float targetY, int bendDirection, bool stretch,
                         float softness, float alpha) {
    if (alpha == 0) {
        child.updateWorldTransform();
        return;
    }
    if (!parent.appliedValid) {
        parent.updateAppliedTransform();
    }
    if (!child.appliedValid) {
        child.updateAppliedTransform();
    }
    const float px = parent.ax, py = parent.ay;
    float psx = parent.ascaleX, sx = psx, psy = parent.ascaleY, csx = child.ascaleX;
    float os1 = 0, os2 = 0, s2 = 1;
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    }
    // A non-uniformly scaled parent shears the child's offset: only its x part is kept.
    const bool uniform = MathUtil::abs(psx - psy) <= 0.0001f;
    const float cx = child.ax, cy = uniform ? child.ay : 0;
    const float cwx = parent.a * cx + parent.b * cy + parent.worldX;
    const float cwy = parent.c * cx + parent.d * cy + parent.worldY;
    float a, b, c, d, ppx, ppy;
    parent.getParentFrame(a, b, c, d, ppx, ppy);
    const float det = a * d - b * c;
    if (det == 0) {
        return;
    }
    const float id = 1 / det;
    float x = cwx - ppx, y = cwy - ppy;
    const float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    const float l1 = MathUtil::sqrt(dx * dx + dy * dy);
    float l2 = child.getData().getLength() * csx;
    if (l1 < 0.0001f) {
        // The child sits on the parent's origin: only the parent can aim.
        apply(parent, targetX, targetY, false, stretch, false, alpha);
        child.updateWorldTransform(cx, cy, 0, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
        return;
    }
    x = targetX - ppx;
    y = targetY - ppy;
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    float dd = tx * tx + ty * ty;
    if (softness != 0) {
        // Within `softness` of full reach the target is pulled in, so the chain slows down
        // before it straightens instead of snapping.
        softness *= psx * (csx + 1) / 2;
        const float td = MathUtil::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0) {
            float p = MathUtil::min(1.0f, sd / (softness * 2)) - 1;
            p = (sd - softness * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    TwoBoneAngles angles{};
    if (uniform) {
        l2 *= psx;
        angles = solveUniform(l1, l2, tx, ty, dd, bendDirection, stretch, alpha, sx);
    } else {
        angles = solveNonUniform(l1, l2, psx, psy, tx, ty, dd, bendDirection);
    }
    const float os = MathUtil::atan2(cy, cx) * s2;
    float rotation = parent.arotation;
    const float a1 = wrapDegrees((angles.a1 - os) * MathUtil::Rad_Deg + os1 - rotation);
    parent.updateWorldTransform(px, py, rotation + a1 * alpha, sx, parent.ascaleY, 0, 0);
    rotation = child.arotation;
    const float a2 = wrapDegrees(((angles.a2 + os) * MathUtil::Rad_Deg - child.ashearX) * s2 + os2 - rotation);
    child.updateWorldTransform(cx, cy, rotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX,
                               child.ashearY);
}

} // namespace spine
