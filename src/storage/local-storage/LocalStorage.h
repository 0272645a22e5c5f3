#pragma once

#include <cstdint>
#include <string>

// Persistent string-to-string store behind the script's localStorage, kept in one SQLite
// database (table data(key TEXT PRIMARY KEY, value TEXT)). Engine thread only.
//
// Call localStorageInit once, then the item operations, then localStorageFree. Failures print
// a fixed message on standard output and the operation returns normally.

// Opens (or creates) the database at fullpath; an empty path keeps everything in memory.
// A second call while open is ignored.
void localStorageInit(const std::string &fullpath);
void localStorageFree();

// Each returned write is committed to the database file.
void localStorageSetItem(const std::string &key, const std::string &value);
// True and outValue set when the key exists; false with outValue untouched otherwise.
bool localStorageGetItem(const std::string &key, std::string *outValue);
void localStorageRemoveItem(const std::string &key);
void localStorageClear();
// The index-th key in insertion order (a replaced key counts as newly inserted); outKey is
// left untouched when index is past the last key.
void localStorageGetKey(int32_t index, std::string *outKey);
void localStorageGetLength(int32_t &outLength);
