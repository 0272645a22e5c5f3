#pragma once

#include <string>

namespace dragonBones::testing {

// A generated 5.5 export of `armatures` armatures, each 30 bones in a tree, 20 slots, and per
// slot an image, a 12-vertex mesh (every other one weighted over two bones) and a polygon box:
// about 25 KB of JSON per armature.
std::string generatedExportJson(int armatures);

} // namespace dragonBones::testing
