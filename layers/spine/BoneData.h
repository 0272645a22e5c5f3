#pragma once

#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

// How a bone takes its parent's transform. The numbers reach script.
enum TransformMode {
    TransformMode_Normal = 0,
    TransformMode_OnlyTranslation,
    TransformMode_NoRotationOrReflection,
    TransformMode_NoScale,
    TransformMode_NoScaleOrReflection
};

class BoneData : public SpineObject {
public:
    BoneData(int index, const String &name, BoneData *parent = nullptr)
        : _index(index), _name(name), _parent(parent) {}

    int getIndex() const { return _index; }
    const String &getName() const { return _name; }
    // Not owned: the skeleton data owns every bone data.
    BoneData *getParent() const { return _parent; }
    SPINE_PROPERTY(float, getLength, setLength, _length)
    SPINE_PROPERTY(float, getX, setX, _x)
    SPINE_PROPERTY(float, getY, setY, _y)
    SPINE_PROPERTY(float, getRotation, setRotation, _rotation)
    SPINE_PROPERTY(float, getScaleX, setScaleX, _scaleX)
    SPINE_PROPERTY(float, getScaleY, setScaleY, _scaleY)
    SPINE_PROPERTY(float, getShearX, setShearX, _shearX)
    SPINE_PROPERTY(float, getShearY, setShearY, _shearY)
    SPINE_PROPERTY(TransformMode, getTransformMode, setTransformMode, _transformMode)
    SPINE_PROPERTY(bool, isSkinRequired, setSkinRequired, _skinRequired)

private:
    int _index;
    String _name;
    BoneData *_parent;
    float _length{0};
    float _x{0}, _y{0}, _rotation{0};
    float _scaleX{1}, _scaleY{1};
    float _shearX{0}, _shearY{0};
    TransformMode _transformMode{TransformMode_Normal};
    bool _skinRequired{false};
};

} // namespace spine
