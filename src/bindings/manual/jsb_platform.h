#pragma once

#include <string>

namespace se {
class Object;
}
namespace ox::text {
struct FontRegistration;
}

// Installs jsb.loadFont, which registers a font file named by a CSS-like source for the canvas.
bool register_platform_bindings(se::Object *obj); // NOLINT(readability-identifier-naming)

// What jsb.loadFont registers font files with: the text layer's registry unless one is given
// (tests give a failing one); nullptr restores the registry.
using FontRegistrar = ox::text::FontRegistration (*)(const std::string &path);
void setFontRegistrar(FontRegistrar registrar);
