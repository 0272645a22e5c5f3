#pragma once

namespace se {
class Object;
}

// Members of the graphics classes that take raw memory or choose between two descriptions;
// defined on the prototypes the generated graphics module keeps, so it registers after it.
bool register_all_gfx_manual(se::Object *global); // NOLINT(readability-identifier-naming)
