#include "editor-support/middleware/BakedFrames.h"

#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/Texture2D.h"

namespace ox::middleware {

BakedSegment::~BakedSegment() { setTexture(nullptr); }

void BakedSegment::setTexture(Texture2D *texture) {
    if (texture != nullptr) {
        texture->addRef();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
}

void writeBakedBones(IOTypedArray &attachInfo, const std::vector<std::unique_ptr<Mat4>> &bones) {
    for (const auto &bone : bones) {
        attachInfo.reserve(sizeof(bone->m));
        attachInfo.writeBytes(bone->m, sizeof(bone->m));
    }
}

} // namespace ox::middleware
