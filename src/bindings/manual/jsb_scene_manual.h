#pragma once

namespace se {
class Object;
}

// Members of the scene classes written by hand: the node's shared block and node, root, model and
// material-instance events, the fast transform and camera functions that exchange numbers
// through one float array script hands over, the pass's uniform views, the render scene's root
// and instanced attributes from any array. Defined on the prototypes the generated scene module
// keeps, so it registers after it and the light-probe module.
bool register_all_scene_manual(se::Object *global); // NOLINT(readability-identifier-naming)
