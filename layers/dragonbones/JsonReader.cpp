#include "layers/dragonbones/JsonReader.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <rapidjson/error/en.h>

#include "base/Log.h"

namespace dragonBones::json {

bool parseDocument(rapidjson::Document &document, const char *text, std::size_t length, const char *what) {
    OX_FAIL_IF(text == nullptr, false, "dragonBones: no %s text", what);
    // Iterative parsing: nesting depth in a hostile file must not grow the stack.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    document.Parse<flags>(text, length);
    OX_FAIL_IF(document.HasParseError(), false,
               "dragonBones: %s is not JSON: %s at %zu", what, rapidjson::GetParseError_En(document.GetParseError()),
               document.GetErrorOffset());
    OX_FAIL_IF(!document.IsObject(), false, "dragonBones: %s is not a JSON object", what);
    return true;
}

bool Reader::fail(const char *format, ...) {
    if (!_failed) {
        char message[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof(message), format, args);
        va_end(args);
        OX_LOGE("dragonBones: %s refused: %s", _what, message);
        _failed = true;
    }
    return false;
}

const Value *Reader::member(const Value &parent, const char *key) {
    if (!parent.IsObject()) {
        fail("\"%s\" read from a value that is not an object", key);
        return nullptr;
    }
    const auto it = parent.FindMember(key);
    return it == parent.MemberEnd() ? nullptr : &it->value;
}

const Value *Reader::object(const Value &parent, const char *key) {
    const Value *value = member(parent, key);
    if (value == nullptr || value->IsNull()) {
        return nullptr;
    }
    if (!value->IsObject()) {
        fail("\"%s\" is not an object", key);
        return nullptr;
    }
    return value;
}

const Value *Reader::array(const Value &parent, const char *key) {
    const Value *value = member(parent, key);
    if (value == nullptr || value->IsNull()) {
        return nullptr;
    }
    if (!value->IsArray()) {
        fail("\"%s\" is not an array", key);
        return nullptr;
    }
    return value;
}

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr const char *space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A string's decimal number; NaN when it holds none (the empty string is 0).
double decimalOf(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) {
        return 0.0;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = NAN;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : NAN;
}

// The number form of a value present under a key: NaN for none.
double numberOf(const Value &value) {
    if (value.IsNumber()) {
        return value.GetDouble();
    }
    if (value.IsBool()) {
        return value.GetBool() ? 1.0 : 0.0;
    }
    if (value.IsString()) {
        const double parsed = decimalOf({value.GetString(), value.GetStringLength()});
        return std::isnan(parsed) ? 0.0 : parsed;
    }
    return 0.0;
}

// Absent, null and "NaN" keep the default.
bool keepsDefault(const Value *value) {
    return value == nullptr || value->IsNull() ||
           (value->IsString() && std::string_view(value->GetString(), value->GetStringLength()) == "NaN");
}

// A number as script prints it: the shortest digits that read back to it, without an exponent
// from 1e-6 up to 1e21.
std::string numberText(double value) {
    if (value == 0.0) {
        return "0";
    }
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    }
    char scientific[32];
    const auto written = std::to_chars(scientific, scientific + sizeof(scientific), value, std::chars_format::scientific);
    const std::string_view text(scientific, static_cast<std::size_t>(written.ptr - scientific));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    const int k = static_cast<int>(digits.size());
    const int n = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    std::string out = negative ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (n - 1 >= 0 ? "+" : "-") +
               std::to_string(std::abs(n - 1));
    }
    return out;
}

// The string form of a value, as script's String() gives it (arrays join their elements' forms).
void appendText(const Value &value, std::string &out) {
    if (value.IsString()) {
        out.append(value.GetString(), value.GetStringLength());
    } else if (value.IsNumber()) {
        out += numberText(value.GetDouble());
    } else if (value.IsBool()) {
        out += value.GetBool() ? "true" : "false";
    } else if (value.IsNull()) {
        out += "null";
    } else if (value.IsArray()) {
        bool first = true;
        for (const Value &item : value.GetArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (!item.IsNull()) {
                appendText(item, out);
            }
        }
    } else {
        out += "[object Object]";
    }
}

bool toFloat(const Value &item, float &out) {
    const float value = item.IsNumber() ? static_cast<float>(item.GetDouble()) : NAN;
    if (!std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool toInt(double value, int min, int max, int &out) {
    if (!(value >= min && value <= max)) { // also false for NaN
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace

std::string textOf(const Value &value) {
    std::string out;
    appendText(value, out);
    return out;
}

std::string Reader::string(const Value &parent, const char *key, const char *fallback) {
    const Value *value = member(parent, key);
    if (value == nullptr) {
        return fallback;
    }
    return textOf(*value);
}

bool Reader::number(const Value &item, float &out) {
    return toFloat(item, out) || fail("an array holds something other than a finite number");
}

bool Reader::integer(const Value &item, int min, int max, int &out) {
    return toInt(item.IsNumber() ? item.GetDouble() : NAN, min, max, out) ||
           fail("an array holds something other than an integer in [%d, %d]", min, max);
}

float Reader::number(const Value &parent, const char *key, float fallback) {
    const Value *value = member(parent, key);
    if (keepsDefault(value)) {
        return fallback;
    }
    const auto out = static_cast<float>(numberOf(*value));
    if (!std::isfinite(out)) {
        fail("\"%s\" is not a finite number", key);
        return fallback;
    }
    return out;
}

int Reader::integer(const Value &parent, const char *key, int fallback, int min, int max) {
    const Value *value = member(parent, key);
    int out = fallback;
    if (!keepsDefault(value) && !toInt(numberOf(*value), min, max, out)) {
        fail("\"%s\" is not an integer in [%d, %d]", key, min, max);
    }
    return out;
}

bool Reader::boolean(const Value &parent, const char *key, bool fallback) {
    const Value *value = member(parent, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->IsBool()) {
        return value->GetBool();
    }
    if (value->IsString()) {
        const std::string_view text(value->GetString(), value->GetStringLength());
        for (const char *falsy : {"0", "NaN", "", "false", "null", "undefined"}) {
            if (text == falsy) {
                return false;
            }
        }
        return true;
    }
    if (value->IsNumber()) {
        return value->GetDouble() != 0.0;
    }
    return !value->IsNull(); // objects and arrays are true
}

} // namespace dragonBones::json
