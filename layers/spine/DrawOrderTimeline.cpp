#include "spine/DrawOrderTimeline.h"

#include "spine/CurveTimeline.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

namespace spine {

SPINE_RTTI_IMPL(DrawOrderTimeline, Timeline)

DrawOrderTimeline::DrawOrderTimeline(int frameCount) {
    const size_t n = frameCount > 0 && frameCount <= CurveTimeline::MaxFrames ? static_cast<size_t>(frameCount) : 0;
    _frames.setSize(n, 0);
    _drawOrders.setSize(n, Vector<int>());
}

int DrawOrderTimeline::getPropertyId() { return TimelineType_DrawOrder << 24; }

void DrawOrderTimeline::setFrame(size_t frameIndex, float time, Vector<int> &drawOrder) {
    if (frameIndex >= _frames.size()) {
        return;
    }
    _frames[frameIndex] = time;
    _drawOrders[frameIndex] = drawOrder;
}

namespace {
bool isOrderOf(const Vector<int> &order, size_t slotCount) {
    if (order.size() != slotCount) {
        return false;
    }
    for (size_t i = 0; i < slotCount; ++i) {
        if (order[i] < 0 || static_cast<size_t>(order[i]) >= slotCount) {
            return false;
        }
    }
    return true;
}
} // namespace

void DrawOrderTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float, MixBlend blend,
                              MixDirection direction) {
    Vector<Slot *> &drawOrder = skeleton.getDrawOrder();
    Vector<Slot *> &slots = skeleton.getSlots();
    // Mixing out from the setup pose returns to the setup order; otherwise the keys apply
    // whichever way the mix goes.
    if (direction == MixDirection_Out && blend == MixBlend_Setup) {
        drawOrder.clearAndAddAll(slots);
        return;
    }
    if (_frames.size() == 0 || time < _frames[0]) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) {
            drawOrder.clearAndAddAll(slots);
        }
        return;
    }
    const size_t frame = Animation::onLastKey(_frames, time)
                             ? _frames.size() - 1
                             : static_cast<size_t>(Animation::binarySearch(_frames, time) - 1);
    const Vector<int> &order = _drawOrders[frame];
    if (order.size() == 0) {
        drawOrder.clearAndAddAll(slots);
    } else if (isOrderOf(order, slots.size()) && drawOrder.size() == slots.size()) {
        for (size_t i = 0; i < order.size(); ++i) {
            drawOrder[i] = slots[static_cast<size_t>(order[i])];
        }
    }
}

} // namespace spine
