#pragma once

#include <cstddef>

#include "spine/SkeletonReader.h"

namespace spine {

class SkeletonData;

// Reads Spine 3.8 skeleton JSON. A file that is not well formed, or whose counts, indices or
// names do not resolve, gives null and an error text; never a partial skeleton.
class SkeletonJson : public SkeletonReader {
public:
    explicit SkeletonJson(AttachmentLoader *attachmentLoader) : SkeletonReader(attachmentLoader) {}
    explicit SkeletonJson(Atlas *atlas) : SkeletonReader(atlas) {}

    SkeletonData *readSkeletonDataFile(const String &path);
    SkeletonData *readSkeletonData(const char *json);
    SkeletonData *readSkeletonData(const char *json, size_t length);
};

} // namespace spine
