#pragma once

#include <cstddef>

#include "base/Value.h"

// Binary property lists ("bplist00"), read through libplist. Writing stays XML.
namespace ox::plist {

// True when the bytes begin as a binary property list does.
bool isBinary(const char *data, size_t length);

// The root object, converted as the XML reader converts: a date, data or UID object becomes a
// none value, an integer keeps its low 32 bits, a real becomes a double, a string ends at its
// first NUL (XML text holds none). False when the bytes
// hold no binary property list, or one that nests deeper than an XML list may, refers to itself,
// or names its objects more often than it has bytes (shared objects expanding into a tree far
// larger than the file); those refusals are logged with their cause.
bool parseBinary(const char *data, size_t length, Value &root);

} // namespace ox::plist
