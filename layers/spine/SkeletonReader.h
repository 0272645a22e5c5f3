#pragma once

#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;

// What the JSON and binary skeleton readers have in common: the attachment loader (owned when
// the reader made it over an atlas), the scale and the error of the last read.
class SkeletonReader : public SpineObject {
public:
    SkeletonReader(const SkeletonReader &) = delete;
    SkeletonReader &operator=(const SkeletonReader &) = delete;

    // Applied to positions and sizes of the data read afterwards.
    void setScale(float scale) { _scale = scale; }
    // Empty (no text) until a read fails; each read starts it afresh.
    const String &getError() const { return _error; }

protected:
    explicit SkeletonReader(AttachmentLoader *attachmentLoader);
    // Makes and owns an AtlasAttachmentLoader over the atlas.
    explicit SkeletonReader(Atlas *atlas);
    ~SkeletonReader() override;

    // The whole file from the extension (the caller frees it), or null with the error set.
    char *readFile(const String &path, int &length);

    AttachmentLoader *_attachmentLoader;
    bool _ownsLoader;
    float _scale{1};
    String _error;
};

} // namespace spine
