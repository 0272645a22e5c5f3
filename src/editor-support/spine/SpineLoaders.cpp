#include "editor-support/spine/SpineLoaders.h"

#include <cstring>

#include "base/Data.h"
#include "base/FileUtils.h"
#include "base/ProcessLifetime.h"
#include "editor-support/middleware/Texture2D.h"
#include "spine/SpineString.h"

namespace ox {

namespace {
CustomTextureLoader gCustomTextureLoader;
SpineObjectDisposeCallback gDisposeCallback;
} // namespace

void spAtlasPage_setCustomTextureLoader(CustomTextureLoader loader) { gCustomTextureLoader = std::move(loader); }

void setSpineObjectDisposeCallback(SpineObjectDisposeCallback callback) { gDisposeCallback = std::move(callback); }

OrvixkitAtlasAttachmentLoader::~OrvixkitAtlasAttachmentLoader() = default;

void OrvixkitAtlasAttachmentLoader::configureAttachment(spine::Attachment * /*attachment*/) {}

OrvixkitTextureLoader::~OrvixkitTextureLoader() = default;

void OrvixkitTextureLoader::load(spine::AtlasPage &page, const spine::String &path) {
    if (!gCustomTextureLoader) {
        return;
    }
    middleware::Texture2D *texture = gCustomTextureLoader(path.isNull() ? "" : path.buffer());
    if (texture == nullptr) {
        return;
    }
    texture->addRef();
    middleware::Texture2D::TexParams params{static_cast<uint32_t>(page.minFilter), static_cast<uint32_t>(page.magFilter),
                                            static_cast<uint32_t>(page.uWrap), static_cast<uint32_t>(page.vWrap)};
    texture->setTexParameters(params);
    // The atlas hands the texture back to unload when it goes; that drops the reference.
    page.setRendererObject(texture);
    page.width = texture->getPixelsWide();
    page.height = texture->getPixelsHigh();
}

void OrvixkitTextureLoader::unload(void *texture) {
    if (texture != nullptr) {
        static_cast<middleware::Texture2D *>(texture)->release();
    }
}

OrvixkitExtension::~OrvixkitExtension() = default;

void OrvixkitExtension::_free(void *mem, const char *file, int line) {
    if (gDisposeCallback && mem != nullptr) {
        gDisposeCallback(mem);
    }
    spine::DefaultSpineExtension::_free(mem, file, line);
}

void OrvixkitExtension::_recycled(void *object) {
    if (gDisposeCallback && object != nullptr) {
        gDisposeCallback(object);
    }
}

char *OrvixkitExtension::_readFile(const spine::String &path, int *length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (path.isNull()) {
        return nullptr;
    }
    FileUtils *files = FileUtils::getInstance();
    Data data = files->getDataFromFile(files->fullPathForFilename(path.buffer()));
    if (data.isNull() || data.getSize() > 0x7ffffffe) {
        return nullptr;
    }
    const auto size = static_cast<size_t>(data.getSize());
    // The readers take the length alongside, yet a terminator keeps a text reader that scans
    // for the end from running past the block.
    auto *bytes = static_cast<char *>(_alloc(size + 1, __FILE__, __LINE__));
    if (bytes == nullptr) {
        return nullptr;
    }
    std::memcpy(bytes, data.getBytes(), size);
    bytes[size] = '\0';
    if (length != nullptr) {
        *length = static_cast<int>(size);
    }
    return bytes;
}

} // namespace ox

namespace spine {

SpineExtension *getDefaultExtension() {
    static ox::ProcessLifetime<ox::OrvixkitExtension> extension;
    return &*extension;
}

} // namespace spine
