#pragma once

#include "spine/Animation.h"

namespace spine {

// Keys: time and the slot order from then on, as setup slot indices (empty = the setup order).
// A key that is not an order of every slot is ignored.
class DrawOrderTimeline : public Timeline {
    SPINE_RTTI_DECL

public:
    explicit DrawOrderTimeline(int frameCount);

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(size_t frameIndex, float time, Vector<int> &drawOrder);
    size_t getFrameCount() const { return _frames.size(); }
    Vector<float> &getFrames() { return _frames; }
    Vector<Vector<int>> &getDrawOrders() { return _drawOrders; }

private:
    Vector<float> _frames;
    Vector<Vector<int>> _drawOrders;
};

} // namespace spine
