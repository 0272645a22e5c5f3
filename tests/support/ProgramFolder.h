#pragma once

// A folder of its own for the program: hard links to the built program and the modules beside it
// (copies where links cannot be made), with a game bundle as its Resources, since the program
// reads its scripts beside itself. Runs in such folders never meet other runs' files.

#include <filesystem>
#include <string>

namespace ox::test {

// Returns the path of the program in dir.
inline std::filesystem::path makeProgramFolder(const std::filesystem::path &program, const std::filesystem::path &bundle,
                                               const std::filesystem::path &dir) {
    namespace fs = std::filesystem;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto &entry : fs::directory_iterator(program.parent_path())) {
        if (!entry.is_regular_file()) continue;
        std::error_code ec;
        fs::create_hard_link(entry.path(), dir / entry.path().filename(), ec);
        if (ec) fs::copy_file(entry.path(), dir / entry.path().filename());
    }
    fs::copy(bundle, dir / "Resources", fs::copy_options::recursive);
    return dir / program.filename();
}

} // namespace ox::test
