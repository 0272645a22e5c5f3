#pragma once

#include "spine/Color.h"
#include "spine/SpineObject.h"
#include "spine/Vector.h"

namespace spine {

class Attachment;
class Bone;
class Skeleton;
class SlotData;

// A slot's pose: colour, dark colour, the attachment shown and its vertex deform. The slot
// holds a reference to its attachment.
class Slot : public SpineObject {
public:
    Slot(SlotData &data, Bone &bone);
    ~Slot() override;
    Slot(const Slot &) = delete;
    Slot &operator=(const Slot &) = delete;

    void setToSetupPose();

    SlotData &getData() { return _data; }
    Bone &getBone() { return _bone; }
    Skeleton &getSkeleton();
    Color &getColor() { return _color; }
    Color &getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }
    Attachment *getAttachment() { return _attachment; }
    // Clears the deform unless the new attachment is deformed by the same timelines.
    void setAttachment(Attachment *attachment);
    int getAttachmentState() const { return _attachmentState; }
    void setAttachmentState(int state) { _attachmentState = state; }
    // Seconds since the attachment was set, on the skeleton's clock.
    float getAttachmentTime();
    void setAttachmentTime(float time);
    Vector<float> &getDeform() { return _deform; }

private:
    SlotData &_data;
    Bone &_bone;
    Color _color{1, 1, 1, 1};
    Color _darkColor{0, 0, 0, 0};
    bool _hasDarkColor;
    Attachment *_attachment{nullptr};
    int _attachmentState{0};
    float _attachmentTime{0};
    Vector<float> _deform;
};

} // namespace spine
