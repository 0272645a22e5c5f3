#pragma once

#include "editor-support/spine/SkeletonRenderer.h"
#include "spine/Bone.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonClipping.h"
#include "spine/Slot.h"

namespace ox {
namespace middleware {
class IOTypedArray;
}

// Write position 0 and every byte zeroed, so script reads no stale values.
void emptyArray(middleware::IOTypedArray *array);

template <typename DrawSlot>
void SkeletonRenderer::forEachActiveSlot(DrawSlot &&draw) {
    spine::Vector<spine::Slot *> &drawOrder = _skeleton->getDrawOrder();
    for (size_t s = 0; s < drawOrder.size(); ++s) {
        spine::Slot &slot = *drawOrder[s];
        if (slot.getBone().isActive()) {
            draw(slot);
        }
    }
    _clipper->clipEnd();
}

} // namespace ox
