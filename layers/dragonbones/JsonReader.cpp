#include "layers/dragonbones/JsonReader.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <rapidjson/error/en.h>

#include "base/Log.h"

namespace dragonBones::json {

bool parseDocument(rapidjson::Document &document, const char *text, std::size_t length, const char *what) {
    if (text == nullptr) {
        OX_LOGE("dragonBones: no %s text", what);
        return false;
    }
    // Iterative parsing: nesting depth in a hostile file must not grow the stack.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    document.Parse<flags>(text, length);
    if (document.HasParseError()) {
        OX_LOGE("dragonBones: %s is not JSON: %s at %zu", what, rapidjson::GetParseError_En(document.GetParseError()),
                document.GetErrorOffset());
        return false;
    }
    if (!document.IsObject()) {
        OX_LOGE("dragonBones: %s is not a JSON object", what);
        return false;
    }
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
    return it == parent.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

const Value *Reader::object(const Value &parent, const char *key) {
    const Value *value = member(parent, key);
    if (value != nullptr && !value->IsObject()) {
        fail("\"%s\" is not an object", key);
        return nullptr;
    }
    return value;
}

const Value *Reader::array(const Value &parent, const char *key) {
    const Value *value = member(parent, key);
    if (value != nullptr && !value->IsArray()) {
        fail("\"%s\" is not an array", key);
        return nullptr;
    }
    return value;
}

std::string Reader::string(const Value &parent, const char *key, const char *fallback) {
    const Value *value = member(parent, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->IsString()) {
        fail("\"%s\" is not a string", key);
        return fallback;
    }
    return {value->GetString(), value->GetStringLength()};
}

namespace {

bool toFloat(const Value &item, float &out) {
    const float value = item.IsNumber() ? static_cast<float>(item.GetDouble()) : NAN;
    if (!std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool toInt(const Value &item, int min, int max, int &out) {
    const double value = item.IsNumber() ? item.GetDouble() : NAN;
    if (!(value >= min && value <= max)) { // also false for NaN
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace

bool Reader::number(const Value &item, float &out) {
    return toFloat(item, out) || fail("an array holds something other than a finite number");
}

bool Reader::integer(const Value &item, int min, int max, int &out) {
    return toInt(item, min, max, out) || fail("an array holds something other than an integer in [%d, %d]", min, max);
}

float Reader::number(const Value &parent, const char *key, float fallback) {
    const Value *value = member(parent, key);
    float out = fallback;
    if (value != nullptr && !toFloat(*value, out)) {
        fail("\"%s\" is not a finite number", key);
    }
    return out;
}

int Reader::integer(const Value &parent, const char *key, int fallback, int min, int max) {
    const Value *value = member(parent, key);
    int out = fallback;
    if (value != nullptr && !toInt(*value, min, max, out)) {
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
    if (value->IsNumber()) { // some exporters write 0 and 1
        return value->GetDouble() != 0.0;
    }
    fail("\"%s\" is not a boolean", key);
    return fallback;
}

} // namespace dragonBones::json
