#pragma once

#include "spine/Constraint.h"
#include "spine/Property.h"
#include "spine/Vector.h"

namespace spine {

class Bone;
class IkConstraintData;
class Skeleton;

// Turns one bone, or a parent and child pair, so that the chain's tip reaches the target bone.
// Holds the skeleton's bones without owning them; the data and skeleton outlive it.
class IkConstraint : public Constraint {
    SPINE_RTTI_DECL

public:
    IkConstraint(IkConstraintData &data, Skeleton &skeleton);

    // One bone: rotates it towards the target; compress/stretch scale it along its length to
    // the target distance (both axes when uniform).
    static void apply(Bone &bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                      float alpha);
    // Two bones: the parent and child bend (direction 1 or -1) so the child's tip reaches the
    // target; softness eases the last stretch of the reach, stretch lengthens the parent.
    static void apply(Bone &parent, Bone &child, float targetX, float targetY, int bendDirection, bool stretch,
                      float softness, float alpha);

    void apply();
    void update() override;
    int getOrder() override;
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

    IkConstraintData &getData() { return _data; }
    Vector<Bone *> &getBones() { return _bones; }
    SPINE_PROPERTY(Bone *, getTarget, setTarget, _target)
    SPINE_PROPERTY(int, getBendDirection, setBendDirection, _bendDirection)
    SPINE_PROPERTY(bool, getCompress, setCompress, _compress)
    SPINE_PROPERTY(bool, getStretch, setStretch, _stretch)
    SPINE_PROPERTY(float, getMix, setMix, _mix)
    SPINE_PROPERTY(float, getSoftness, setSoftness, _softness)

private:
    IkConstraintData &_data;
    Vector<Bone *> _bones;
    Bone *_target{nullptr};
    int _bendDirection;
    bool _compress, _stretch;
    float _mix, _softness;
    bool _active{false};
};

} // namespace spine
