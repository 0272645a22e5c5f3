#pragma once

#include "script/jswrapper/v8/Value.h"

namespace se {
class Object;
}

namespace se::internal {

// Routes the script console's output to the native log, then on to the console's own methods.
void installConsoleBridge(Object *console);
// Forgets the console's own methods (the virtual machine is going away).
void releaseConsoleBridge();
// The global "log" and "forceGC" functions.
void installGlobalFunctions(Object *global);

} // namespace se::internal
