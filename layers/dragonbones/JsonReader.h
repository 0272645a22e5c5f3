#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

// Checked reads from a parsed JSON tree. Keys are read leniently, as the editor and older
// exporters write them (a boolean as "false", a number as "12.5", a name as 5):
// - boolean: absent gives the default; a string is false for "0", "NaN", "", "false", "null" and
//   "undefined" and true otherwise; any other value is its truthiness (null, 0 and false false);
// - number: absent, null or "NaN" give the default; a boolean is 1 or 0, a string its decimal
//   number, anything else (or a string that is none) 0;
// - string: absent gives the default; anything else its string form (5 gives "5", null "null").
// A number that is not finite as a float or lies outside its range, and an object or array key of
// another type, mark the reader failed (one log line) and give the default, so a parse can stop at
// its next check. Array elements are read strictly: numbers only.
namespace dragonBones::json {

using Value = rapidjson::Value;

bool parseDocument(rapidjson::Document &document, const char *text, std::size_t length, const char *what);

// A value's string form, as a string key reads it.
std::string textOf(const Value &value);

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
    // The key's value, null included; null for an absent key or a parent that is no object.
    const Value *member(const Value &parent, const char *key);
    const char *_what;
    bool _failed{false};
};

} // namespace dragonBones::json
