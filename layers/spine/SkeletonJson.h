#pragma once

#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

// Reads Spine 3.8 skeleton JSON. A file that is not well formed, or whose counts, indices or
// names do not resolve, gives null and an error text; never a partial skeleton.
class SkeletonJson : public SpineObject {
public:
    explicit SkeletonJson(AttachmentLoader *attachmentLoader);
    // Makes and owns an AtlasAttachmentLoader over the atlas.
    explicit SkeletonJson(Atlas *atlas);
    ~SkeletonJson() override;
    SkeletonJson(const SkeletonJson &) = delete;
    SkeletonJson &operator=(const SkeletonJson &) = delete;

    SkeletonData *readSkeletonDataFile(const String &path);
    SkeletonData *readSkeletonData(const char *json);
    SkeletonData *readSkeletonData(const char *json, size_t length);

    // Applied to positions and sizes of the data read afterwards.
    void setScale(float scale) { _scale = scale; }
    // Empty (no text) until a read fails.
    const String &getError() const { return _error; }

private:
    AttachmentLoader *_attachmentLoader;
    bool _ownsLoader;
    float _scale{1};
    String _error;
};

} // namespace spine
