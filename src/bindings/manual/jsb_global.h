#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace se {
class Object;
class Value;
} // namespace se

namespace ox {
class LegacyThreadPool;
}

// The script VM's basic environment: module loading, the jsb object, process, performance,
// the text codecs, zipUtils and the worker pool of the asynchronous script functions.

// Five fixed workers, made at each VM start and stopped before its teardown; null between.
extern ox::LegacyThreadPool *gIOThreadPool; // NOLINT(readability-identifier-naming)

// First registrar of every VM start.
bool jsb_register_global_variables(se::Object *global); // NOLINT(readability-identifier-naming)

// Loads a module once per VM and gives its exports; callerDir resolves relative paths.
bool doModuleRequire(const std::string &path, se::Value *ret, const std::string &callerDir);
// Runs a script file in the global scope.
bool runScriptFile(const std::string &path, se::Value *ret = nullptr);
// doModuleRequire for native callers (no calling module).
bool runScriptModule(const std::string &path, se::Value *ret = nullptr);

// Gives nsName.className the script's ox.Class.extend; false (nothing changed) when one of them
// is missing.
bool attachClassExtend(const std::string &nsName, const std::string &className);

namespace ox::jsb_internal {
// Forgets every cached module export (the VM is going away).
void clearModuleCache();
// The id of the live VM; read on the engine thread when work is queued.
uint32_t currentVMId();
// From any thread: runs fn on the engine thread of the current application, but only while VM
// vmId is still the live one, so a result that arrives after a teardown touches nothing of the
// dead VM. False when there is no engine to post to.
bool postToEngineThread(uint32_t vmId, std::function<void()> fn);
} // namespace ox::jsb_internal
