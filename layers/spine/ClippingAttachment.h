#pragma once

#include "spine/Color.h"
#include "spine/VertexAttachment.h"

namespace spine {

class SlotData;

// A polygon that clips the slots drawn from its own slot through the end slot.
class ClippingAttachment : public VertexAttachment {
    SPINE_RTTI_DECL

public:
    explicit ClippingAttachment(const String &name) : VertexAttachment(name) {}
    SlotData *getEndSlot() const { return _endSlot; }
    void setEndSlot(SlotData *endSlot) { _endSlot = endSlot; }
    Color &getColor() { return _color; }
    Attachment *copy() override;

private:
    SlotData *_endSlot{nullptr};
    Color _color{0, 0, 0, 0};
};

} // namespace spine
