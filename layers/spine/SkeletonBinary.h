#pragma once

#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

// Reads Spine 3.8 binary skeletons (.skel). Truncated data, counts beyond the bytes left,
// varints longer than 5 bytes and indices that name nothing give null and an error text;
// never a partial skeleton.
class SkeletonBinary : public SpineObject {
public:
    explicit SkeletonBinary(AttachmentLoader *attachmentLoader);
    // Makes and owns an AtlasAttachmentLoader over the atlas.
    explicit SkeletonBinary(Atlas *atlas);
    ~SkeletonBinary() override;
    SkeletonBinary(const SkeletonBinary &) = delete;
    SkeletonBinary &operator=(const SkeletonBinary &) = delete;

    SkeletonData *readSkeletonData(const unsigned char *binary, int length);
    SkeletonData *readSkeletonDataFile(const String &path);

    void setScale(float scale) { _scale = scale; }
    const String &getError() const { return _error; }

private:
    AttachmentLoader *_attachmentLoader;
    bool _ownsLoader;
    float _scale{1};
    String _error;
};

} // namespace spine
