#pragma once

#include <cstddef>

#include "spine/Property.h"
#include "spine/RTTI.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class BoneData;
class SlotData;

// The numbers of these three reach script, which may store any integer in them: the fixed type
// makes every one a value, and one the constraint does not know matches none of its tests.
enum PositionMode : int { PositionMode_Fixed = 0, PositionMode_Percent };
enum SpacingMode : int { SpacingMode_Length = 0, SpacingMode_Fixed, SpacingMode_Percent };
enum RotateMode : int { RotateMode_Tangent = 0, RotateMode_Chain, RotateMode_ChainScale };

class ConstraintData : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    explicit ConstraintData(const String &name) : _name(name) {}

    const String &getName() const { return _name; }
    // Place in the skeleton's update order among all constraints.
    SPINE_PROPERTY(size_t, getOrder, setOrder, _order)
    SPINE_PROPERTY(bool, isSkinRequired, setSkinRequired, _skinRequired)

private:
    String _name;
    size_t _order{0};
    bool _skinRequired{false};
};

class IkConstraintData : public ConstraintData {
    SPINE_RTTI_DECL

public:
    explicit IkConstraintData(const String &name) : ConstraintData(name) {}

    Vector<BoneData *> &getBones() { return _bones; }
    SPINE_PROPERTY(BoneData *, getTarget, setTarget, _target)
    SPINE_PROPERTY(int, getBendDirection, setBendDirection, _bendDirection)
    SPINE_PROPERTY(bool, getCompress, setCompress, _compress)
    SPINE_PROPERTY(bool, getStretch, setStretch, _stretch)
    SPINE_PROPERTY(bool, getUniform, setUniform, _uniform)
    SPINE_PROPERTY(float, getMix, setMix, _mix)
    SPINE_PROPERTY(float, getSoftness, setSoftness, _softness)

private:
    Vector<BoneData *> _bones;
    BoneData *_target{nullptr};
    int _bendDirection{1};
    bool _compress{false}, _stretch{false}, _uniform{false};
    float _mix{1};
    float _softness{0};
};

class TransformConstraintData : public ConstraintData {
    SPINE_RTTI_DECL

public:
    explicit TransformConstraintData(const String &name) : ConstraintData(name) {}

    Vector<BoneData *> &getBones() { return _bones; }
    SPINE_PROPERTY(BoneData *, getTarget, setTarget, _target)
    SPINE_PROPERTY(float, getRotateMix, setRotateMix, _rotateMix)
    SPINE_PROPERTY(float, getTranslateMix, setTranslateMix, _translateMix)
    SPINE_PROPERTY(float, getScaleMix, setScaleMix, _scaleMix)
    SPINE_PROPERTY(float, getShearMix, setShearMix, _shearMix)
    SPINE_PROPERTY(float, getOffsetRotation, setOffsetRotation, _offsetRotation)
    SPINE_PROPERTY(float, getOffsetX, setOffsetX, _offsetX)
    SPINE_PROPERTY(float, getOffsetY, setOffsetY, _offsetY)
    SPINE_PROPERTY(float, getOffsetScaleX, setOffsetScaleX, _offsetScaleX)
    SPINE_PROPERTY(float, getOffsetScaleY, setOffsetScaleY, _offsetScaleY)
    SPINE_PROPERTY(float, getOffsetShearY, setOffsetShearY, _offsetShearY)
    SPINE_PROPERTY(bool, isRelative, setRelative, _relative)
    SPINE_PROPERTY(bool, isLocal, setLocal, _local)

private:
    Vector<BoneData *> _bones;
    BoneData *_target{nullptr};
    float _rotateMix{0}, _translateMix{0}, _scaleMix{0}, _shearMix{0};
    float _offsetRotation{0}, _offsetX{0}, _offsetY{0}, _offsetScaleX{0}, _offsetScaleY{0}, _offsetShearY{0};
    bool _relative{false}, _local{false};
};

class PathConstraintData : public ConstraintData {
    SPINE_RTTI_DECL

public:
    explicit PathConstraintData(const String &name) : ConstraintData(name) {}

    Vector<BoneData *> &getBones() { return _bones; }
    SPINE_PROPERTY(SlotData *, getTarget, setTarget, _target)
    SPINE_PROPERTY(PositionMode, getPositionMode, setPositionMode, _positionMode)
    SPINE_PROPERTY(SpacingMode, getSpacingMode, setSpacingMode, _spacingMode)
    SPINE_PROPERTY(RotateMode, getRotateMode, setRotateMode, _rotateMode)
    SPINE_PROPERTY(float, getOffsetRotation, setOffsetRotation, _offsetRotation)
    SPINE_PROPERTY(float, getPosition, setPosition, _position)
    SPINE_PROPERTY(float, getSpacing, setSpacing, _spacing)
    SPINE_PROPERTY(float, getRotateMix, setRotateMix, _rotateMix)
    SPINE_PROPERTY(float, getTranslateMix, setTranslateMix, _translateMix)

private:
    Vector<BoneData *> _bones;
    SlotData *_target{nullptr};
    PositionMode _positionMode{PositionMode_Fixed};
    SpacingMode _spacingMode{SpacingMode_Length};
    RotateMode _rotateMode{RotateMode_Tangent};
    float _offsetRotation{0}, _position{0}, _spacing{0}, _rotateMix{0}, _translateMix{0};
};

} // namespace spine
