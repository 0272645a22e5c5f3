#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

// Typed, checked reads from a parsed JSON tree. A key that is absent or null gives the default;
// a key of the wrong type, a number that is not finite as a float or lies outside its range marks
// the reader failed (one log line) and gives the default, so a parse can stop at its next check.
namespace dragonBones::json {

using Value = rapidjson::Value;

bool parseDocument(rapidjson::Document &document, const char *text, std::size_t length, const char *what);

class Reader {
public:
    explicit Reader(const char *what) : _what(what) {}
    bool failed() const { return _failed; }
    // Logs the first failure only; always returns false.
    bool fail(const char *format, ...) __attribute__((format(printf, 2, 3)));

    const Value *object(const Value &parent, const char *key);
    const Value *array(const Value &parent, const char *key);
    std::string string(const Value &parent, const char *key, const char *fallback = "");
    float number(const Value &parent, const char *key, float fallback);
    // A number within [min, max], truncated toward zero.
    int integer(const Value &parent, const char *key, int fallback, int min, int max);
    bool boolean(const Value &parent, const char *key, bool fallback);
    // Array elements.
    bool number(const Value &item, float &out);
    bool integer(const Value &item, int min, int max, int &out);

private:
    const Value *member(const Value &parent, const char *key);
    const char *_what;
    bool _failed{false};
};

} // namespace dragonBones::json
