#pragma once

#include <cstddef>

#include "base/Value.h"

// Binary property lists ("bplist00"), read through libplist. Writing stays XML.
namespace ox::plist {

// True when the bytes begin as a binary property list does.
bool isBinary(const char *data, size_t length);

// The root object, converted as the XML reader converts (see parse): a date, data or UID object
// becomes a none value, a string ends at its first NUL (XML text holds none). False when the
// bytes hold no binary property list, or one that is malformed, nests deeper than an XML list
// may, refers to itself, or expands into more than 2^20 objects once its shared objects are
// copied wherever they are named; those refusals are logged with their cause.
bool parseBinary(const char *data, size_t length, Value &root);

} // namespace ox::plist
