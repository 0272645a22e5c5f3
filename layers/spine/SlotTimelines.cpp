#include "spine/SlotTimelines.h"

#include "spine/Bone.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"
#include "spine/VertexAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(ColorTimeline, KeyedCurveTimeline)
SPINE_RTTI_IMPL(TwoColorTimeline, KeyedCurveTimeline)
SPINE_RTTI_IMPL(AttachmentTimeline, Timeline)
SPINE_RTTI_IMPL(DeformTimeline, CurveTimeline)

Slot *activeSlot(Skeleton &skeleton, int slotIndex) {
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= skeleton.getSlots().size()) {
        return nullptr;
    }
    Slot *slot = skeleton.getSlots()[static_cast<size_t>(slotIndex)];
    return slot->getBone().isActive() ? slot : nullptr;
}

namespace {
// Moves `color` towards the target channels by alpha (from the setup colour under setup blend).
// A dark colour has no alpha of its own: fully applied it reads 1, mixed it stays.
void mixColor(Color &color, const Color &setup, const float *target, float alpha, MixBlend blend, bool withAlpha) {
    if (alpha == 1) {
        color.set(target[0], target[1], target[2], withAlpha ? target[3] : 1);
        return;
    }
    if (blend == MixBlend_Setup) {
        color.setFromColor(setup);
    }
    color.add((target[0] - color.r) * alpha, (target[1] - color.g) * alpha, (target[2] - color.b) * alpha,
              withAlpha ? (target[3] - color.a) * alpha : 0);
}
} // namespace

int ColorTimeline::getPropertyId() { return timelinePropertyId(TimelineType_Color, 24, _slotIndex); }

void ColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a) {
    const float values[] = {r, g, b, a};
    setKey(frameIndex, time, values);
}

void ColorTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                          MixDirection) {
    Slot *slot = activeSlot(skeleton, _slotIndex);
    if (slot == nullptr || _frames.size() == 0) {
        return;
    }
    Color &color = slot->getColor();
    const Color &setup = slot->getData().getColor();
    if (before(time)) {
        if (blend == MixBlend_Setup) {
            color.setFromColor(setup);
        } else if (blend == MixBlend_First) {
            color.add((setup.r - color.r) * alpha, (setup.g - color.g) * alpha, (setup.b - color.b) * alpha,
                      (setup.a - color.a) * alpha);
        }
        return;
    }
    float v[4];
    sample(time, v);
    mixColor(color, setup, v, alpha, blend, true);
}

int TwoColorTimeline::getPropertyId() { return timelinePropertyId(TimelineType_TwoColor, 24, _slotIndex); }

void TwoColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2,
                                float b2) {
    const float values[] = {r, g, b, a, r2, g2, b2};
    setKey(frameIndex, time, values);
}

void TwoColorTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                             MixDirection) {
    Slot *slot = activeSlot(skeleton, _slotIndex);
    if (slot == nullptr || _frames.size() == 0) {
        return;
    }
    Color &light = slot->getColor(), &dark = slot->getDarkColor();
    const Color &setupLight = slot->getData().getColor(), &setupDark = slot->getData().getDarkColor();
    if (before(time)) {
        if (blend == MixBlend_Setup) {
            light.setFromColor(setupLight);
            dark.setFromColor(setupDark);
        } else if (blend == MixBlend_First) {
            light.add((setupLight.r - light.r) * alpha, (setupLight.g - light.g) * alpha,
                      (setupLight.b - light.b) * alpha, (setupLight.a - light.a) * alpha);
            dark.add((setupDark.r - dark.r) * alpha, (setupDark.g - dark.g) * alpha, (setupDark.b - dark.b) * alpha,
                     0);
        }
        return;
    }
    float v[7];
    sample(time, v);
    mixColor(light, setupLight, v, alpha, blend, true);
    mixColor(dark, setupDark, v + 4, alpha, blend, false);
}

AttachmentTimeline::AttachmentTimeline(int frameCount) {
    const size_t n = CurveTimeline::MaxFrames >= frameCount && frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    _frames.setSize(n, 0);
    _attachmentNames.setSize(n, String());
}

int AttachmentTimeline::getPropertyId() { return timelinePropertyId(TimelineType_Attachment, 24, _slotIndex); }

void AttachmentTimeline::setFrame(int frameIndex, float time, const String &attachmentName) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frames.size()) {
        return;
    }
    _frames[static_cast<size_t>(frameIndex)] = time;
    _attachmentNames[static_cast<size_t>(frameIndex)] = attachmentName;
}

int AttachmentTimeline::frameAt(float time) const {
    if (_frames.size() == 0 || time < _frames[0]) {
        return -1;
    }
    if (Animation::onLastKey(_frames, time)) {
        return static_cast<int>(_frames.size()) - 1;
    }
    return Animation::binarySearch(_frames, time) - 1;
}

namespace {
void showAttachment(Skeleton &skeleton, Slot &slot, const String &name) {
    slot.setAttachment(name.isNull() ? nullptr : skeleton.getAttachment(slot.getData().getIndex(), name));
}
} // namespace

void AttachmentTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float, MixBlend blend,
                               MixDirection direction) {
    Slot *slot = _slotIndex < skeleton.getSlots().size() ? activeSlot(skeleton, static_cast<int>(_slotIndex)) : nullptr;
    if (slot == nullptr) {
        return;
    }
    if (direction == MixDirection_Out) {
        if (blend == MixBlend_Setup) {
            showAttachment(skeleton, *slot, slot->getData().getAttachmentName());
        }
        return;
    }
    const int frame = frameAt(time);
    if (frame < 0) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) {
            showAttachment(skeleton, *slot, slot->getData().getAttachmentName());
        }
        return;
    }
    showAttachment(skeleton, *slot, _attachmentNames[static_cast<size_t>(frame)]);
}

DeformTimeline::DeformTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(getFrameCount(), 0);
    _frameVertices.setSize(getFrameCount(), Vector<float>());
}

DeformTimeline::~DeformTimeline() { Attachment::release(_attachment); }

void DeformTimeline::setAttachment(VertexAttachment *attachment) {
    if (attachment != nullptr) {
        attachment->reference();
    }
    Attachment::release(_attachment);
    _attachment = attachment;
}

int DeformTimeline::getPropertyId() {
    return timelinePropertyId(TimelineType_Deform, 27, static_cast<uint64_t>(_attachment != nullptr ? _attachment->getId() : 0) + static_cast<uint64_t>(_slotIndex));
}

void DeformTimeline::setFrame(int frameIndex, float time, Vector<float> &vertices) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frames.size()) {
        return;
    }
    _frames[static_cast<size_t>(frameIndex)] = time;
    _frameVertices[static_cast<size_t>(frameIndex)] = vertices;
}

void DeformTimeline::apply(Skeleton &skeleton, float, float time, Vector<Event *> *, float alpha, MixBlend blend,
                           MixDirection) {
    Slot *slot = activeSlot(skeleton, _slotIndex);
    if (slot == nullptr || _frames.size() == 0 || _attachment == nullptr) {
        return;
    }
    Attachment *shown = slot->getAttachment();
    if (shown == nullptr || !shown->getRTTI().instanceOf(VertexAttachment::rtti) ||
        static_cast<VertexAttachment *>(shown)->getDeformAttachment() != _attachment) {
        return;
    }
    auto &vertexAttachment = *static_cast<VertexAttachment *>(shown);
    Vector<float> &deform = slot->getDeform();
    if (deform.size() == 0) {
        blend = MixBlend_Setup;
    }
    const bool weighted = vertexAttachment.getBones().size() != 0;
    const Vector<float> &setupVertices = vertexAttachment.getVertices();
    size_t vertexCount = _frameVertices[0].size();

    if (time < _frames[0]) {
        if (blend == MixBlend_Setup || (blend == MixBlend_First && alpha == 1)) {
            deform.clear();
        } else if (blend == MixBlend_First) {
            if (!weighted && vertexCount > setupVertices.size()) {
                vertexCount = setupVertices.size();
            }
            deform.setSize(vertexCount, 0);
            for (size_t i = 0; i < vertexCount; ++i) {
                deform[i] = weighted ? deform[i] * (1 - alpha) : deform[i] + (setupVertices[i] - deform[i]) * alpha;
            }
        }
        return;
    }

    // The two keys around `time` (the same one twice after the last) and the way between them.
    size_t prevFrame, nextFrame;
    float percent = 0;
    if (Animation::onLastKey(_frames, time)) {
        prevFrame = nextFrame = _frames.size() - 1;
    } else {
        nextFrame = static_cast<size_t>(Animation::binarySearch(_frames, time));
        prevFrame = nextFrame - 1;
        const float frameTime = _frames[nextFrame];
        percent = getCurvePercent(prevFrame, 1 - (time - frameTime) / (_frames[prevFrame] - frameTime));
    }
    const Vector<float> &prev = _frameVertices[prevFrame], &next = _frameVertices[nextFrame];
    // Keys set from script may differ in length: only what every list has is used.
    vertexCount = MathUtil::min(vertexCount, MathUtil::min(prev.size(), next.size()));
    if (!weighted) {
        vertexCount = MathUtil::min(vertexCount, setupVertices.size());
    }
    deform.setSize(vertexCount, 0);
    for (size_t i = 0; i < vertexCount; ++i) {
        const float keyed = prev[i] + (next[i] - prev[i]) * percent;
        const float setup = weighted ? 0 : setupVertices[i];
        if (alpha == 1) {
            deform[i] = blend == MixBlend_Add ? deform[i] + keyed - setup : keyed;
            continue;
        }
        switch (blend) {
        case MixBlend_Setup:
            deform[i] = setup + (keyed - setup) * alpha;
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            deform[i] += (keyed - deform[i]) * alpha;
            break;
        case MixBlend_Add:
            deform[i] += (keyed - setup) * alpha;
            break;
        }
    }
}

} // namespace spine
