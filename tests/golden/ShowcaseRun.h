#pragma once

// The real program with the showcase bundle in a folder of its own.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ProgramFolder.h"
#include "support/RunCommand.h"

namespace ox::test {

// The program in a folder of its own with the showcase as its Resources and its own writable
// folder.
class ShowcaseRun {
public:
    ShowcaseRun() : _dir(std::filesystem::temp_directory_path() / ("ox-showcase-" + std::to_string(::getpid()))) {
        makeProgramFolder(OX_PROGRAM_PATH, OX_SHOWCASE_DIR, _dir);
        std::filesystem::create_directories(_dir / "data");
    }
    ~ShowcaseRun() { std::filesystem::remove_all(_dir); }
    ShowcaseRun(const ShowcaseRun &) = delete;
    ShowcaseRun &operator=(const ShowcaseRun &) = delete;

    // The shell command that runs the program with args (under xvfb-run when there is no display),
    // its output and errors on stdout. `program` replaces the plain start, for a wrapper script.
    // env: more variables for the program (NAME=value ...).
    std::string command(const std::string &args, const std::string &program = "./mireth417-desktop",
                        const std::string &env = "") const {
        const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
        const std::string launcher = haveDisplay ? "" : "xvfb-run -a -s '-screen 0 1280x800x24' ";
        return "cd '" + _dir.string() + "' && " + env + " XDG_DATA_HOME='" + (_dir / "data").string() + "' " + launcher +
               "timeout 600 " + program + " " + args + " 2>&1";
    }
    std::string run(const std::string &args, int *exitCode, const std::string &env = "") const {
        return runCommand(command(args, "./mireth417-desktop", env), exitCode);
    }
    std::filesystem::path saved(const std::string &name) const { return _dir / "data" / "mireth417-desktop" / name; }
    const std::filesystem::path &dir() const { return _dir; }

private:
    std::filesystem::path _dir;
};

inline bool canShowWindows() {
    return std::getenv("DISPLAY") != nullptr || std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

} // namespace ox::test
