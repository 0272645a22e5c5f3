#pragma once

#include "spine/Constraint.h"
#include "spine/Property.h"
#include "spine/Vector.h"

namespace spine {

class Bone;
class Skeleton;
class TransformConstraintData;

// Moves its bones towards the target bone's rotation, translation, scale and shear, each by
// its own mix, in world or local space, absolutely or relative to the bones' own values.
// Holds the skeleton's bones without owning them; the data and skeleton outlive it.
class TransformConstraint : public Constraint {
    SPINE_RTTI_DECL

public:
    TransformConstraint(TransformConstraintData &data, Skeleton &skeleton);

    void apply();
    void update() override;
    int getOrder() override;
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

    TransformConstraintData &getData() { return _data; }
    Vector<Bone *> &getBones() { return _bones; }
    SPINE_PROPERTY(Bone *, getTarget, setTarget, _target)
    SPINE_PROPERTY(float, getRotateMix, setRotateMix, _rotateMix)
    SPINE_PROPERTY(float, getTranslateMix, setTranslateMix, _translateMix)
    SPINE_PROPERTY(float, getScaleMix, setScaleMix, _scaleMix)
    SPINE_PROPERTY(float, getShearMix, setShearMix, _shearMix)

private:
    void applyWorld(bool relative);
    void applyLocal(bool relative);
    float towards(float s, float targetScale, float offset) const;

    TransformConstraintData &_data;
    Vector<Bone *> _bones;
    Bone *_target{nullptr};
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    bool _active{false};
};

} // namespace spine
