#include "platform/canvas/CanvasRenderingContext2D.h"

#include "base/Utils.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "base/CSSColorParser.h"
#include "base/Log.h"
#include "platform/canvas/CanvasRenderingContext2DDelegate.h"

namespace ox {
namespace {

// Sizes closer than a millionth of the larger one count as unchanged, so a width that script
// round-trips through arithmetic does not reallocate the bitmap.
bool sameSize(float a, float b) {
    if (std::isinf(a) || std::isinf(b)) return false;
    const float scale = std::max({std::fabs(a), std::fabs(b), 1.0F});
    return std::fabs(a - b) <= 0.000001F * scale;
}

struct Rgba8 {
    uint8_t r, g, b, a;
};

Rgba8 parseColor(const std::string &text) {
    const CSSColorParser::Color c = CSSColorParser::parse(text);
    return {c.r, c.g, c.b, static_cast<uint8_t>(c.a * 255)};
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

struct FontMatch {
    bool bold{false};
    std::string size;
    std::string family;
};

// First match of  (bold)?\s*((\d+)([.]\d+)?)px\s+([\w-]+|"[\w -]+"$)  in the text, with the
// pattern's leftmost-first results, in linear time: a regular-expression library recurses per
// character and overflows the stack on long texts.
bool findFont(const std::string &t, FontMatch *out) {
    const size_t n = t.size();
    auto skip = [&](size_t i, bool (*pred)(char)) {
        while (i < n && pred(t[i])) ++i;
        return i;
    };
    size_t i = 0;
    while (i < n) {
        const bool bold = t.compare(i, 4, "bold") == 0;
        const size_t digits = skip(bold ? i + 4 : i, isSpace);
        const size_t intEnd = skip(digits, isDigit);
        size_t sizeEnd = intEnd;
        if (intEnd < n && t[intEnd] == '.' && intEnd + 1 < n && isDigit(t[intEnd + 1])) sizeEnd = skip(intEnd + 1, isDigit);
        bool matched = false;
        if (intEnd > digits && t.compare(sizeEnd, 2, "px") == 0) {
            const size_t fam = skip(sizeEnd + 2, isSpace);
            if (fam > sizeEnd + 2 && fam < n) {
                const size_t wordEnd = skip(fam, [](char c) { return isWord(c) || c == '-'; });
                if (wordEnd > fam) {
                    out->family = t.substr(fam, wordEnd - fam);
                    matched = true;
                } else if (t[fam] == '"') {
                    const size_t nameEnd = skip(fam + 1, [](char c) { return isWord(c) || c == ' ' || c == '-'; });
                    if (nameEnd > fam + 1 && nameEnd + 1 == n && t[nameEnd] == '"') {
                        out->family = t.substr(fam);
                        matched = true;
                    }
                }
            }
        }
        if (matched) {
            out->bold = bold;
            out->size = t.substr(digits, sizeEnd - digits);
            return true;
        }
        // Starts inside the same run of blanks or digits fail the same way.
        if (bold) {
            i += 1;
        } else if (isSpace(t[i])) {
            i = skip(i, isSpace);
        } else if (isDigit(t[i])) {
            i = skip(i, isDigit);
        } else {
            ++i;
        }
    }
    return false;
}

} // namespace

void CanvasGradient::addColorStop(float /*offset*/, const std::string & /*color*/) {}

CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height)
: CanvasRenderingContext2D(width, height, std::unique_ptr<Delegate>(new (std::nothrow) CanvasRenderingContext2DDelegate())) {}

CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height, std::unique_ptr<Delegate> delegate)
: _width(width), _height(height), _delegate(std::move(delegate)) {
    if (!_delegate) OX_LOGE("Canvas: no drawing delegate; drawing is ignored");
}

CanvasRenderingContext2D::~CanvasRenderingContext2D() = default;

void CanvasRenderingContext2D::recreateBufferIfNeeded() {
    if (!_isBufferSizeDirty) return;
    _isBufferSizeDirty = false;
    if (_delegate) _delegate->recreateBuffer(_width, _height);
}

void CanvasRenderingContext2D::setWidth(float width) {
    if (sameSize(width, _width)) return;
    _width = width;
    _isBufferSizeDirty = true;
}

void CanvasRenderingContext2D::setHeight(float height) {
    if (sameSize(height, _height)) return;
    _height = height;
    _isBufferSizeDirty = true;
}

void CanvasRenderingContext2D::rect(float /*x*/, float /*y*/, float /*width*/, float /*height*/) { recreateBufferIfNeeded(); }

void CanvasRenderingContext2D::clearRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    if (_delegate) _delegate->clearRect(x, y, width, height);
}

void CanvasRenderingContext2D::fillRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    if (_delegate) _delegate->fillRect(x, y, width, height);
}

void CanvasRenderingContext2D::fillText(const std::string &text, float x, float y, float maxWidth) {
    if (text.empty()) return;
    recreateBufferIfNeeded();
    if (_delegate) _delegate->fillText(text, x, y, maxWidth);
}

void CanvasRenderingContext2D::strokeText(const std::string &text, float x, float y, float maxWidth) {
    if (text.empty()) return;
    recreateBufferIfNeeded();
    if (_delegate) _delegate->strokeText(text, x, y, maxWidth);
}

ICanvasRenderingContext2D::Size CanvasRenderingContext2D::measureText(const std::string &text) {
    return _delegate ? _delegate->measureText(text) : Size{};
}

