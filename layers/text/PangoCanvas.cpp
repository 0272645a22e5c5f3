#include "layers/text/TextBackend.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace ox::text {
namespace {

cairo_t *asCairo(void *p) { return static_cast<cairo_t *>(p); }
PangoLayout *asLayout(void *p) { return static_cast<PangoLayout *>(p); }

// Horizontal then vertical running-box blur, three times: close to a Gaussian of about
// `radius` / 2 standard deviation.
void blurAlpha(unsigned char *data, int w, int h, int stride, int radius) {
    if (radius < 1) return;
    std::vector<unsigned char> line(static_cast<size_t>(std::max(w, h)));
    const int window = 2 * radius + 1;
    auto pass = [&](unsigned char *start, int count, int step) {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += start[std::clamp(i, 0, count - 1) * step];
        for (int i = 0; i < count; ++i) {
            line[i] = static_cast<unsigned char>(sum / window);
            sum += start[std::min(i + radius + 1, count - 1) * step] - start[std::max(i - radius, 0) * step];
        }
        for (int i = 0; i < count; ++i) start[i * step] = line[i];
    };
    for (int n = 0; n < 3; ++n) {
        for (int y = 0; y < h; ++y) pass(data + y * stride, w, 1);
        for (int x = 0; x < w; ++x) pass(data + x, h, stride);
    }
}

// Script sets the blur: beyond the bitmap's longer side a wider box changes nothing, so the
// radius stops there (bounding the work and keeping 2 * radius + 1 an int). NaN gives no blur.
int blurRadius(float blur, int maxSide) {
    if (!(blur > 0.0F)) return 0;
    if (blur >= static_cast<float>(maxSide)) return maxSide;
    return static_cast<int>(std::lround(blur));
}

// Pango counts in ints of 1/1024 px, so a layout wider or taller than about two million pixels
// wraps around (a few hundred thousand characters at an ordinary size measure 0). Long text is
// measured in chunks far below that, allowing four ems per byte for the widest glyphs.
constexpr double CHUNK_BUDGET_PX = 1 << 20;
constexpr double EMS_PER_BYTE = 4;
constexpr double MIN_CHUNK_BYTES = 64;
constexpr double MAX_CHUNK_BYTES = 8192;

size_t chunkBytes(double fontSize) {
    const double bytes = CHUNK_BUDGET_PX / (EMS_PER_BYTE * std::max(fontSize, 1.0));
    return static_cast<size_t>(std::clamp(bytes, MIN_CHUNK_BYTES, MAX_CHUNK_BYTES));
}

// The end of a chunk of at most `limit` bytes from `start`, at the first byte of a code point.
size_t chunkEnd(std::string_view text, size_t start, size_t limit) {
    size_t end = std::min(text.size(), start + limit);
    while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
    return end;
}

} // namespace

class PangoCanvas final : public CanvasBackend {
public:
    PangoCanvas();
    ~PangoCanvas() override;
    bool attach(unsigned char *pixels, int width, int height) override;
    void detach() override;
    bool isAttached() const override { return _cr != nullptr; }
    void setFont(const std::string &family, double size, bool bold, bool italic) override;
    TextSize measure(const std::string &utf8) const override;
    float descent() const override;
    void fillRect(float x, float y, float w, float h, const Color &color) override;
    void strokePath(const std::vector<PathPoint> &path, const Color &color, float lineWidth) override;
    void drawText(const std::string &utf8, float left, float top, TextMode mode, const Color &color, float lineWidth,
                  const Shadow *shadow) override;

private:
    struct Extents {
        double width{0};
        double height{0};
    };
    // The logical box of one layout of the text, in pixels.
    Extents extents(std::string_view utf8) const;
    void *makeLayout(std::string_view utf8) const;
    void textShape(void *cr, void *layout, TextMode mode, float left, float top, float lineWidth) const;

    void *_surface{nullptr};      // cairo_surface_t
    void *_cr{nullptr};           // cairo_t
    void *_pangoContext{nullptr}; // PangoContext
    void *_font{nullptr};         // PangoFontDescription
    double _fontSize{0};
    int _width{0};
    int _height{0};
};

PangoCanvas::PangoCanvas() {
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoContext *ctx = pango_font_map_create_context(map);
    // Unhinted metrics keep measured widths independent of the target and proportional to size.
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    _pangoContext = ctx;
    setFont("Arial", 30, false, false);
}

PangoCanvas::~PangoCanvas() {
    detach();
    if (_font) pango_font_description_free(static_cast<PangoFontDescription *>(_font));
    if (_pangoContext) g_object_unref(_pangoContext);
}

bool PangoCanvas::attach(unsigned char *pixels, int width, int height) {
    detach();
    if (!pixels || width <= 0 || height <= 0 ||
        cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != width * 4) {
        return false;
    }
    cairo_surface_t *surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t *cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return false;
    }
    _surface = surface;
    _cr = cr;
    _width = width;
    _height = height;
    return true;
}

void PangoCanvas::detach() {
    if (_cr) {
        cairo_surface_flush(static_cast<cairo_surface_t *>(_surface));
        cairo_destroy(asCairo(_cr));
        cairo_surface_destroy(static_cast<cairo_surface_t *>(_surface));
    }
    _cr = nullptr;
    _surface = nullptr;
    _width = _height = 0;
}

