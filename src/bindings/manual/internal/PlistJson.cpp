#include "bindings/manual/internal/PlistJson.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "base/FileUtils.h"

namespace ox::jsb_internal {

namespace {

void appendQuoted(std::string &out, const std::string &text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += ' '; // line feeds reach script as spaces
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Skips a run of digits from `at`; false when there is none.
bool skipDigits(const std::string &text, size_t &at) {
    const size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > start;
}

// JSON's number grammar in one pass, so a number of any length costs its length: spaces, an
// optional minus, 0 or digits without a leading zero, optional fraction and exponent, spaces.
bool isJsonNumber(const std::string &text) {
    size_t at = 0;
    while (at < text.size() && isJsonSpace(text[at])) ++at;
    if (at < text.size() && text[at] == '-') ++at;
    if (at < text.size() && text[at] == '0') {
        ++at;
    } else if (!skipDigits(text, at)) {
        return false;
    }
    if (at < text.size() && text[at] == '.' && !skipDigits(text, ++at)) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (!skipDigits(text, at)) return false;
    }
    while (at < text.size() && isJsonSpace(text[at])) ++at;
    return at == text.size();
}

// Plist numbers as JSON numbers; anything else (text that would splice into the JSON) is null.
void appendNumber(std::string &out, const std::string &text) { out += isJsonNumber(text) ? text : std::string("null"); }

} // namespace

JSPlistDelegator::~JSPlistDelegator() { OX_LOGI("deallocing __JSSAXDelegator: %p", static_cast<void *>(this)); }

std::string JSPlistDelegator::run(bool fromFile, const std::string &input) {
    _result.clear();
    SAXParser parser;
    if (parser.init("UTF-8")) {
        parser.setDelegator(this);
        if (fromFile) {
            parser.parse(FileUtils::getInstance()->fullPathForFilename(input));
        } else {
            parser.parse(input.data(), input.size());
        }
    }
    return _result;
}

std::string JSPlistDelegator::parseText(const std::string &text) { return run(false, text); }
std::string JSPlistDelegator::parse(const std::string &path) { return run(true, path); }

void JSPlistDelegator::startElement(void * /*ctx*/, const char *name, const char ** /*atts*/) {
    _isStoringCharacters = true;
    _currentValue.clear();
    if (!_result.empty()) {
        const char last = _result.back();
        if (last != '{' && last != '[' && last != ':') _result += ',';
    }
    if (std::strcmp(name, "dict") == 0) {
        _result += '{';
    } else if (std::strcmp(name, "array") == 0) {
        _result += '[';
    }
}

void JSPlistDelegator::endElement(void * /*ctx*/, const char *name) {
    _isStoringCharacters = false;
    if (std::strcmp(name, "dict") == 0) {
        _result += '}';
    } else if (std::strcmp(name, "array") == 0) {
        _result += ']';
    } else if (std::strcmp(name, "key") == 0) {
        appendQuoted(_result, _currentValue);
        _result += ':';
    } else if (std::strcmp(name, "string") == 0) {
        appendQuoted(_result, _currentValue);
    } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        _result += name;
    } else if (std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0) {
        appendNumber(_result, _currentValue);
    }
}

void JSPlistDelegator::textHandler(void * /*ctx*/, const char *s, int len) {
    if (_isStoringCharacters && s && len > 0) _currentValue.append(s, static_cast<size_t>(len));
}

JSPlistDelegator &plistDelegator() {
    static auto *delegator = new JSPlistDelegator(); // lives for the whole process
    return *delegator;
}

} // namespace ox::jsb_internal
