// The attachments without region or mesh: bounding box, clipping, path and point.
#include "spine/Bone.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/MathUtil.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(BoundingBoxAttachment, VertexAttachment)
SPINE_RTTI_IMPL(ClippingAttachment, VertexAttachment)
SPINE_RTTI_IMPL(PathAttachment, VertexAttachment)
SPINE_RTTI_IMPL(PointAttachment, Attachment)

Attachment *BoundingBoxAttachment::copy() {
    auto *copy = new (__FILE__, __LINE__) BoundingBoxAttachment(getName());
    copyTo(copy);
    copy->_color = _color;
    return copy;
}

Attachment *ClippingAttachment::copy() {
    auto *copy = new (__FILE__, __LINE__) ClippingAttachment(getName());
    copyTo(copy);
    copy->_endSlot = _endSlot;
    copy->_color = _color;
    return copy;
}

Attachment *PathAttachment::copy() {
    auto *copy = new (__FILE__, __LINE__) PathAttachment(getName());
    copyTo(copy);
    copy->_lengths.clearAndAddAll(_lengths);
    copy->_closed = _closed;
    copy->_constantSpeed = _constantSpeed;
    copy->_color = _color;
    return copy;
}

void PointAttachment::computeWorldPosition(Bone &bone, float &ox, float &oy) { bone.localToWorld(_x, _y, ox, oy); }

float PointAttachment::computeWorldRotation(Bone &bone) {
    // The local direction taken through the bone's world matrix.
    const float cos = MathUtil::cosDeg(_rotation), sin = MathUtil::sinDeg(_rotation);
    const float x = cos * bone.a + sin * bone.b;
    const float y = cos * bone.c + sin * bone.d;
    return MathUtil::atan2(y, x) * MathUtil::Rad_Deg;
}

Attachment *PointAttachment::copy() {
    auto *copy = new (__FILE__, __LINE__) PointAttachment(getName());
    copy->_x = _x;
    copy->_y = _y;
    copy->_rotation = _rotation;
    copy->_color = _color;
    return copy;
}

} // namespace spine