ICanvasGradient *CanvasRenderingContext2D::createLinearGradient(float /*x0*/, float /*y0*/, float /*x1*/, float /*y1*/) { return nullptr; }

void CanvasRenderingContext2D::save() {
    if (_delegate) _delegate->saveContext();
}

void CanvasRenderingContext2D::restore() {
    if (_delegate) _delegate->restoreContext();
}

void CanvasRenderingContext2D::beginPath() {
    recreateBufferIfNeeded();
    if (_delegate) _delegate->beginPath();
}

void CanvasRenderingContext2D::closePath() {
    if (_delegate) _delegate->closePath();
}

void CanvasRenderingContext2D::moveTo(float x, float y) {
    if (_delegate) _delegate->moveTo(x, y);
}

void CanvasRenderingContext2D::lineTo(float x, float y) {
    if (_delegate) _delegate->lineTo(x, y);
}

void CanvasRenderingContext2D::fill() {}

void CanvasRenderingContext2D::stroke() {
    recreateBufferIfNeeded();
    if (_delegate) _delegate->stroke();
}

void CanvasRenderingContext2D::setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback &cb) { _canvasBufferUpdatedCB = cb; }

void CanvasRenderingContext2D::setLineWidth(float lineWidth) {
    _lineWidth = lineWidth;
    if (_delegate) _delegate->setLineWidth(lineWidth);
}

void CanvasRenderingContext2D::setLineJoin(const std::string &lineJoin) {
    if (_delegate) _delegate->setLineJoin(lineJoin);
}

void CanvasRenderingContext2D::setLineCap(const std::string & /*lineCap*/) {}
void CanvasRenderingContext2D::setGlobalCompositeOperation(const std::string & /*op*/) {}
void CanvasRenderingContext2D::translate(float /*x*/, float /*y*/) {}
void CanvasRenderingContext2D::scale(float /*x*/, float /*y*/) {}
void CanvasRenderingContext2D::rotate(float /*angle*/) {}
void CanvasRenderingContext2D::transform(float, float, float, float, float, float) {}
void CanvasRenderingContext2D::setTransform(float, float, float, float, float, float) {}

void CanvasRenderingContext2D::setFont(const std::string &font) {
    recreateBufferIfNeeded();
    if (font == _font) return;
    _font = font;

    std::string family = "Arial";
    std::string sizeText = "30";
    const bool italic = font.find("italic") != std::string::npos || font.find("Italic") != std::string::npos;
    bool boldGroup = false;
    FontMatch match;
    if (findFont(font, &match)) {
        boldGroup = match.bold;
        sizeText = match.size;
        family = match.family;
    }
    const float size = static_cast<float>(ox::utils::atof(sizeText.c_str()));
    const bool bold = boldGroup || font.find("bold") != std::string::npos || font.find("Bold") != std::string::npos;
    if (_delegate) _delegate->updateFont(family, size, bold, italic, false, false);
}

void CanvasRenderingContext2D::setTextAlign(const std::string &textAlign) {
    if (!_delegate) return;
    if (textAlign == "left") {
        _delegate->setTextAlign(TextAlign::LEFT);
    } else if (textAlign == "center" || textAlign == "middle") {
        _delegate->setTextAlign(TextAlign::CENTER);
    } else if (textAlign == "right") {
        _delegate->setTextAlign(TextAlign::RIGHT);
    }
}

void CanvasRenderingContext2D::setTextBaseline(const std::string &textBaseline) {
    if (!_delegate) return;
    static const std::pair<const char *, TextBaseline> kWords[] = {
        {"top", TextBaseline::TOP},
        {"middle", TextBaseline::MIDDLE},
        {"bottom", TextBaseline::BOTTOM},
        {"alphabetic", TextBaseline::ALPHABETIC},
    };
    for (const auto &[word, value] : kWords) {
        if (textBaseline == word) {
            _delegate->setTextBaseline(value);
            return;
        }
    }
}

void CanvasRenderingContext2D::setFillStyle(const std::string &fillStyle) {
    const Rgba8 c = parseColor(fillStyle);
    if (_delegate) _delegate->setFillStyle(c.r, c.g, c.b, c.a);
}

void CanvasRenderingContext2D::setStrokeStyle(const std::string &strokeStyle) {
    const Rgba8 c = parseColor(strokeStyle);
    if (_delegate) _delegate->setStrokeStyle(c.r, c.g, c.b, c.a);
}

void CanvasRenderingContext2D::setShadowColor(const std::string &shadowColor) {
    const Rgba8 c = parseColor(shadowColor);
    if (_delegate) _delegate->setShadowColor(c.r, c.g, c.b, c.a);
}

void CanvasRenderingContext2D::setShadowBlur(float blur) {
    if (_delegate) _delegate->setShadowBlur(blur);
}

void CanvasRenderingContext2D::setShadowOffsetX(float offsetX) {
    if (_delegate) _delegate->setShadowOffsetX(offsetX);
}

void CanvasRenderingContext2D::setShadowOffsetY(float offsetY) {
    if (_delegate) _delegate->setShadowOffsetY(offsetY);
}

void CanvasRenderingContext2D::fillImageData(const Data & /*imageData*/, float /*imageWidth*/, float /*imageHeight*/,
                                             float /*offsetX*/, float /*offsetY*/) {
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::fetchData() {
    recreateBufferIfNeeded();
    if (!_delegate) return;
    _delegate->flushData();
    if (_canvasBufferUpdatedCB) _canvasBufferUpdatedCB(_delegate->getDataRef());
}

} // namespace ox
