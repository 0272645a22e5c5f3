#pragma once

#include <cmath>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/Geom.h"

namespace dragonBones {

class Armature;

// Common state of bones and slots: the world matrix, its decomposed form, the user offset and
// the setup pose (`origin`, pointing into the data).
class TransformObject : public BaseObject {
public:
    // What a pose of an animated bone leaves alone comes first and the world matrix starts a
    // cache line: what the pose reads and writes, with the bone's own fields after it, then
    // fills two whole lines of each bone (and a slot's update three).
    Transform global;
    void *userData{nullptr};
    Armature *_armature{nullptr};
    alignas(64) Matrix globalTransformMatrix;
    Transform offset;
    Transform *origin{nullptr};

    // Brings `global` up to date with globalTransformMatrix: posing only marks it stale, since
    // the decomposition costs more than the pose and few readers need it.
    void updateGlobalTransform();
    void _invalidateGlobal() { _globalDirty = true; }
    Armature *getArmature() const { return _armature; }
    Matrix *getGlobalTransformMatrix() { return &globalTransformMatrix; }
    Transform *getGlobal() { return &global; }
    Transform *getOffset() { return &offset; }
    Transform *getOrigin() const { return origin; }

    // rotation turns the x axis, skew the y axis further: a = cos r·sx, b = sin r·sx,
    // c = -sin(r + k)·sy, d = cos(r + k)·sy.
    // Inline: every bone poses through it every frame.
    static Matrix toMatrix(const Transform &t) {
        const float cosR = std::cos(t.rotation), sinR = std::sin(t.rotation);
        // Most bones have no skew: the y axis then turns with the x axis.
        const float cosK = t.skew == 0.0F ? cosR : std::cos(t.rotation + t.skew);
        const float sinK = t.skew == 0.0F ? sinR : std::sin(t.rotation + t.skew);
        return {cosR * t.scaleX, sinR * t.scaleX, -sinK * t.scaleY, cosK * t.scaleY, t.x, t.y};
    }
    static Transform fromMatrix(const Matrix &matrix);

protected:
    void _onClear() override;

private:
    bool _globalDirty{false};
};

} // namespace dragonBones
