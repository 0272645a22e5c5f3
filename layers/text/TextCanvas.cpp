#include "layers/text/TextCanvas.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/SharedModule.h"
#include "layers/text/TextBackend.h"

namespace ox::text {

TextLibrary *textLibrary() {
    static std::once_flag once;
    static TextLibrary *library = nullptr;
    std::call_once(once, [] {
        using Entry = TextLibrary *(*)();
        auto entry = reinterpret_cast<Entry>(loadModuleSymbol("libox_text_pango.so", "oxTextLibrary"));
        library = entry ? entry() : nullptr;
    });
    return library;
}

TextCanvas::TextCanvas() {
    if (TextLibrary *library = textLibrary()) _backend = library->newCanvas();
}

TextCanvas::~TextCanvas() = default;

bool TextCanvas::attach(unsigned char *pixels, int width, int height) {
    return _backend && _backend->attach(pixels, width, height);
}

void TextCanvas::detach() {
    if (_backend) _backend->detach();
}

bool TextCanvas::isAttached() const { return _backend && _backend->isAttached(); }

void TextCanvas::setFont(const std::string &family, double size, bool bold, bool italic) {
    if (_backend) _backend->setFont(family, size, bold, italic);
}

TextSize TextCanvas::measure(const std::string &utf8) const { return _backend ? _backend->measure(utf8) : TextSize{}; }

float TextCanvas::descent() const { return _backend ? _backend->descent() : 0.0F; }

void TextCanvas::fillRect(float x, float y, float w, float h, const Color &color) {
    if (_backend) _backend->fillRect(x, y, w, h, color);
}

void TextCanvas::strokePath(const std::vector<PathPoint> &path, const Color &color, float lineWidth) {
    if (_backend) _backend->strokePath(path, color, lineWidth);
}

void TextCanvas::drawText(const std::string &utf8, float left, float top, TextMode mode, const Color &color,
                          float lineWidth, const Shadow *shadow) {
    if (_backend) _backend->drawText(utf8, left, top, mode, color, lineWidth, shadow);
}

void storePremultiplied(unsigned char *pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint32_t word = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    std::memcpy(pixel, &word, 4);
}

void readStraightRGBA(const unsigned char *canvasPixels, unsigned char *out, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i) {
        uint32_t word;
        std::memcpy(&word, canvasPixels + i * 4, 4);
        const uint8_t a = word >> 24;
        uint8_t rgb[3] = {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        if (a != 0) {
            for (uint8_t &ch : rgb) {
                ch = static_cast<uint8_t>(std::min(255.0F, static_cast<float>(ch) / a * 255.0F));
            }
        }
        unsigned char *o = out + i * 4;
        o[0] = rgb[0];
        o[1] = rgb[1];
        o[2] = rgb[2];
        o[3] = a;
    }
}

} // namespace ox::text
