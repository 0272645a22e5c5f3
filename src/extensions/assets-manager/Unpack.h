#pragma once

#include <string>

namespace ox::extension {

// Extracts a zip archive into the folder that holds it. Entry names obey the path rule, may
// not name the manager's own files and may be at most 511 bytes; a refused or broken entry
// fails the whole archive (what was extracted before it stays). Runs on a worker thread.
bool unpackBesideArchive(const std::string &zipPath);

// True when the file's md5 equals `expected`, 32 hex digits in either case.
bool fileHasMd5(const std::string &path, const std::string &expected);

} // namespace ox::extension
