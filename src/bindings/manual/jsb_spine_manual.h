#pragma once

namespace se {
class Object;
}

// The skeleton-data functions of the "spine" namespace, the geometry and attachment helpers on
// the Spine classes' prototypes, the unmapping of freed Spine memory and the registry's clean-up.
// Runs after the Spine classes are registered.
bool register_all_spine_manual(se::Object *global); // NOLINT(readability-identifier-naming)
