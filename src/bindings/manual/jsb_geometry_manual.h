#pragma once

namespace se {
class Object;
}

// In-place views of the geometry shapes for script (underlyingData and the field tables
// __nativeFields__); defined on the classes the generated geometry module keeps, so it
// registers after it.
bool register_all_geometry_manual(se::Object *global); // NOLINT(readability-identifier-naming)
