#pragma once

#include "spine/Constraint.h"
#include "spine/ConstraintData.h"
#include "spine/Property.h"
#include "spine/Vector.h"

namespace spine {

class Bone;
class PathAttachment;
class PathConstraintData;
class Skeleton;
class Slot;

// Places its bones one after another along the path attachment shown by the target slot, and
// turns them along it. Holds the skeleton's bones and slot without owning them; the data and
// skeleton outlive it.
class PathConstraint : public Constraint {
    SPINE_RTTI_DECL

public:
    PathConstraint(PathConstraintData &data, Skeleton &skeleton);

    void apply();
    void update() override;
    int getOrder() override;
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }

    PathConstraintData &getData() { return _data; }
    Vector<Bone *> &getBones() { return _bones; }
    SPINE_PROPERTY(Slot *, getTarget, setTarget, _target)
    SPINE_PROPERTY(float, getPosition, setPosition, _position)
    SPINE_PROPERTY(float, getSpacing, setSpacing, _spacing)
    SPINE_PROPERTY(float, getRotateMix, setRotateMix, _rotateMix)
    SPINE_PROPERTY(float, getTranslateMix, setTranslateMix, _translateMix)

private:
    // Fills _positions with x, y, tangent angle per bone plus the path's start; false when the
    // path gives nothing to follow.
    bool computeWorldPositions(PathAttachment &path, size_t spacesCount, bool tangents, bool percentPosition,
                               bool percentSpacing);
    // The two ways along a path: by curve parameter, or by arc length (constant speed).
    bool positionsAlongCurves(PathAttachment &path, size_t verticesLength, size_t spacesCount, bool tangents,
                              bool percentPosition, bool percentSpacing);
    bool positionsAtConstantSpeed(PathAttachment &path, size_t verticesLength, size_t spacesCount, bool tangents,
                                  bool percentPosition, bool percentSpacing);
    // Fills _spaces (and _lengths when the chain scales) with the space before each bone.
    void computeSpaces(size_t spacesCount, bool percentSpacing, bool scale);
    // Moves and turns the bones onto the positions computeWorldPositions left.
    void poseBones(RotateMode rotateMode, bool rotate, bool tangents, bool scale);

    PathConstraintData &_data;
    Vector<Bone *> _bones;
    Slot *_target{nullptr};
    float _position, _spacing, _rotateMix, _translateMix;
    bool _active{false};
    // Scratch space kept between updates.
    Vector<float> _spaces, _positions, _world, _curves, _lengths, _segments;
};

} // namespace spine
