#include "layers/text/TextBackend.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>
#include <mutex>
#include <set>

namespace ox::text {
namespace {

std::mutex gMutex;
std::set<std::string> gRegisteredPostScriptNames;

struct FtLibrary {
    FT_Library lib{nullptr};
    FtLibrary() { FT_Init_FreeType(&lib); }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

std::string decodeUtf16Be(const FT_Byte *s, FT_UInt len) {
    std::string out;
    for (FT_UInt i = 0; i + 1 < len; i += 2) {
        uint32_t cp = (uint32_t(s[i]) << 8) | s[i + 1];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < len) {
            uint32_t lo = (uint32_t(s[i + 2]) << 8) | s[i + 3];
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Full name from the name table: the Windows English entry first, then the Macintosh Roman one.
std::string fullNameOf(FT_Face face) {
    std::string mac;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != TT_NAME_ID_FULL_NAME) continue;
        if (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) {
            return decodeUtf16Be(n.string, n.string_len);
        }
        if (n.platform_id == TT_PLATFORM_MACINTOSH && mac.empty()) {
            mac.assign(reinterpret_cast<const char *>(n.string), n.string_len);
        }
    }
    return mac;
}

FcFontSet *listFonts(const char *object, const std::string &value) {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8 *>(value.c_str()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return set;
}

} // namespace

FontRegistration registerFontFileWithFontconfig(const std::string &path) {
    FontRegistration result;
    std::lock_guard<std::mutex> lock(gMutex);
    static FtLibrary ft;
    FT_Face face = nullptr;
    if (!ft.lib || FT_New_Face(ft.lib, path.c_str(), 0, &face) != 0) {
        result.error = "The file does not contain a usable font.";
        return result;
    }
    const char *ps = FT_Get_Postscript_Name(face);
    std::string postScriptName = ps ? ps : "";
    std::string fullName = fullNameOf(face);
    if (fullName.empty() && face->family_name) {
        fullName = std::string(face->family_name) + (face->style_name ? std::string(" ") + face->style_name : "");
    }
    FT_Done_Face(face);
    if (postScriptName.empty()) postScriptName = fullName;
    if (gRegisteredPostScriptNames.count(postScriptName) != 0) {
        result.error = "The font \"" + postScriptName + "\" is already registered.";
        return result;
    }
    if (!FcInit() || !FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8 *>(path.c_str()))) {
        result.error = "The font file could not be added to the font configuration.";
        return result;
    }
    // Pango caches what fontconfig lists; tell it the list changed.
    PangoFontMap *map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    gRegisteredPostScriptNames.insert(postScriptName);
    result.ok = true;
    result.fullName = fullName;
    return result;
}

std::optional<std::string> resolveFamilyWithFontconfig(const std::string &name) {
    if (name.empty() || !FcInit()) return std::nullopt;
    for (bool byFullName : {false, true}) {
        FcFontSet *set = listFonts(byFullName ? FC_FULLNAME : FC_FAMILY, name);
        std::optional<std::string> family;
        if (set && set->nfont > 0) {
            FcChar8 *value = nullptr;
            if (FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &value) == FcResultMatch && value) {
                family = byFullName ? std::string(reinterpret_cast<const char *>(value)) : name;
            }
        }
        if (set) FcFontSetDestroy(set);
        if (family) return family;
    }
    return std::nullopt;
}

namespace {

class PangoTextLibrary final : public TextLibrary {
public:
    std::unique_ptr<CanvasBackend> newCanvas() override { return newPangoCanvas(); }
    FontRegistration registerFontFile(const std::string &path) override { return registerFontFileWithFontconfig(path); }
    std::optional<std::string> resolveFamily(const std::string &name) override {
        return resolveFamilyWithFontconfig(name);
    }
};

} // namespace

} // namespace ox::text

extern "C" __attribute__((visibility("default"))) ox::text::TextLibrary *oxTextLibrary() {
    static ox::text::PangoTextLibrary library;
    return &library;
}
