#pragma once

#include "spine/Color.h"
#include "spine/Property.h"
#include "spine/VertexAttachment.h"

namespace spine {

// A chain of cubic Bézier curves (anchor, control, control, anchor, ...) for path constraints.
class PathAttachment : public VertexAttachment {
    SPINE_RTTI_DECL

public:
    explicit PathAttachment(const String &name) : VertexAttachment(name) {}
    // Each curve's length from the path's start, in setup pose.
    Vector<float> &getLengths() { return _lengths; }
    void setLengths(Vector<float> &lengths) { _lengths.clearAndAddAll(lengths); }
    SPINE_PROPERTY(bool, isClosed, setClosed, _closed)
    SPINE_PROPERTY(bool, isConstantSpeed, setConstantSpeed, _constantSpeed)
    Color &getColor() { return _color; }
    Attachment *copy() override;

private:
    Vector<float> _lengths;
    bool _closed{false};
    bool _constantSpeed{false};
    Color _color{0, 0, 0, 0};
};

} // namespace spine
