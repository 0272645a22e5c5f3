#include "spine/Bone.h"

#include <atomic>

#include "spine/BoneData.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL_NOPARENT(Updatable)
SPINE_RTTI_IMPL(Bone, Updatable)

Updatable::~Updatable() = default;

namespace {
std::atomic<bool> gYDown{false};

// A bone's local rotation, scale and shear, and the 2x2 world matrix they give.
struct LocalPose {
    float rotation, scaleX, scaleY, shearX, shearY;
};
struct Axes {
    float a, b, c, d;
};

// Keeps the parent's scale and shear, drops its rotation (and any reflection). The skeleton's own
// scale comes off the parent here, but not the y-down flip: the flip stays part of the parent's
// rotation (as the reference runtime does).
Axes axesWithoutParentRotation(float pa, float pb, float pc, float pd, float sx, float skeletonScaleY,
                               const LocalPose &l) {
    float s = pa * pa + pc * pc;
    float parentRotation;
    if (s > 0.0001f) {
        s = MathUtil::abs(pa * pd - pb * pc) / s;
        pa /= sx;
        pc /= skeletonScaleY;
        pb = pc * s;
        pd = pa * s;
        parentRotation = MathUtil::atan2(pc, pa) * MathUtil::Rad_Deg;
    } else {
        pa = 0;
        pc = 0;
        parentRotation = 90 - MathUtil::atan2(pd, pb) * MathUtil::Rad_Deg;
    }
    const float rx = (l.rotation + l.shearX - parentRotation) * MathUtil::Deg_Rad;
    const float ry = (l.rotation + l.shearY - parentRotation + 90) * MathUtil::Deg_Rad;
    const float la = MathUtil::cos(rx) * l.scaleX, lb = MathUtil::cos(ry) * l.scaleY;
    const float lc = MathUtil::sin(rx) * l.scaleX, ld = MathUtil::sin(ry) * l.scaleY;
    return {pa * la - pb * lc, pa * lb - pb * ld, pc * la + pd * lc, pc * lb + pd * ld};
}

// The bone's own rotation taken through the parent, with the parent's axes normalised; keepsReflection
// flips the result where the parent (with the skeleton's scale) reflects.
Axes axesWithoutParentScale(float pa, float pb, float pc, float pd, float sx, float sy, bool keepsReflection,
                            const LocalPose &l) {
    const float cos = MathUtil::cosDeg(l.rotation), sin = MathUtil::sinDeg(l.rotation);
    float za = (pa * cos + pb * sin) / sx;
    float zc = (pc * cos + pd * sin) / sy;
    float s = MathUtil::sqrt(za * za + zc * zc);
    if (s > 0.00001f) {
        s = 1 / s;
    }
    za *= s;
    zc *= s;
    s = MathUtil::sqrt(za * za + zc * zc);
    if (keepsReflection && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))) {
        s = -s;
    }
    const float r = MathUtil::Pi / 2 + MathUtil::atan2(zc, za);
    const float zb = MathUtil::cos(r) * s;
    const float zd = MathUtil::sin(r) * s;
    const float la = MathUtil::cosDeg(l.shearX) * l.scaleX, lb = MathUtil::cosDeg(90 + l.shearY) * l.scaleY;
    const float lc = MathUtil::sinDeg(l.shearX) * l.scaleX, ld = MathUtil::sinDeg(90 + l.shearY) * l.scaleY;
    return {za * la + zb * lc, za * lb + zb * ld, zc * la + zd * lc, zc * lb + zd * ld};
}
} // namespace

void Bone::setYDown(bool yDown) { gYDown = yDown; }
bool Bone::isYDown() { return gYDown; }

Bone::Bone(BoneData &data, Skeleton &skeleton, Bone *parent) : _data(data), _skeleton(skeleton), _parent(parent) {
    setToSetupPose();
}

void Bone::update() { updateWorldTransform(); }

