#include "bindings/manual/internal/ModuleSource.h"

#include <cstdio>
#include <string_view>

namespace ox::jsb_internal {

namespace {

constexpr std::string_view HEADER =
    "(function(currentScriptDir){ window.module = window.module || {}; var exports = window.module.exports = {}; ";
constexpr std::string_view FOOTER_BEGIN = "\nwindow.module.exports = window.module.exports || exports;\n})(";
constexpr std::string_view FOOTER_END = "); ";
constexpr std::string_view CALL = "requireModule(";
constexpr std::string_view BUNDLE_MARKER = "/Contents/Resources";

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void appendStringLiteral(std::string &out, std::string_view text) {
    out += '\'';
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\x%02x", c);
                    out += buf;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
                    // U+2028 and U+2029 end a line in older script grammars.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '\'';
}

} // namespace

std::string rewriteRequireModuleCalls(const std::string &text) {
    std::string out;
    size_t copied = 0;    // text before this is in out
    size_t available = 0; // a match (its leading character included) starts at or after this
    for (size_t pos = text.find(CALL); pos != std::string::npos; pos = text.find(CALL, pos + 1)) {
        const bool atStart = pos == 0 && available == 0;
        const bool afterSeparator = pos > available && !isAsciiAlnum(text[pos - 1]);
        if (!atStart && !afterSeparator) continue;
        const size_t argBegin = pos + CALL.size();
        const size_t close = text.find_first_of(")\n\r", argBegin);
        if (close == std::string::npos || text[close] != ')') continue;
        out.append(text, copied, argBegin - copied);
        out.append(text, argBegin, close - argBegin);
        out += ", currentScriptDir)";
        copied = available = close + 1;
        pos = close;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string wrapModuleSource(const std::string &text, const std::string &moduleDir) {
    std::string source;
    source.reserve(HEADER.size() + text.size() + FOOTER_BEGIN.size() + moduleDir.size() + 16);
    source += HEADER;
    source += rewriteRequireModuleCalls(text);
    source += FOOTER_BEGIN;
    appendStringLiteral(source, moduleDir);
    source += FOOTER_END;
    return source;
}

std::string moduleEvaluationName(const std::string &fullPath) {
    const size_t marker = fullPath.find(BUNDLE_MARKER);
    if (marker == std::string::npos) return fullPath;
    const size_t cut = marker + BUNDLE_MARKER.size() + 1;
    return cut >= fullPath.size() ? std::string() : fullPath.substr(cut);
}

} // namespace ox::jsb_internal