void PangoCanvas::setFont(const std::string &family, double size, bool bold, bool italic) {
    auto *desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // One point is one pixel on the canvas.
    const double clamped = std::clamp(std::isfinite(size) ? size : 0.0, 0.0, 4096.0);
    pango_font_description_set_absolute_size(desc, clamped * PANGO_SCALE);
    _fontSize = clamped;
    if (_font) pango_font_description_free(static_cast<PangoFontDescription *>(_font));
    _font = desc;
}

void *PangoCanvas::makeLayout(std::string_view utf8) const {
    auto *ctx = static_cast<PangoContext *>(_pangoContext);
    pango_context_changed(ctx); // picks up fonts registered since the last call
    PangoLayout *layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, static_cast<PangoFontDescription *>(_font));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

PangoCanvas::Extents PangoCanvas::extents(std::string_view utf8) const {
    PangoLayout *layout = asLayout(makeLayout(utf8));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

TextSize PangoCanvas::measure(const std::string &utf8) const {
    if (utf8.empty()) return {};
    const std::string_view text(utf8);
    const size_t chunk = chunkBytes(_fontSize);
    Extents total;
    if (text.size() <= chunk) {
        total = extents(text);
    } else {
        // Whole lines go together while they fit in a chunk (their widths meet in the widest,
        // their heights add up); a longer line is cut into chunks that stand side by side.
        const size_t n = text.size();
        auto lineEnd = [&](size_t from) { return std::min(text.find('\n', from), n); };
        for (size_t pos = 0; pos <= n;) {
            size_t end = lineEnd(pos);
            Extents rows;
            if (end - pos > chunk) {
                for (size_t p = pos; p < end;) {
                    const size_t cut = chunkEnd(text.substr(0, end), p, chunk);
                    const Extents part = extents(text.substr(p, cut - p));
                    rows.width += part.width;
                    rows.height = std::max(rows.height, part.height);
                    p = cut;
                }
            } else {
                while (end < n) {
                    const size_t next = lineEnd(end + 1);
                    if (next - pos > chunk) break;
                    end = next;
                }
                rows = extents(text.substr(pos, end - pos));
            }
            total.width = std::max(total.width, rows.width);
            total.height += rows.height;
            pos = end + 1; // past the line break; a final one leaves an empty last line
        }
    }
    return {static_cast<float>(std::ceil(total.width)), static_cast<float>(std::ceil(total.height))};
}

float PangoCanvas::descent() const {
    auto *ctx = static_cast<PangoContext *>(_pangoContext);
    PangoFontMetrics *metrics = pango_context_get_metrics(ctx, static_cast<PangoFontDescription *>(_font), nullptr);
    const float d = static_cast<float>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    return d;
}

void PangoCanvas::fillRect(float x, float y, float w, float h, const Color &c) {
    if (!_cr) return;
    cairo_t *cr = asCairo(_cr);
    cairo_save(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

void PangoCanvas::strokePath(const std::vector<PathPoint> &path, const Color &c, float lineWidth) {
    if (!_cr || path.empty()) return;
    cairo_t *cr = asCairo(_cr);
    cairo_save(cr);
    cairo_new_path(cr);
    for (const PathPoint &p : path) {
        if (p.moveTo) {
            cairo_move_to(cr, p.x, p.y);
        } else {
            cairo_line_to(cr, p.x, p.y);
        }
    }
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr, lineWidth > 0 ? lineWidth : 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void PangoCanvas::textShape(void *crp, void *layout, TextMode mode, float left, float top, float lineWidth) const {
    cairo_t *cr = asCairo(crp);
    cairo_move_to(cr, left, top);
    if (mode == TextMode::Fill) {
        pango_cairo_show_layout(cr, asLayout(layout));
        return;
    }
    pango_cairo_layout_path(cr, asLayout(layout));
    cairo_set_line_width(cr, lineWidth > 0 ? lineWidth : 1.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void PangoCanvas::drawText(const std::string &utf8, float left, float top, TextMode mode, const Color &c,
                          float lineWidth, const Shadow *shadow) {
    if (!_cr || utf8.empty()) return;
    cairo_t *cr = asCairo(_cr);
    PangoLayout *layout = asLayout(makeLayout(utf8));
    pango_cairo_update_layout(cr, layout);
    if (shadow) {
        // The shadow is the text's coverage, blurred, tinted and moved by the offset.
        cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, _width, _height);
        cairo_t *mcr = cairo_create(mask);
        cairo_set_source_rgba(mcr, 0, 0, 0, c.a);
        textShape(mcr, layout, mode, left, top, lineWidth);
        cairo_destroy(mcr);
        cairo_surface_flush(mask);
        blurAlpha(cairo_image_surface_get_data(mask), _width, _height, cairo_image_surface_get_stride(mask),
                  blurRadius(shadow->blur, std::max(_width, _height)));
        cairo_surface_mark_dirty(mask);
        cairo_save(cr);
        cairo_set_source_rgba(cr, shadow->color.r, shadow->color.g, shadow->color.b, shadow->color.a);
        cairo_mask_surface(cr, mask, shadow->offsetX, shadow->offsetY);
        cairo_restore(cr);
        cairo_surface_destroy(mask);
    }
    cairo_save(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    textShape(cr, layout, mode, left, top, lineWidth);
    cairo_restore(cr);
    g_object_unref(layout);
}

std::unique_ptr<CanvasBackend> newPangoCanvas() { return std::make_unique<PangoCanvas>(); }

} // namespace ox::text