void Bone::updateWorldTransform() { updateWorldTransform(x, y, rotation, scaleX, scaleY, shearX, shearY); }

void Bone::updateWorldTransform(float lx, float ly, float lrotation, float lscaleX, float lscaleY, float lshearX,
                                float lshearY) {
    ax = lx;
    ay = ly;
    arotation = lrotation;
    ascaleX = lscaleX;
    ascaleY = lscaleY;
    ashearX = lshearX;
    ashearY = lshearY;
    appliedValid = true;

    // The skeleton's scale (and the y flip) applies once, in world space.
    const float sx = _skeleton.getScaleX();
    const float sy = _skeleton.getScaleY() * (isYDown() ? -1.0f : 1.0f);
    // The local matrix: columns are the sheared, scaled x and y axes.
    const float rx = (lrotation + lshearX) * MathUtil::Deg_Rad;
    const float ry = (lrotation + 90 + lshearY) * MathUtil::Deg_Rad;
    const float la = MathUtil::cos(rx) * lscaleX, lb = MathUtil::cos(ry) * lscaleY;
    const float lc = MathUtil::sin(rx) * lscaleX, ld = MathUtil::sin(ry) * lscaleY;

    if (_parent == nullptr) {
        a = la * sx;
        b = lb * sx;
        c = lc * sy;
        d = ld * sy;
        worldX = lx * sx + _skeleton.getX();
        worldY = ly * sy + _skeleton.getY();
        return;
    }

    const float pa = _parent->a, pb = _parent->b, pc = _parent->c, pd = _parent->d;
    const LocalPose local{lrotation, lscaleX, lscaleY, lshearX, lshearY};
    worldX = pa * lx + pb * ly + _parent->worldX;
    worldY = pc * lx + pd * ly + _parent->worldY;

    switch (_data.getTransformMode()) {
    case TransformMode_Normal:
        a = pa * la + pb * lc;
        b = pa * lb + pb * ld;
        c = pc * la + pd * lc;
        d = pc * lb + pd * ld;
        return;
    case TransformMode_OnlyTranslation:
        a = la;
        b = lb;
        c = lc;
        d = ld;
        break;
    case TransformMode_NoRotationOrReflection: {
        const Axes axes = axesWithoutParentRotation(pa, pb, pc, pd, sx, _skeleton.getScaleY(), local);
        a = axes.a;
        b = axes.b;
        c = axes.c;
        d = axes.d;
        break;
    }
    case TransformMode_NoScale:
    case TransformMode_NoScaleOrReflection: {
        const bool keepsReflection = _data.getTransformMode() == TransformMode_NoScale;
        const Axes axes = axesWithoutParentScale(pa, pb, pc, pd, sx, sy, keepsReflection, local);
        a = axes.a;
        b = axes.b;
        c = axes.c;
        d = axes.d;
        break;
    }
    }
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
}

void Bone::setToSetupPose() {
    x = _data.getX();
    y = _data.getY();
    rotation = _data.getRotation();
    scaleX = _data.getScaleX();
    scaleY = _data.getScaleY();
    shearX = _data.getShearX();
    shearY = _data.getShearY();
}

void Bone::getParentFrame(float &pa, float &pb, float &pc, float &pd, float &px, float &py) {
    if (_parent != nullptr) {
        pa = _parent->a;
        pb = _parent->b;
        pc = _parent->c;
        pd = _parent->d;
        px = _parent->worldX;
        py = _parent->worldY;
        return;
    }
    pa = _skeleton.getScaleX();
    pb = pc = 0;
    pd = _skeleton.getScaleY() * (isYDown() ? -1.0f : 1.0f);
    px = _skeleton.getX();
    py = _skeleton.getY();
}

