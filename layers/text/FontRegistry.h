#pragma once

#include <optional>
#include <string>

// Fonts known to the process: the system's (through fontconfig) plus files registered at run
// time. A registered font is found by its family name and by its full name.
namespace ox::text {

struct FontRegistration {
    bool ok{false};
    std::string fullName; // the font's full name (name table entry 4) on success
    std::string error;    // why the font was refused, on failure
};

// Registers a font file for this process. A font whose PostScript name is already registered
// here is refused, as is a file that holds no usable font.
FontRegistration registerFontFile(const std::string &path);

// The fontconfig family to draw `name` with: the family itself when fonts list it, else the
// family of the font whose full name is `name`; nothing when neither exists.
std::optional<std::string> resolveFamily(const std::string &name);

} // namespace ox::text
