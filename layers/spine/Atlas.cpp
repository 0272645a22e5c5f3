#include "spine/Atlas.h"

#include <charconv>
#include <string_view>

#include "base/Log.h"
#include "spine/Extension.h"

namespace spine {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Comma-separated integers; false unless there are exactly `count` of them.
bool readInts(std::string_view value, int *out, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t comma = value.find(',');
        if ((comma == std::string_view::npos) != (i == count - 1)) {
            return false;
        }
        const std::string_view item = trim(value.substr(0, comma));
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), out[i]);
        if (ec != std::errc() || end != item.data() + item.size() || item.empty()) {
            return false;
        }
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return true;
}

template <typename E, size_t N>
bool readName(std::string_view value, const std::pair<std::string_view, E> (&table)[N], E &out) {
    for (const auto &[name, e] : table) {
        if (value == name) {
            out = e;
            return true;
        }
    }
    return false;
}

constexpr std::pair<std::string_view, Format> kFormats[] = {
    {"Alpha", Format_Alpha},   {"Intensity", Format_Intensity}, {"LuminanceAlpha", Format_LuminanceAlpha},
    {"RGB565", Format_RGB565}, {"RGBA4444", Format_RGBA4444},   {"RGB888", Format_RGB888},
    {"RGBA8888", Format_RGBA8888}};

constexpr std::pair<std::string_view, TextureFilter> kFilters[] = {
    {"Nearest", TextureFilter_Nearest},
    {"Linear", TextureFilter_Linear},
    {"MipMap", TextureFilter_MipMap},
    {"MipMapNearestNearest", TextureFilter_MipMapNearestNearest},
    {"MipMapLinearNearest", TextureFilter_MipMapLinearNearest},
    {"MipMapNearestLinear", TextureFilter_MipMapNearestLinear},
    {"MipMapLinearLinear", TextureFilter_MipMapLinearLinear}};

bool readFilters(std::string_view value, AtlasPage &page) {
    const size_t comma = value.find(',');
    return comma != std::string_view::npos && readName(trim(value.substr(0, comma)), kFilters, page.minFilter) &&
           readName(trim(value.substr(comma + 1)), kFilters, page.magFilter);
}

bool readRepeat(std::string_view value, AtlasPage &page) {
    page.uWrap = value.find('x') != std::string_view::npos ? TextureWrap_Repeat : TextureWrap_ClampToEdge;
    page.vWrap = value.find('y') != std::string_view::npos ? TextureWrap_Repeat : TextureWrap_ClampToEdge;
    return value == "none" || value == "x" || value == "y" || value == "xy";
}

bool readPageField(std::string_view key, std::string_view value, AtlasPage &page) {
    if (key == "size") {
        int size[2];
        if (!readInts(value, size, 2) || size[0] < 0 || size[1] < 0) {
            return false;
        }
        page.width = size[0];
        page.height = size[1];
        return true;
    }
    if (key == "format") {
        return readName(value, kFormats, page.format);
    }
    if (key == "filter") {
        return readFilters(value, page);
    }
    if (key == "repeat") {
        return readRepeat(value, page);
    }
    return false;
}

struct RegionFields {
    int xy[2]{0, 0};
    int size[2]{0, 0};
    int orig[2]{-1, -1};
    int offset[2]{0, 0};
    int split[4]{0, 0, 0, 0};
    int pad[4]{0, 0, 0, 0};
    bool hasSplit{false};
    bool hasPad{false};
    int degrees{0};
    int index{-1};
};

bool readRegionField(std::string_view key, std::string_view value, RegionFields &f) {
    if (key == "rotate") {
        if (value == "true") {
            f.degrees = 90;
            return true;
        }
        if (value == "false") {
            f.degrees = 0;
            return true;
        }
        return readInts(value, &f.degrees, 1);
    }
    if (key == "xy") {
        return readInts(value, f.xy, 2);
    }
    if (key == "size") {
        return readInts(value, f.size, 2) && f.size[0] >= 0 && f.size[1] >= 0;
    }
    if (key == "orig") {
        return readInts(value, f.orig, 2);
    }
    if (key == "offset") {
        return readInts(value, f.offset, 2);
    }
    if (key == "index") {
        return readInts(value, &f.index, 1);
    }
    if (key == "split") {
        return f.hasSplit = readInts(value, f.split, 4);
    }
    if (key == "pad") {
        return f.hasPad = readInts(value, f.pad, 4);
    }
    return false;
}