void Bone::updateAppliedTransform() {
    appliedValid = true;
    float pa, pb, pc, pd, px, py;
    getParentFrame(pa, pb, pc, pd, px, py);
    const float det = pa * pd - pb * pc;
    // A collapsed parent leaves nothing to invert: the applied pose stays as it was.
    if (det == 0 || MathUtil::isNan(det)) {
        return;
    }
    const float pid = 1 / det;
    const float dx = worldX - px, dy = worldY - py;
    ax = dx * pd * pid - dy * pb * pid;
    ay = dy * pa * pid - dx * pc * pid;
    const float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    const float ra = ia * a - ib * c, rb = ia * b - ib * d;
    const float rc = id * c - ic * a, rd = id * d - ic * b;
    ashearX = 0;
    ascaleX = MathUtil::sqrt(ra * ra + rc * rc);
    if (ascaleX > 0.0001f) {
        const float rdet = ra * rd - rb * rc;
        ascaleY = rdet / ascaleX;
        ashearY = MathUtil::atan2(ra * rb + rc * rd, rdet) * MathUtil::Rad_Deg;
        arotation = MathUtil::atan2(rc, ra) * MathUtil::Rad_Deg;
    } else {
        ascaleX = 0;
        ascaleY = MathUtil::sqrt(rb * rb + rd * rd);
        ashearY = 0;
        arotation = 90 - MathUtil::atan2(rd, rb) * MathUtil::Rad_Deg;
    }
}

void Bone::worldToLocal(float wx, float wy, float &outLocalX, float &outLocalY) {
    const float det = a * d - b * c;
    const float invDet = det != 0 ? 1 / det : 0;
    const float dx = wx - worldX, dy = wy - worldY;
    outLocalX = (dx * d - dy * b) * invDet;
    outLocalY = (dy * a - dx * c) * invDet;
}

void Bone::localToWorld(float lx, float ly, float &outWorldX, float &outWorldY) {
    outWorldX = lx * a + ly * b + worldX;
    outWorldY = lx * c + ly * d + worldY;
}

float Bone::worldToLocalRotation(float worldRotation) {
    const float sin = MathUtil::sinDeg(worldRotation), cos = MathUtil::cosDeg(worldRotation);
    return MathUtil::atan2(a * sin - c * cos, d * cos - b * sin) * MathUtil::Rad_Deg + rotation - shearX;
}

float Bone::localToWorldRotation(float localRotation) {
    localRotation -= rotation - shearX;
    const float sin = MathUtil::sinDeg(localRotation), cos = MathUtil::cosDeg(localRotation);
    return MathUtil::atan2(cos * c + sin * d, cos * a + sin * b) * MathUtil::Rad_Deg;
}

void Bone::rotateWorld(float degrees) {
    const float cos = MathUtil::cosDeg(degrees), sin = MathUtil::sinDeg(degrees);
    const float na = cos * a - sin * c, nb = cos * b - sin * d;
    const float nc = sin * a + cos * c, nd = sin * b + cos * d;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    appliedValid = false;
}

float Bone::getWorldToLocalRotationX() {
    if (_parent == nullptr) {
        return arotation;
    }
    const Bone &p = *_parent;
    return MathUtil::atan2(p.a * c - p.c * a, p.d * a - p.b * c) * MathUtil::Rad_Deg;
}

float Bone::getWorldToLocalRotationY() {
    if (_parent == nullptr) {
        return arotation;
    }
    const Bone &p = *_parent;
    return MathUtil::atan2(p.a * d - p.c * b, p.d * b - p.b * d) * MathUtil::Rad_Deg;
}

float Bone::getWorldRotationX() { return MathUtil::atan2(c, a) * MathUtil::Rad_Deg; }
float Bone::getWorldRotationY() { return MathUtil::atan2(d, b) * MathUtil::Rad_Deg; }
float Bone::getWorldScaleX() { return MathUtil::sqrt(a * a + c * c); }
float Bone::getWorldScaleY() { return MathUtil::sqrt(b * b + d * d); }

} // namespace spine
