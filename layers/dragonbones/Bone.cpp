#include "layers/dragonbones/Bone.h"

#include <cmath>

#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Slot.h"

namespace dragonBones {
namespace {

Transform compose(const Transform &base, const Transform &add) {
    Transform t;
    t.x = base.x + add.x;
    t.y = base.y + add.y;
    t.rotation = base.rotation + add.rotation;
    t.skew = base.skew + add.skew;
    t.scaleX = base.scaleX * add.scaleX;
    t.scaleY = base.scaleY * add.scaleY;
    return t;
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

} // namespace

void Bone::init(BoneData *boneData, Armature *armature) {
    _boneData = boneData;
    _armature = armature;
    origin = &boneData->transform;
    _transformDirty = true;
    if (armature != nullptr && boneData->parent != nullptr) {
        _parent = armature->getBone(boneData->parent->name);
    }
}

void Bone::updateByConstraint() { pose(); }

// Inline: every bone poses through it every frame.
inline __attribute__((always_inline)) void Bone::pose() {
    Transform local = origin != nullptr ? *origin : Transform{};
    switch (offsetMode) {
    case OffsetMode::None:
        local = compose(local, animationPose);
        break;
    case OffsetMode::Additive:
        local = compose(compose(local, animationPose), offset);
        break;
    case OffsetMode::Override:
        local = compose(local, offset);
        break;
    }
    if (_parent != nullptr && _boneData != nullptr && _boneData->inheritsAll()) {
        // The common case, straight: the parent's world matrix, read in place, times the local one.
        globalTransformMatrix = _parent->globalTransformMatrix.concat(toMatrix(local));
        _invalidateGlobal();
    } else {
        placeUnderParent(local);
    }
    _transformDirty = false;
    _childrenTransformDirty = true;
}

void Bone::update(int /*cacheFrameIndex*/) {
    // Poses are always computed (nothing is baked), so the cache frame index only names the frame.
    if (!_blendState.dirty && (_armature == nullptr || _armature->_resetUndrivenBones)) {
        animationPose.identity();
    }
    _blendState.dirty = false;
    pose();
}

void Bone::placeUnderParent(const Transform &local) {
    Matrix parent;
    if (_parent != nullptr) {
        parent = _parent->globalTransformMatrix;
    } else if (_armature != nullptr) {
        parent.a = _armature->getFlipX() ? -1.0F : 1.0F;
        parent.d = _armature->getFlipY() ? -1.0F : 1.0F;
    }
    Matrix &m = globalTransformMatrix;
    if (_parent != nullptr && _boneData != nullptr && !_boneData->inheritScale) {
        m = toMatrix(withoutParentScale(local, parent));
    } else {
        Matrix linear = parent;
        if (_parent != nullptr && _boneData != nullptr) {
            // Flags off drop the parent's rotation or reflection from what the bone inherits.
            const bool reflected = parent.a * parent.d - parent.b * parent.c < 0.0F;
            if (!_boneData->inheritRotation) {
                const float sx = length(linear.a, linear.b), sy = length(linear.c, linear.d);
                linear.a = sx;
                linear.b = 0.0F;
                linear.c = 0.0F;
                linear.d = reflected ? -sy : sy;
            }
            if (!_boneData->inheritReflection && linear.a * linear.d - linear.b * linear.c < 0.0F) {
                linear.c = -linear.c;
                linear.d = -linear.d;
            }
        }
        m = linear.concat(toMatrix(local));
    }
    if (_boneData == nullptr || _boneData->inheritTranslation) {
        const Point at = parent.transformPoint(local.x, local.y);
        m.tx = at.x;
        m.ty = at.y;
    } else {
        m.tx = parent.tx + local.x;
        m.ty = parent.ty + local.y;
    }
    _invalidateGlobal();
}

// A bone that does not inherit scale keeps its own scale and skew; it turns with the parent's
// world rotation only (mirrored under a reflecting parent), dropping the parent's skew and scale.
Transform Bone::withoutParentScale(const Transform &local, const Matrix &parent) const {
    Transform t = local;
    t.x = t.y = 0.0F;
    if (!_boneData->inheritRotation) {
        return t;
    }
    t.rotation = local.rotation + std::atan2(parent.b, parent.a);
    if (parent.a * parent.d - parent.b * parent.c < 0.0F) {
        t.rotation -= 2.0F * local.rotation;
        const bool flipped = _armature != nullptr && _armature->getFlipX() != _armature->getFlipY();
        if (flipped || _boneData->inheritReflection) {
            t.skew += 3.1415927F;
        }
    }
    return t;
}

void Bone::rotateGlobal(float angle) {
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    Matrix &m = globalTransformMatrix;
    const Matrix old = m;
    m.a = cosA * old.a - sinA * old.b;
    m.b = sinA * old.a + cosA * old.b;
    m.c = cosA * old.c - sinA * old.d;
    m.d = sinA * old.c + cosA * old.d;
    _invalidateGlobal();
}

bool Bone::contains(const Bone *value) const {
    for (const Bone *bone = value; bone != nullptr; bone = bone->_parent) {
        if (bone == this) {
            return true;
        }
    }
    return false;
}

void Bone::setVisible(bool value) {
    if (_visible == value) {
        return;
    }
    _visible = value;
    if (_armature != nullptr) {
        for (Slot *slot : _armature->getSlots()) {
            if (slot->getParent() == this) {
                slot->_updateVisible();
            }
        }
    }
}

const std::string &Bone::getName() const {
    static const std::string none;
    return _boneData != nullptr ? _boneData->name : none;
}

void Bone::_onClear() {
    TransformObject::_onClear();
    offsetMode = OffsetMode::Additive;
    animationPose.identity();
    _transformDirty = false;
    _childrenTransformDirty = false;
    _hasConstraint = false;
    _blendState.clear();
    _boneData = nullptr;
    _parent = nullptr;
    _visible = true;
}

} // namespace dragonBones
