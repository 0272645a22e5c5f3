#pragma once

#include <cstdint>
#include <string>

// Persistent string-to-string store behind the script's localStorage, kept in one SQLite
// database (table data(key TEXT PRIMARY KEY, value TEXT)). Engine thread only.
//
// Call localStorageInit once, then the item operations, then localStorageFree. Failures print
// a fixed message on standard output; the writes also return false, so that their caller can
// tell that nothing was kept.

// Opens (or creates) the database at fullpath; an empty path keeps everything in memory.
// A second call while open is ignored.
void localStorageInit(const std::string &fullpath);
void localStorageFree();

// Each write that returns true is committed to the database file; false (after the fixed
// message) when the store could not make it, localStorageLastError saying why.
bool localStorageSetItem(const std::string &key, const std::string &value);
// True and outValue set when the key exists; false with outValue untouched otherwise.
bool localStorageGetItem(const std::string &key, std::string *outValue);
bool localStorageRemoveItem(const std::string &key);
bool localStorageClear();
// SQLite's words for the last failure of the store ("unable to open database file", ...).
std::string localStorageLastError();
// The index-th key in insertion order (a replaced key counts as newly inserted); outKey is
// left untouched when index is past the last key.
void localStorageGetKey(int32_t index, std::string *outKey);
void localStorageGetLength(int32_t &outLength);
