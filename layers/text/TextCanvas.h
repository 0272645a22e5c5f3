#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A bitmap that text, rectangles and lines are drawn into with Cairo and Pango (loaded with the
// first canvas; without them nothing is drawn and texts measure 0). The pixels stay
// owned by the caller; they are 32-bit premultiplied ARGB words in native byte order (on x86:
// bytes B, G, R, A), rows from the top, width × 4 bytes per row. Coordinates have their origin at
// the top left.
namespace ox::text {

struct Color {
    float r{0}, g{0}, b{0}, a{0}; // 0 to 1
};

struct TextSize {
    float width{0};
    float height{0};
};

struct Shadow {
    Color color;
    float blur{0};
    float offsetX{0}; // to the right
    float offsetY{0}; // downwards
};

struct PathPoint {
    bool moveTo{false};
    float x{0};
    float y{0};
};

enum class TextMode { Fill, Stroke };

class CanvasBackend;

class TextCanvas {
public:
    TextCanvas();
    ~TextCanvas();
    TextCanvas(const TextCanvas &) = delete;
    TextCanvas &operator=(const TextCanvas &) = delete;

    // Draws into `pixels` from now on; false (and detached) when Cairo cannot use the memory.
    bool attach(unsigned char *pixels, int width, int height);
    void detach();
    bool isAttached() const;

    // A family that no font has is drawn with fontconfig's substitute for it.
    void setFont(const std::string &family, double size, bool bold, bool italic);
    // Size of the text's laid-out box, each side rounded up; (0, 0) for an empty text.
    TextSize measure(const std::string &utf8) const;
    // Distance from the baseline to the bottom of the text box (positive).
    float descent() const;

    void fillRect(float x, float y, float w, float h, const Color &color);
    // A line width of 0 or less draws the thinnest visible line.
    void strokePath(const std::vector<PathPoint> &path, const Color &color, float lineWidth);
    // Draws the text with its box's top left corner at (left, top); stroked text uses a round
    // join. `shadow` may be null.
    void drawText(const std::string &utf8, float left, float top, TextMode mode, const Color &color,
                  float lineWidth, const Shadow *shadow);

private:
    std::unique_ptr<CanvasBackend> _backend;
};

// Writes one premultiplied pixel in the canvas's layout (for callers that fill pixels themselves).
void storePremultiplied(unsigned char *pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Converts `pixelCount` canvas pixels to bytes R, G, B, A with straight alpha: each colour
// channel of a pixel with alpha A > 0 becomes min(255, channel / A × 255) truncated; a fully
// transparent pixel keeps its values.
void readStraightRGBA(const unsigned char *canvasPixels, unsigned char *out, size_t pixelCount);

} // namespace ox::text
