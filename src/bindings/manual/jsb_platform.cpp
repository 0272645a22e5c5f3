#include "bindings/manual/jsb_platform.h"

#include <cstdio>
#include <string>

#include "bindings/auto/jsb_fonts_manual_auto.h"
#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "layers/text/FontRegistry.h"
#include "base/FileUtils.h"
#include "platform/canvas/LoadedFonts.h"

namespace {

using ox::jsb_internal::textArg;

FontRegistrar gFontRegistrar = ox::text::registerFontFile;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The path of the first  url\(\s*'\s*(.*?)\s*'\s*\)  in the source, with the pattern's results,
// in linear time: a regular-expression library recurses per character and overflows the stack
// on long sources. Empty when there is none.
std::string fontPathOf(const std::string &t) {
    const size_t n = t.size();
    auto skipSpace = [&](size_t i) {
        while (i < n && isSpace(t[i])) ++i;
        return i;
    };
    // What follows the path at p:  \s*'\s*\)
    auto closesAt = [&](size_t p) {
        const size_t q = skipSpace(p);
        if (q >= n || t[q] != '\'') return false;
        const size_t r = skipSpace(q + 1);
        return r < n && t[r] == ')';
    };
    size_t failedUpTo = 0; // every path start up to here was already tried and failed
    for (size_t at = t.find("url("); at != std::string::npos; at = t.find("url(", at + 1)) {
        const size_t quote = skipSpace(at + 4);
        if (quote >= n || t[quote] != '\'') continue;
        const size_t start = skipSpace(quote + 1);
        if (start <= failedUpTo && failedUpTo != 0) continue;
        // The path is the shortest run of characters other than line ends that closes.
        size_t p = start;
        while (true) {
            if (p < n && isSpace(t[p])) {
                // Every end inside a run of blanks sees the same rest.
                if (closesAt(p)) return t.substr(start, p - start);
                while (p < n && isSpace(t[p]) && t[p] != '\n' && t[p] != '\r') ++p;
                if (p < n && isSpace(t[p])) break; // a line end: the path cannot go on
                continue;
            }
            if (closesAt(p)) return t.substr(start, p - start);
            if (p >= n || t[p] == '\n' || t[p] == '\r') break;
            ++p;
        }
        failedUpTo = p;
    }
    return {};
}

bool isReadable(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool hasByte = std::fgetc(f) != EOF;
    std::fclose(f);
    return hasByte;
}

} // namespace

// The function the declarations name (fonts.toml), defined on jsb by its definer.
namespace ox::fonts_manual {

bool JSB_loadFont(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string family;
    if (!textArg(args[0], &family)) {
        SE_REPORT_DETAIL("JSB_loadFont", "Error processing argument: originalFamilyName");
        return false;
    }
    auto &loaded = ox::getLoadedFontTable();
    if (auto it = loaded.find(family); it != loaded.end()) {
        s.result().setString(it->second);
        return true;
    }
    std::string source;
    if (args.size() > 1 && !textArg(args[1], &source)) {
        SE_REPORT_DETAIL("JSB_loadFont", "Error processing argument: source");
        return false;
    }

    const std::string fontPath = fontPathOf(source);
    ox::FileUtils *files = ox::FileUtils::getInstance();
    const std::string fullPath = fontPath.empty() || !files ? std::string() : files->fullPathForFilename(fontPath);
    if (fullPath.empty()) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "Font (%s) doesn't exist!", fontPath.empty() ? source.c_str() : fontPath.c_str());
        return true;
    }
    if (!isReadable(fullPath)) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "load font (%s) failed!", source.c_str());
        return true;
    }
    const ox::text::FontRegistration reg = gFontRegistrar(fullPath);
    if (!reg.ok) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "Failed to load font: %s", reg.error.c_str());
        return true;
    }
    if (!reg.fullName.empty()) {
        loaded.emplace(family, reg.fullName);
        s.result().setString(reg.fullName);
    }
    return true;
}

} // namespace ox::fonts_manual

void setFontRegistrar(FontRegistrar registrar) { gFontRegistrar = registrar ? registrar : ox::text::registerFontFile; }

bool register_platform_bindings(se::Object *obj) { // NOLINT(readability-identifier-naming)
    se::Value jsb;
    se::Object *global = obj ? obj : se::ScriptEngine::getInstance()->getGlobalObject();
    if (!global || !global->getProperty("jsb", &jsb) || !jsb.isObject()) {
        SE_REPORT_ERROR("register_platform_bindings: the jsb object does not exist");
        return false;
    }
    return jsb_fonts_define_fonts(jsb.toObject());
}
