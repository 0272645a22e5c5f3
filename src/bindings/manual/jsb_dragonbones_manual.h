#pragma once

namespace se {
class Object;
}

// The DragonBones members over the runtime's containers (name maps, lists of bones and slots, the
// slot's matrix, displays and textures) and the atlas parser with its optional arguments; the
// unmapping of runtime objects the runtime recycles or frees, and the factory's end after the
// script engine. Runs after the DragonBones classes are registered.
bool register_all_dragonbones_manual(se::Object *global); // NOLINT(readability-identifier-naming)
