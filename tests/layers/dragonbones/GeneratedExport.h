#pragma once

#include <string>

namespace dragonBones::testing {

// A generated 5.5 export of `armatures` armatures, each 30 bones in a tree, 20 slots, and per
// slot an image, a 12-vertex mesh (every other one weighted over two bones) and a polygon box,
// and two animations turning and moving every bone, fading 5 slots and deforming 2 meshes.
std::string generatedExportJson(int armatures);

} // namespace dragonBones::testing
