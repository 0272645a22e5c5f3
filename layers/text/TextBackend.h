#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layers/text/FontRegistry.h"
#include "layers/text/TextCanvas.h"

// What the text module (Cairo, Pango, fontconfig, FreeType) gives the text layer. The module is
// loaded by the first canvas or font call, so the program starts without those libraries.
namespace ox::text {

class CanvasBackend {
public:
    virtual ~CanvasBackend() = default;
    virtual bool attach(unsigned char *pixels, int width, int height) = 0;
    virtual void detach() = 0;
    virtual bool isAttached() const = 0;
    virtual void setFont(const std::string &family, double size, bool bold, bool italic) = 0;
    virtual TextSize measure(const std::string &utf8) const = 0;
    virtual float descent() const = 0;
    virtual void fillRect(float x, float y, float w, float h, const Color &color) = 0;
    virtual void strokePath(const std::vector<PathPoint> &path, const Color &color, float lineWidth) = 0;
    virtual void drawText(const std::string &utf8, float left, float top, TextMode mode, const Color &color,
                          float lineWidth, const Shadow *shadow) = 0;
};

class TextLibrary {
public:
    virtual std::unique_ptr<CanvasBackend> newCanvas() = 0;
    virtual FontRegistration registerFontFile(const std::string &path) = 0;
    virtual std::optional<std::string> resolveFamily(const std::string &name) = 0;

protected:
    ~TextLibrary() = default;
};

// The module's library, loaded on first use; null (logged once) when the module cannot be loaded.
TextLibrary *textLibrary();

// Inside the module.
std::unique_ptr<CanvasBackend> newPangoCanvas();
FontRegistration registerFontFileWithFontconfig(const std::string &path);
std::optional<std::string> resolveFamilyWithFontconfig(const std::string &name);

} // namespace ox::text

// The module's entry point.
extern "C" ox::text::TextLibrary *oxTextLibrary();
