#pragma once

#include <memory>
#include <vector>

#include "layers/text/TextCanvas.h"
#include "platform/canvas/ICanvasRenderingContext2D.h"

namespace ox {

// Draws the canvas with the text layer. The bitmap is premultiplied while drawing; the pixels
// handed out by getDataRef are a straight-alpha RGBA copy, rows from the top.
class CanvasRenderingContext2DDelegate : public ICanvasRenderingContext2D::Delegate {
public:
    CanvasRenderingContext2DDelegate();
    ~CanvasRenderingContext2DDelegate() override;

    void recreateBuffer(float w, float h) override;
    void beginPath() override;
    void closePath() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void stroke() override;
    void saveContext() override;
    void restoreContext() override;
    void clearRect(float x, float y, float w, float h) override;
    void fill() override;
    void rect(float x, float y, float w, float h) override;
    void setLineCap(const std::string &lineCap) override;
    void setLineJoin(const std::string &lineJoin) override;
    void fillImageData(const Data &imageData, float imageWidth, float imageHeight, float offsetX, float offsetY) override;
    void fillRect(float x, float y, float w, float h) override;
    void fillText(const std::string &text, float x, float y, float maxWidth) override;
    void strokeText(const std::string &text, float x, float y, float maxWidth) override;
    Size measureText(const std::string &text) override;
    void updateFont(const std::string &fontName, float fontSize, bool bold, bool italic, bool oblique, bool smallCaps) override;
    void setTextAlign(ICanvasRenderingContext2D::TextAlign align) override;
    void setTextBaseline(ICanvasRenderingContext2D::TextBaseline baseline) override;
    void setFillStyle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    void setStrokeStyle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    void setLineWidth(float lineWidth) override;
    void setShadowBlur(float blur) override;
    void setShadowColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    void setShadowOffsetX(float offsetX) override;
    void setShadowOffsetY(float offsetY) override;
    const Data &getDataRef() const override;
    void flushData() override;

    // The premultiplied drawing bitmap (layout of the text layer) and its size in pixels.
    const Data &getBitmap() const { return _imageData; }
    int getBitmapWidth() const { return _width; }
    int getBitmapHeight() const { return _height; }
    // The family the current font is drawn with.
    const std::string &getResolvedFamily() const { return _resolvedFamily; }
    bool isShadowEnabled() const;
    float getShadowBlur() const { return _shadowBlur; }

private:
    void drawText(const std::string &text, float x, float y, text::TextMode mode);

    text::TextCanvas _canvas;
    std::string _fontName;
    std::string _resolvedFamily;
    double _fontSize{0};
    int _width{0};
    int _height{0};
    Data _imageData;
    std::vector<text::PathPoint> _path;
    ICanvasRenderingContext2D::TextAlign _textAlign{ICanvasRenderingContext2D::TextAlign::LEFT};
    ICanvasRenderingContext2D::TextBaseline _textBaseLine{ICanvasRenderingContext2D::TextBaseline::BOTTOM};
    text::Color _fillStyle;
    text::Color _strokeStyle;
    bool _hasShadowColor{false};
    text::Color _shadowColor;
    float _lineWidth{0};
    bool _bold{false};
    bool _italic{false};
    float _shadowBlur{0};
    float _shadowOffsetX{0};
    float _shadowOffsetY{0};
};

} // namespace ox
