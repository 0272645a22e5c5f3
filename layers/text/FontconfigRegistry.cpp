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
#include <string>

#include "base/ConvertUTF.h"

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

// Name-table text is UTF-16 in big-endian order (an odd last byte is dropped). Unpaired
// surrogates pass on as three-byte sequences, as a lenient conversion writes them.
std::string decodeUtf16Be(const FT_Byte *s, FT_UInt len) {
    std::u16string units(len / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(s[2 * i] << 8 | s[2 * i + 1]);
    // At most three bytes per unit: a pair of units makes four.
    std::string out(units.size() * 3, '\0');
    const UTF16 *from = units.data();
    auto *to = reinterpret_cast<UTF8 *>(out.data());
    transcodeUTF16ToUTF8(&from, from + units.size(), &to, to + out.size(), lenientConversion);
    out.resize(static_cast<size_t>(to - reinterpret_cast<UTF8 *>(out.data())));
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
