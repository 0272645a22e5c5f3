#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"
#include "network/Downloader.h"

// Conversions of the network module: script functions as downloader callbacks, hints from plain
// objects, tasks by their shared holder, and header maps.
namespace ox::network {

// A callback property's value: a function, or undefined for none.
struct ScriptCallback {
    se::Value fn;
};

// undefined and null give none; a callable object is kept; anything else is refused.
bool sevalue_to_native(const se::Value &v, ScriptCallback *out, se::Object *ctx);
// A bound DownloaderHints is copied; a plain object sets the keys it has; a suffix that is not
// text fails (and empties the suffix); other values are refused.
bool sevalue_to_native(const se::Value &v, DownloaderHints *out, se::Object *ctx);
// The task of a bound DownloadTask; undefined and null give none; other values are refused.
bool sevalue_to_native(const se::Value &v, std::shared_ptr<const DownloadTask> *out, se::Object *ctx);

// Native callbacks that call fn with `this` bound to self (not kept alive by them: the
// downloader, which holds them, lives only as long as self).
using DataTaskSuccess = decltype(Downloader::onDataTaskSuccess);
using FileTaskSuccess = decltype(Downloader::onFileTaskSuccess);
using TaskProgress = decltype(Downloader::onTaskProgress);
using TaskError = decltype(Downloader::onTaskError);
DataTaskSuccess dataTaskSuccessCallback(const ScriptCallback &fn, se::Object *self);
FileTaskSuccess fileTaskSuccessCallback(const ScriptCallback &fn, se::Object *self);
TaskProgress taskProgressCallback(const ScriptCallback &fn, se::Object *self);
TaskError taskErrorCallback(const ScriptCallback &fn, se::Object *self);

// Reading a callback property: a native callback has no script form.
bool retNativeCallback(se::Value &to, const void *callback);

// Header fields: read as a new plain object; written by merging the object's own keys.
bool retHeader(se::Value &to, const std::unordered_map<std::string, std::string> &header);
bool argHeader(const se::Value &v, std::unordered_map<std::string, std::string> *header);

} // namespace ox::network
