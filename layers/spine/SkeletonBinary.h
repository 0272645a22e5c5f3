#pragma once

#include <cstddef>

#include "spine/SkeletonReader.h"

namespace spine {

class SkeletonData;

// Reads Spine 3.8 binary skeletons (.skel). Truncated data, counts beyond the bytes left,
// varints longer than 5 bytes and indices that name nothing give null and an error text;
// never a partial skeleton.
class SkeletonBinary : public SkeletonReader {
public:
    explicit SkeletonBinary(AttachmentLoader *attachmentLoader) : SkeletonReader(attachmentLoader) {}
    explicit SkeletonBinary(Atlas *atlas) : SkeletonReader(atlas) {}

    SkeletonData *readSkeletonData(const unsigned char *binary, int length);
    SkeletonData *readSkeletonDataFile(const String &path);
};

} // namespace spine
