#pragma once

namespace se {
class Object;
}

// Members of the asset classes written by hand: raw image bytes from script and the
// registration of texture, sampler and material events; defined on the prototypes the
// generated assets module keeps, so it registers after it.
bool register_all_assets_manual(se::Object *global); // NOLINT(readability-identifier-naming)
