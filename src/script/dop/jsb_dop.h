#pragma once

namespace se {
class Class;
class Object;
} // namespace se

// Registers NativeBufferAllocator and NativeBufferPool on the script object "jsb".
bool register_all_dop_bindings(se::Object *global); // NOLINT(readability-identifier-naming)

namespace se::dop {
// The classes of the running script engine (null before registration).
Class *bufferAllocatorClass();
Class *bufferPoolClass();
} // namespace se::dop
