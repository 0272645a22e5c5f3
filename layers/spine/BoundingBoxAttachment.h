#pragma once

#include "spine/Color.h"
#include "spine/VertexAttachment.h"

namespace spine {

// A polygon for hit tests (SkeletonBounds).
class BoundingBoxAttachment : public VertexAttachment {
    SPINE_RTTI_DECL

public:
    explicit BoundingBoxAttachment(const String &name) : VertexAttachment(name) {}
    Color &getColor() { return _color; }
    Attachment *copy() override;

private:
    Color _color{0, 0, 0, 0};
};

} // namespace spine
