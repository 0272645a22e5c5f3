#pragma once

// What the hot-update binding module needs beyond the shared rules: the manifest asset record
// as a plain script object and back, and script functions turned into the manager's callbacks.

#include <memory>
#include <string>

#include "bindings/auto/jsb_auto_runtime.h"
#include "extensions/assets-manager/AssetsManagerEx.h"

namespace ox::extension {

// A plain object with "md5", "path", "compressed", "size" and "downloadState"; a null result
// pointer fails.
bool nativevalue_to_se(const ManifestAsset &from, se::Value *to, se::Object *ctx = nullptr); // NOLINT
// From a bound ManifestAsset (copied whole) or a plain object (keys present and not null);
// anything else fails.
bool sevalue_to_native(const se::Value &from, ManifestAsset *to, se::Object *ctx = nullptr); // NOLINT

} // namespace ox::extension

namespace ox::bindgen {

// The argument of a callback setter: undefined and null give none, a function is kept rooted
// while the manager keeps the callback; anything else is refused.
struct ScriptFunction {
    std::shared_ptr<se::Value> fn;
};
bool sevalue_to_native(const se::Value &from, ScriptFunction *to, se::Object *ctx = nullptr); // NOLINT

// The wrappers call the function with the manager's script object as this (undefined when it
// has none) and clear a script exception: it reads as 0, false and nothing respectively.
extension::AssetsManagerEx::VersionCompareHandle versionCompareOf(const ScriptFunction &f,
                                                                  extension::AssetsManagerEx *manager);
// The three-argument constructor: the compare function sees the new manager as this, also while
// the manager is being made.
bool attachAssetsManager(se::State &s, const std::string &manifestUrl, const std::string &storagePath,
                         const ScriptFunction &compare);
extension::AssetsManagerEx::VerifyCallback verifyCallbackOf(const ScriptFunction &f,
                                                            extension::AssetsManagerEx *manager);
extension::AssetsManagerEx::EventCallback eventCallbackOf(const ScriptFunction &f,
                                                          extension::AssetsManagerEx *manager);

} // namespace ox::bindgen
