#pragma once

#include <cstdint>

namespace se {
class Object;
class Value;
} // namespace se

// Pieces of the global registrar that live in their own files.
namespace ox::jsb_internal {

// The jsb object of the live VM (held by the global registrar), or null.
se::Object *jsbObject();

// Script callbacks waiting for work on the worker pool. Workers carry only the id; the value
// stays on the engine thread and is dropped with the VM.
uint64_t keepCallback(const se::Value &callback);
bool takeCallback(uint64_t id, se::Value *out);
void dropAllCallbacks();

} // namespace ox::jsb_internal
