#pragma once

#include "spine/Attachment.h"
#include "spine/Color.h"
#include "spine/Property.h"

namespace spine {

class Bone;

// A point and a direction in a bone's space (a muzzle, a hand).
class PointAttachment : public Attachment {
    SPINE_RTTI_DECL

public:
    explicit PointAttachment(const String &name) : Attachment(name) {}
    void computeWorldPosition(Bone &bone, float &ox, float &oy);
    // The direction in world degrees.
    float computeWorldRotation(Bone &bone);
    SPINE_PROPERTY(float, getX, setX, _x)
    SPINE_PROPERTY(float, getY, setY, _y)
    SPINE_PROPERTY(float, getRotation, setRotation, _rotation)
    Color &getColor() { return _color; }
    Attachment *copy() override;

private:
    float _x{0}, _y{0}, _rotation{0};
    Color _color{0, 0, 0, 0};
};

} // namespace spine
