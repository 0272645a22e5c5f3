#pragma once

#include "spine/CurveTimeline.h"

namespace spine {

class Slot;
class VertexAttachment;

// The slot a slot timeline drives, when the index is in range and its bone is active.
Slot *activeSlot(Skeleton &skeleton, int slotIndex);

// Keys: time, r, g, b, a of the slot's colour.
class ColorTimeline : public KeyedCurveTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 5;
    explicit ColorTimeline(int frameCount) : KeyedCurveTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float r, float g, float b, float a);
    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int index) { _slotIndex = index; }

private:
    int _slotIndex{0};
};

// Keys: time, r, g, b, a of the light colour, then r, g, b of the dark colour.
class TwoColorTimeline : public KeyedCurveTimeline {
    SPINE_RTTI_DECL

public:
    static constexpr int Entries = 8;
    explicit TwoColorTimeline(int frameCount) : KeyedCurveTimeline(frameCount, Entries) {}

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2, float b2);
    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int index) { _slotIndex = index; }

private:
    int _slotIndex{0};
};

// Keys: time and the name of the attachment shown from then on (no name = none).
class AttachmentTimeline : public Timeline {
    SPINE_RTTI_DECL

public:
    explicit AttachmentTimeline(int frameCount);

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, const String &attachmentName);
    size_t getFrameCount() const { return _frames.size(); }
    size_t getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(size_t index) { _slotIndex = index; }
    const Vector<float> &getFrames() const { return _frames; }
    const Vector<String> &getAttachmentNames() const { return _attachmentNames; }
    // The key in force at `time`, or -1 before the first.
    int frameAt(float time) const;

private:
    size_t _slotIndex{0};
    Vector<float> _frames;
    Vector<String> _attachmentNames;
};

// Keys: time and the vertices of one vertex attachment (offsets for weighted meshes, positions
// otherwise); applies while the slot shows an attachment deformed through that one.
class DeformTimeline : public CurveTimeline {
    SPINE_RTTI_DECL

public:
    explicit DeformTimeline(int frameCount);
    ~DeformTimeline() override;

    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    void setFrame(int frameIndex, float time, Vector<float> &vertices);
    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int index) { _slotIndex = index; }
    Vector<float> &getFrames() { return _frames; }
    Vector<Vector<float>> &getVertices() { return _frameVertices; }
    VertexAttachment *getAttachment() const { return _attachment; }
    // Holds a reference to the attachment.
    void setAttachment(VertexAttachment *attachment);

private:
    int _slotIndex{0};
    Vector<float> _frames;
    Vector<Vector<float>> _frameVertices;
    VertexAttachment *_attachment{nullptr};
};

} // namespace spine
