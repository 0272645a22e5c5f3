#pragma once

namespace se {
class Object;
}

// The hand-written members of the core module's classes (raw views of math values, colour
// bytes, the plist parser, canvas extras, file reads, the window manager), sys.localStorage and
// jsb.onError. Registers right after the generated core module.
bool register_all_orvix_manual(se::Object *global); // NOLINT(readability-identifier-naming)
