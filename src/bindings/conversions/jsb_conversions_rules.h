#pragma once

// The rules by which every binding reads a script value of a simple kind: the generated modules'
// arguments, fields and object literals and the engine-wide conversions all name these, so that
// a flag, a text or a list of numbers reads alike wherever script hands it over.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "script/jswrapper/v8/Value.h"

namespace se::conversions {

// A flag: undefined and null are false, a number is true unless it is 0 (NaN is true: a flag is
// "not zero", not script truth), a string unless it is empty, a big integer unless it is 0, and
// any object is true.
bool flagOf(const Value &v);

// A text: a string as it is, a number as its "%.17g" text, undefined and null the empty text. Any
// other value (a boolean, an object, a big integer) empties the text and is refused.
bool textOf(const Value &v, std::string *out);

// The bytes a typed array views, from its offset (none once its buffer is detached); false for
// anything that is no typed array.
bool typedArrayBytes(const Value &v, const uint8_t **data, size_t *length);

// A list of numbers also takes a typed array, whatever its element type: its bytes are read as
// the list's elements, each the element's size as stored (a trailing remainder is dropped).
template <typename E>
inline constexpr bool NUMBER_LIST_ELEMENT = std::is_arithmetic_v<E> && !std::is_same_v<E, bool>;
template <typename E>
    requires NUMBER_LIST_ELEMENT<E>
bool numbersFromTypedArray(const Value &v, std::vector<E> *out) {
    const uint8_t *data = nullptr;
    size_t length = 0;
    if (!typedArrayBytes(v, &data, &length)) return false;
    std::vector<E> result;
    try {
        result.resize(length / sizeof(E));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!result.empty()) std::memcpy(result.data(), data, result.size() * sizeof(E));
    *out = std::move(result);
    return true;
}

} // namespace se::conversions
