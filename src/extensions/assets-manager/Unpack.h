#pragma once

#include <cstdint>
#include <string>

namespace ox::extension {

// What one archive may unpack to: this many times its own size, and at most `mostBytes`, so
// that a small download cannot fill the disk.
struct UnpackLimits {
    uint64_t timesArchive{100};
    uint64_t mostBytes{uint64_t{1} << 30};
};

// Extracts a zip archive into the folder that holds it. Entry names obey the path rule, may
// not name the manager's own files and may be at most 511 bytes, and the entries' sizes add up
// to no more than the limits allow; a refused or broken entry fails the whole archive (what was
// extracted before it stays). A refusal is logged at warning level with the entry's name and
// said in `refusal`, when given. Runs on a worker thread.
bool unpackBesideArchive(const std::string &zipPath, std::string *refusal = nullptr, const UnpackLimits &limits = {});

// True when the file's md5 equals `expected`, 32 hex digits in either case.
bool fileHasMd5(const std::string &path, const std::string &expected);

} // namespace ox::extension
