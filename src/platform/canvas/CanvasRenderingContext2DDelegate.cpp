#include "platform/canvas/CanvasRenderingContext2DDelegate.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/Log.h"
#include "base/UTF8.h"
#include "layers/text/FontRegistry.h"
#include "platform/canvas/LoadedFonts.h"

namespace ox {
namespace {

using TextAlign = ICanvasRenderingContext2D::TextAlign;
using TextBaseline = ICanvasRenderingContext2D::TextBaseline;

text::Color toColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r / 255.0F, g / 255.0F, b / 255.0F, a / 255.0F};
}

bool isValidUTF8(const std::string &text) {
    std::u16string ignored;
    return StringUtils::UTF8ToUTF16(text, ignored);
}

// Below 2 (also NaN) gives 1, as does anything that is not a number of pixels.
int bitmapSide(float v) {
    if (!(v >= 2.0F)) return 1;
    if (v >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

CanvasRenderingContext2DDelegate::CanvasRenderingContext2DDelegate() { updateFont("Arial", 30, false, false, false, false); }

CanvasRenderingContext2DDelegate::~CanvasRenderingContext2DDelegate() { _canvas.detach(); }

void CanvasRenderingContext2DDelegate::recreateBuffer(float w, float h) {
    _canvas.detach();
    _imageData.clear();
    _width = bitmapSide(w);
    _height = bitmapSide(h);
    const uint64_t bytes = uint64_t(_width) * uint64_t(_height) * 4;
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        OX_LOGE("Canvas: a %d x %d bitmap is too large", _width, _height);
        _width = _height = 0;
        return;
    }
    auto *pixels = static_cast<unsigned char *>(std::calloc(bytes, 1));
    if (!pixels) {
        OX_LOGE("Canvas: out of memory for a %d x %d bitmap", _width, _height);
        _width = _height = 0;
        return;
    }
    _imageData.fastSet(pixels, static_cast<uint32_t>(bytes));
    // A bitmap nothing can draw into is not kept: handed on, its bytes would only cost memory
    // (a 1 x 10^9 canvas is 4 GB that every fetch copies).
    if (!_canvas.attach(pixels, _width, _height)) {
        OX_LOGE("Canvas: cannot draw into a %d x %d bitmap", _width, _height);
        _imageData.clear();
        _width = _height = 0;
    }
}

// The path is emptied here: keeping it would re-stroke every earlier line on each stroke and
// grow without bound.
void CanvasRenderingContext2DDelegate::beginPath() { _path.clear(); }
void CanvasRenderingContext2DDelegate::closePath() {}

void CanvasRenderingContext2DDelegate::moveTo(float x, float y) { _path.push_back({true, x, y}); }
void CanvasRenderingContext2DDelegate::lineTo(float x, float y) { _path.push_back({false, x, y}); }

void CanvasRenderingContext2DDelegate::stroke() { _canvas.strokePath(_path, _strokeStyle, _lineWidth); }

// Every drawing call sets its own colours and state on the bitmap, so there is no state for
// save and restore to carry.
void CanvasRenderingContext2DDelegate::saveContext() {}
void CanvasRenderingContext2DDelegate::restoreContext() {}

void CanvasRenderingContext2DDelegate::clearRect(float /*x*/, float /*y*/, float w, float h) {
    // The whole bitmap is cleared whatever the rectangle, as long as it covers a pixel.
    if (_imageData.isNull() || std::floor(w) < 1 || std::floor(h) < 1) return;
    std::fill_n(_imageData.getBytes(), _imageData.getSize(), 0);
}

void CanvasRenderingContext2DDelegate::fill() {}
void CanvasRenderingContext2DDelegate::rect(float, float, float, float) {}
void CanvasRenderingContext2DDelegate::setLineCap(const std::string &) {}
void CanvasRenderingContext2DDelegate::setLineJoin(const std::string &) {}
void CanvasRenderingContext2DDelegate::fillImageData(const Data &, float, float, float, float) {}
void CanvasRenderingContext2DDelegate::flushData() {}

void CanvasRenderingContext2DDelegate::fillRect(float x, float y, float w, float h) { _canvas.fillRect(x, y, w, h, _fillStyle); }

void CanvasRenderingContext2DDelegate::fillText(const std::string &text, float x, float y, float /*maxWidth*/) {
    drawText(text, x, y, text::TextMode::Fill);
}

void CanvasRenderingContext2DDelegate::strokeText(const std::string &text, float x, float y, float /*maxWidth*/) {
    drawText(text, x, y, text::TextMode::Stroke);
}

void CanvasRenderingContext2DDelegate::drawText(const std::string &text, float x, float y, text::TextMode mode) {
    if (text.empty() || !isValidUTF8(text)) return;
    const text::TextSize size = _canvas.measure(text);
    if (_textAlign == TextAlign::RIGHT) {
        x -= size.width;
    } else if (_textAlign == TextAlign::CENTER) {
        x -= size.width / 2;
    }
    // Where the bottom of the text box goes, from the top of the canvas.
    float bottom = y;
    switch (_textBaseLine) {
        case TextBaseline::ALPHABETIC: bottom = y + _canvas.descent(); break;
        case TextBaseline::MIDDLE: bottom = y + size.height / 2; break;
        case TextBaseline::TOP: bottom = y + size.height; break;
        case TextBaseline::BOTTOM: break;
    }
    text::Shadow shadow{_shadowColor, _shadowBlur, _shadowOffsetX, _shadowOffsetY};
    const text::Color &color = mode == text::TextMode::Fill ? _fillStyle : _strokeStyle;
    _canvas.drawText(text, x, bottom - size.height, mode, color, _lineWidth, isShadowEnabled() ? &shadow : nullptr);
}

ICanvasRenderingContext2D::Size CanvasRenderingContext2DDelegate::measureText(const std::string &text) {
    text::TextSize size;
    if (isValidUTF8(text)) {
        size = _canvas.measure(text);
    } else {
        std::string fixed;
        StringUtils::UTF8LooseFix(text, fixed);
        if (isValidUTF8(fixed)) size = _canvas.measure(fixed);
    }
    return {size.width, size.height};
}

void CanvasRenderingContext2DDelegate::updateFont(const std::string &fontName, float fontSize, bool bold, bool italic,
                                                  bool /*oblique*/, bool /*smallCaps*/) {
    _fontName = fontName;
    _fontSize = fontSize;
    _bold = bold;
    _italic = italic;
    std::optional<std::string> family = text::resolveFamily(fontName);
    if (!family) {
        const auto &loaded = getLoadedFontTable();
        auto it = loaded.find(fontName);
        if (it != loaded.end()) family = text::resolveFamily(it->second);
    }
    _resolvedFamily = family.value_or("Arial");
    _canvas.setFont(_resolvedFamily, _fontSize, bold, italic);
}

void CanvasRenderingContext2DDelegate::setTextAlign(TextAlign align) { _textAlign = align; }
void CanvasRenderingContext2DDelegate::setTextBaseline(TextBaseline baseline) { _textBaseLine = baseline; }
void CanvasRenderingContext2DDelegate::setFillStyle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _fillStyle = toColor(r, g, b, a); }
void CanvasRenderingContext2DDelegate::setStrokeStyle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _strokeStyle = toColor(r, g, b, a); }
void CanvasRenderingContext2DDelegate::setLineWidth(float lineWidth) { _lineWidth = lineWidth; }
void CanvasRenderingContext2DDelegate::setShadowBlur(float blur) { _shadowBlur = blur * 0.5F; }
void CanvasRenderingContext2DDelegate::setShadowOffsetX(float offsetX) { _shadowOffsetX = offsetX; }
void CanvasRenderingContext2DDelegate::setShadowOffsetY(float offsetY) { _shadowOffsetY = offsetY; }

void CanvasRenderingContext2DDelegate::setShadowColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    _shadowColor = toColor(r, g, b, a);
    _hasShadowColor = true;
}

bool CanvasRenderingContext2DDelegate::isShadowEnabled() const {
    return _hasShadowColor && (_shadowBlur > 0 || _shadowOffsetX > 0 || _shadowOffsetY > 0);
}

// One read-back buffer for the process: the caller consumes it before the next canvas is read.
const Data &CanvasRenderingContext2DDelegate::getDataRef() const {
    static Data shared;
    if (!shared.resize(_imageData.getSize())) {
        OX_LOGE("Canvas: out of memory to read back a %d x %d bitmap", _width, _height);
        shared.clear();
        return shared;
    }
    if (!_imageData.isNull()) {
        text::readStraightRGBA(_imageData.getBytes(), shared.getBytes(), _imageData.getSize() / 4);
    }
    return shared;
}

} // namespace ox
