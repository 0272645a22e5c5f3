#include "spine/SkeletonReader.h"

#include "spine/AttachmentLoader.h"
#include "spine/Extension.h"
#include "spine/ReaderSupport.h"

namespace spine {

SkeletonReader::SkeletonReader(AttachmentLoader *attachmentLoader)
    : _attachmentLoader(attachmentLoader), _ownsLoader(false) {}

SkeletonReader::SkeletonReader(Atlas *atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _ownsLoader(true) {}

SkeletonReader::~SkeletonReader() {
    if (_ownsLoader) {
        delete _attachmentLoader;
    }
}

char *SkeletonReader::readFile(const String &path, int &length) {
    _error.clear();
    length = 0;
    char *bytes = SpineExtension::readFile(path, &length);
    if (bytes == nullptr) {
        _error = reader::describe("Unable to read skeleton file", path);
    }
    return bytes;
}

} // namespace spine
