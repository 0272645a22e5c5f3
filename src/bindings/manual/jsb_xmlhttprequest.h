#pragma once

namespace se {
class Object;
}

// Installs jsb.XMLHttpRequest.
bool register_all_xmlhttprequest(se::Object *global); // NOLINT(readability-identifier-naming)
