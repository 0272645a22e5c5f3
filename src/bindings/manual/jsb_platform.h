#pragma once

namespace se {
class Object;
}

// Installs jsb.loadFont, which registers a font file named by a CSS-like source for the canvas.
bool register_platform_bindings(se::Object *obj); // NOLINT(readability-identifier-naming)
