#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ox::test {

// A locale that writes one half as "0,5", built with localedef into a folder of our own (no
// system-wide install), which LOCPATH then points at. Returns its name, or "" when it cannot be
// built (localedef or its sources missing).
inline std::string buildCommaLocale() {
    // The folder lives as long as the test program: each run builds its own, so none may pile up.
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("ox-locales-" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    static const std::string name = [] {
        const std::filesystem::path &dir = folder.path;
        std::filesystem::create_directories(dir);
        const std::string target = (dir / "de_DE.UTF-8").string();
        // localedef exits non-zero on mere warnings: whether the locale loads decides.
        const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        ::setenv("LOCPATH", dir.string().c_str(), 1);
        return std::filesystem::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC") ? std::string("de_DE.UTF-8") : std::string();
    }();
    return name;
}

// Switches the C locale to the comma locale for the scope's length, then back to "C".
class CommaLocaleScope {
public:
    CommaLocaleScope() {
        const std::string name = buildCommaLocale();
        _active = !name.empty() && std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    ~CommaLocaleScope() { std::setlocale(LC_ALL, "C"); }
    CommaLocaleScope(const CommaLocaleScope &) = delete;
    CommaLocaleScope &operator=(const CommaLocaleScope &) = delete;
    // True when the C library now reads "0,5" as one half.
    bool active() const { return _active && std::strtod("0,5", nullptr) == 0.5; }

private:
    bool _active{false};
};

} // namespace ox::test
