#pragma once

#include <cstdint>
#include <string>

// Preparation of the script engine before each start: how it reads script files, which key
// opens compiled scripts, where its debugger listens.

// Key of the compiled (".jsc") scripts; kept until it is set again.
void storeScriptDecryptionKey(const std::string &key);

// Installs the script-file delegate (compiled variant first, then the file as named).
void jsb_init_file_operation_delegate(); // NOLINT(readability-identifier-naming)

// Why the start script at path cannot be run, or empty when it can be read: the compiled variant
// is looked for first, as the delegate does. fullPath is set to the file tried (for a file not
// found, where it was looked for).
std::string unreadableScriptReason(const std::string &path, std::string *fullPath);

// Picks the first free port at or above port (at most 200 tries) and hands the settings to the
// script engine. False, with nothing changed, for an empty address or port 0.
bool configureScriptDebugger(const std::string &address, uint32_t port, bool isWaitForConnect);

// The path without its last extension; unchanged when it has none or its only dot leads it.
std::string removeFileExt(const std::string &filePath);
