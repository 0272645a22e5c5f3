#pragma once

#include "spine/HasRendererObject.h"
#include "spine/NameIndex.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

// The numbers reach script (page fields); the atlas text names them.
enum Format {
    Format_Alpha,
    Format_Intensity,
    Format_LuminanceAlpha,
    Format_RGB565,
    Format_RGBA4444,
    Format_RGB888,
    Format_RGBA8888
};

enum TextureFilter {
    TextureFilter_Unknown,
    TextureFilter_Nearest,
    TextureFilter_Linear,
    TextureFilter_MipMap,
    TextureFilter_MipMapNearestNearest,
    TextureFilter_MipMapLinearNearest,
    TextureFilter_MipMapNearestLinear,
    TextureFilter_MipMapLinearLinear
};

enum TextureWrap { TextureWrap_MirroredRepeat, TextureWrap_ClampToEdge, TextureWrap_Repeat };

class AtlasPage : public SpineObject, public HasRendererObject {
public:
    explicit AtlasPage(const String &inName) : name(inName) {}

    String name;
    String texturePath;
    Format format{Format_RGBA8888};
    TextureFilter minFilter{TextureFilter_Nearest};
    TextureFilter magFilter{TextureFilter_Nearest};
    TextureWrap uWrap{TextureWrap_ClampToEdge};
    TextureWrap vWrap{TextureWrap_ClampToEdge};
    int width{0};
    int height{0};
};

class AtlasRegion : public SpineObject {
public:
    AtlasPage *page{nullptr};
    String name;
    int x{0}, y{0}, width{0}, height{0};
    float u{0}, v{0}, u2{0}, v2{0};
    float offsetX{0}, offsetY{0};
    int originalWidth{0}, originalHeight{0};
    int index{0};
    bool rotate{false};
    int degrees{0};
    Vector<int> splits;
    Vector<int> pads;
    const String &getName() const { return name; }
};

class TextureLoader : public SpineObject {
public:
    ~TextureLoader() override = default;
    virtual void load(AtlasPage &page, const String &path) = 0;
    virtual void unload(void *texture) = 0;
};

// A texture atlas read from its text. A malformed text leaves the atlas without pages and
// regions (and logs why); the constructors cannot fail.
class Atlas : public SpineObject {
public:
    Atlas(const String &path, TextureLoader *textureLoader, bool createTexture = true);
    Atlas(const char *data, int length, const char *dir, TextureLoader *textureLoader, bool createTexture = true);
    ~Atlas() override;
    Atlas(const Atlas &) = delete;
    Atlas &operator=(const Atlas &) = delete;

    void flipV();
    // The first region of that name, or null. Regions are indexed by name, so each of a
    // skeleton's many attachments finds its own at once.
    AtlasRegion *findRegion(const String &name);
    Vector<AtlasPage *> &getPages() { return _pages; }
    Vector<AtlasRegion *> &getRegions() { return _regions; }

private:
    void load(const char *data, size_t length, const char *dir, bool createTexture);
    void clear();

    Vector<AtlasPage *> _pages;
    Vector<AtlasRegion *> _regions;
    NameIndex _regionIndex;
    TextureLoader *_textureLoader;
};

} // namespace spine