void finishRegion(AtlasRegion &region, const RegionFields &f) {
    const AtlasPage &page = *region.page;
    region.x = f.xy[0];
    region.y = f.xy[1];
    region.width = f.size[0];
    region.height = f.size[1];
    region.degrees = f.degrees;
    region.rotate = f.degrees == 90;
    // A rotated region is stored turned in the page: its width runs along the page's y.
    const int spanX = region.rotate ? region.height : region.width;
    const int spanY = region.rotate ? region.width : region.height;
    if (page.width > 0 && page.height > 0) {
        const auto w = static_cast<float>(page.width);
        const auto h = static_cast<float>(page.height);
        region.u = static_cast<float>(region.x) / w;
        region.v = static_cast<float>(region.y) / h;
        region.u2 = static_cast<float>(static_cast<long long>(region.x) + spanX) / w;
        region.v2 = static_cast<float>(static_cast<long long>(region.y) + spanY) / h;
    }
    region.originalWidth = f.orig[0] < 0 ? region.width : f.orig[0];
    region.originalHeight = f.orig[1] < 0 ? region.height : f.orig[1];
    region.offsetX = static_cast<float>(f.offset[0]);
    region.offsetY = static_cast<float>(f.offset[1]);
    region.index = f.index;
    if (f.hasSplit) {
        for (int s : f.split) {
            region.splits.add(s);
        }
    }
    if (f.hasPad) {
        for (int p : f.pad) {
            region.pads.add(p);
        }
    }
}

} // namespace

Atlas::Atlas(const String &path, TextureLoader *textureLoader, bool createTexture) : _textureLoader(textureLoader) {
    int length = 0;
    char *data = SpineExtension::readFile(path, &length);
    OX_FAIL_IF(data == nullptr, , "spine: cannot read the atlas %s", path.isNull() ? "(null)" : path.buffer());
    std::string_view p(path.buffer(), path.length());
    const size_t slash = p.find_last_of("/\\");
    const String dir = slash == std::string_view::npos ? String("") : String(path.buffer(), slash);
    load(data, static_cast<size_t>(length), dir.buffer(), createTexture);
    SpineExtension::free(data, __FILE__, __LINE__);
}

Atlas::Atlas(const char *data, int length, const char *dir, TextureLoader *textureLoader, bool createTexture)
    : _textureLoader(textureLoader) {
    if (data == nullptr || length <= 0) {
        return;
    }
    load(data, static_cast<size_t>(length), dir, createTexture);
}

Atlas::~Atlas() { clear(); }

void Atlas::clear() {
    for (size_t i = 0; i < _pages.size(); ++i) {
        if (_textureLoader != nullptr) {
            _textureLoader->unload(_pages[i]->getRendererObject());
        }
        delete _pages[i];
    }
    _pages.clear();
    for (size_t i = 0; i < _regions.size(); ++i) {
        delete _regions[i];
    }
    _regions.clear();
}

void Atlas::load(const char *data, size_t length, const char *dir, bool createTexture) {
    std::string_view text(data, length);
    AtlasPage *page = nullptr;
    bool inPageHeader = false;
    AtlasRegion *region = nullptr;
    RegionFields fields;
    size_t lineNumber = 0;
    bool ok = true;
    auto endRegion = [&] {
        if (region != nullptr) {
            finishRegion(*region, fields);
            region = nullptr;
        }
    };
    while (ok && !text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNumber;
        if (line.empty()) {
            endRegion();
            page = nullptr;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            endRegion();
            const String name(line.data(), line.size());
            if (page == nullptr) {
                page = new (__FILE__, __LINE__) AtlasPage(name);
                String path(dir != nullptr ? dir : "");
                if (!path.isEmpty()) {
                    path += "/";
                }
                path += name;
                page->texturePath = path;
                _pages.add(page);
                inPageHeader = true;
            } else {
                region = new (__FILE__, __LINE__) AtlasRegion();
                region->page = page;
                region->name = name;
                fields = RegionFields();
                _regions.add(region);
                inPageHeader = false;
            }
            continue;
        }
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (page != nullptr && inPageHeader) {
            ok = readPageField(key, value, *page);
        } else if (region != nullptr) {
            ok = readRegionField(key, value, fields);
        } else {
            ok = false;
        }
    }
    endRegion();
    if (!ok) {
        OX_LOGE("spine: atlas line %zu is not understood; the atlas is left empty", lineNumber);
        clear();
        return;
    }
    if (createTexture && _textureLoader != nullptr) {
        for (size_t i = 0; i < _pages.size(); ++i) {
            _textureLoader->load(*_pages[i], _pages[i]->texturePath);
        }
    }
}

void Atlas::flipV() {
    for (size_t i = 0; i < _regions.size(); ++i) {
        AtlasRegion &r = *_regions[i];
        r.v = 1 - r.v;
        r.v2 = 1 - r.v2;
    }
}

AtlasRegion *Atlas::findRegion(const String &name) {
    const int at = name.isNull() ? -1 : _regionIndex.find(_regions, view(name));
    if (at >= 0 && _regions[static_cast<size_t>(at)]->name == name) {
        return _regions[static_cast<size_t>(at)];
    }
    // The index holds the names regions had when it was built: script may have renamed one since.
    for (size_t i = 0; i < _regions.size(); ++i) {
        if (_regions[i]->name == name) {
            return _regions[i];
        }
    }
    return nullptr;
}

} // namespace spine
