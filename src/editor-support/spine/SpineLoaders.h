#pragma once

#include <functional>
#include <string>

#include "spine/Atlas.h"
#include "spine/AttachmentLoader.h"
#include "spine/Extension.h"

namespace ox {

namespace middleware {
class Texture2D;
}

using CustomTextureLoader = std::function<middleware::Texture2D *(const char *path)>;
using SpineObjectDisposeCallback = std::function<void(void *address)>;

// While set, atlas pages resolve their image paths to engine textures through it.
void spAtlasPage_setCustomTextureLoader(CustomTextureLoader loader);
// Told the address of every runtime object just before it is freed or handed back to a pool of
// the runtime, so script wrappers of it can be unmapped.
void setSpineObjectDisposeCallback(SpineObjectDisposeCallback callback);

// Templates come from the data registry, not from each attachment as it is read.
class OrvixkitAtlasAttachmentLoader : public spine::AtlasAttachmentLoader {
public:
    explicit OrvixkitAtlasAttachmentLoader(spine::Atlas *atlas) : spine::AtlasAttachmentLoader(atlas) {}
    ~OrvixkitAtlasAttachmentLoader() override;
    void configureAttachment(spine::Attachment *attachment) override;
};

class OrvixkitTextureLoader : public spine::TextureLoader {
public:
    OrvixkitTextureLoader() = default;
    ~OrvixkitTextureLoader() override;
    void load(spine::AtlasPage &page, const spine::String &path) override;
    void unload(void *texture) override;
};

// Files through the engine's file utilities; frees reported to the dispose callback first.
class OrvixkitExtension : public spine::DefaultSpineExtension {
public:
    OrvixkitExtension() = default;
    ~OrvixkitExtension() override;

protected:
    void _free(void *mem, const char *file, int line) override;
    char *_readFile(const spine::String &path, int *length) override;
    void _recycled(void *object) override;
};

} // namespace ox
