#include "spine/Slot.h"

#include "spine/Attachment.h"
#include "spine/Bone.h"
#include "spine/Skeleton.h"
#include "spine/SlotData.h"
#include "spine/VertexAttachment.h"

namespace spine {

Slot::Slot(SlotData &data, Bone &bone) : _data(data), _bone(bone), _hasDarkColor(data.hasDarkColor()) {
    setToSetupPose();
}

Slot::~Slot() { Attachment::release(_attachment); }

Skeleton &Slot::getSkeleton() { return _bone.getSkeleton(); }

void Slot::setToSetupPose() {
    _color.set(_data.getColor());
    if (_hasDarkColor) {
        _darkColor.set(_data.getDarkColor());
    }
    const String &name = _data.getAttachmentName();
    if (name.isNull()) {
        setAttachment(nullptr);
        return;
    }
    // Set afresh even when unchanged, so that the deform and the attachment time restart.
    Attachment *attachment = getSkeleton().getAttachment(_data.getIndex(), name);
    Attachment *old = _attachment;
    _attachment = nullptr;
    setAttachment(attachment);
    Attachment::release(old);
}

namespace {
VertexAttachment *deformSource(Attachment *attachment) {
    if (attachment == nullptr || !attachment->getRTTI().instanceOf(VertexAttachment::rtti)) {
        return nullptr;
    }
    return static_cast<VertexAttachment *>(attachment)->getDeformAttachment();
}
} // namespace

void Slot::setAttachment(Attachment *attachment) {
    if (_attachment == attachment) {
        return;
    }
    VertexAttachment *newSource = deformSource(attachment);
    if (newSource == nullptr || newSource != deformSource(_attachment)) {
        _deform.clear();
    }
    if (attachment != nullptr) {
        attachment->reference();
    }
    Attachment *old = _attachment;
    _attachment = attachment;
    _attachmentTime = getSkeleton().getTime();
    Attachment::release(old);
}

float Slot::getAttachmentTime() { return getSkeleton().getTime() - _attachmentTime; }

void Slot::setAttachmentTime(float time) { _attachmentTime = getSkeleton().getTime() - time; }

} // namespace spine
