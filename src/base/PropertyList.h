#pragma once

#include <cstddef>
#include <string>

#include "base/Value.h"

// Property lists (the published Apple format) read into value trees, from the XML or the binary
// form, and written back as XML. These are the property-list operations of the platform's file
// utilities.
namespace ox::plist {

// The root object of a property list; false when the bytes hold no property list, or one that is
// refused (malformed, an integer outside 64 bits, a real outside a double's range, nesting too
// deep, a binary list past its bounds), which is logged at warning level with the reason. A date
// or data object becomes a none value, a real a double. An integer, in either form, is read as a
// 64-bit value (-2^63 to 2^64 - 1) of which the engine keeps the low 32 bits as a signed integer;
// a list whose integers do not all fit 32 bits logs one warning with their count and where the
// first lies.
bool parse(const char *data, size_t length, Value &root);

// The root dictionary, or an empty map when the data is no property list or its root is
// something else.
ValueMap getValueMapFromData(const char *data, int size);

// The same through the shared file utilities: the name goes through the search paths; a
// missing file gives an empty result.
ValueMap getValueMapFromFile(const std::string &filename);
// The root array, or an empty vector when the file is missing or its root is no array.
ValueVector getValueVectorFromFile(const std::string &filename);

// Erases none values at every depth; emptied containers stay.
void valueMapCompact(ValueMap &valueMap);
void valueVectorCompact(ValueVector &valueVector);

// The tree as an XML property list, or false when it holds a value no property list can hold
// (none, integer-keyed map).
bool serialize(const ValueMap &valueMap, std::string &xml);
bool serialize(const ValueVector &valueVector, std::string &xml);

// Compacts the map in place first (the caller's map loses its none entries), then writes the
// file atomically: a failed write leaves any existing file as it was.
bool writeValueMapToFile(ValueMap &valueMap, const std::string &fullPath);
// No compaction: a none value anywhere makes the write fail.
bool writeValueVectorToFile(const ValueVector &valueVector, const std::string &fullPath);

} // namespace ox::plist
