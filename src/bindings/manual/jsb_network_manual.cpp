// File tasks of the script Downloader, and its success and error setters.
#include "bindings/auto/jsb_network_manual_auto.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "bindings/auto/jsb_network_auto.h"
#include "bindings/auto/jsb_network_conversions.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "network/Downloader.h"

namespace ox::network_manual {

using ox::jsb_internal::textArg;
using ox::jsb_internal::writablePlace;
using ox::network::Downloader;
using ox::network::DownloadTask;
using ox::network::ScriptCallback;

// The native downloader of a script Downloader; null for any other receiver.
Downloader *downloaderOf(se::State &s) {
    se::Object *self = s.receiver();
    const se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(Downloader))) return nullptr;
    return static_cast<Downloader *>(holder->getRawPointer());
}

// The script object stays rooted once per created task until that task has ended, whatever
// callbacks script set (refused tasks never start, so they are not counted). The downloader
// dies with the object, so the hook never outlives it.
void rootWhileRunning(Downloader &downloader, se::Object *self) {
    if (!downloader.onTaskEnded) {
        downloader.onTaskEnded = [self](const DownloadTask &) { self->unroot(); };
    }
    self->root();
}

// The task argument forms by count: (url, path), (url, path, header fields or identifier),
// (url, path, header fields, identifier). True when every converted argument converted; with
// three arguments the task is still made from what did (the downloader refuses an empty text).
struct TaskArgs {
    std::string url, storagePath, identifier;
    std::unordered_map<std::string, std::string> header;
};
bool readTaskArgs(const se::ValueList &args, TaskArgs *out) {
    bool ok = textArg(args[0], &out->url);
    ok = textArg(args[1], &out->storagePath) && ok;
    if (args.size() == 3) {
        if (args[2].isObject()) {
            ox::network::argHeader(args[2], &out->header); // anything but plain fields gives none
        } else if (args[2].isString()) {
            out->identifier = args[2].toString();
        }
    } else if (args.size() == 4) {
        if (!args[2].isNullOrUndefined()) ok = ox::network::argHeader(args[2], &out->header) && ok;
        ok = textArg(args[3], &out->identifier) && ok;
    }
    return ok;
}

// Script writes files only inside the writable folder, and names no parent element on the way even
// when it would lead back in. Native callers (the hot-update manager) keep absolute paths.
bool scriptMayWrite(const std::string &storagePath) {
    const std::string path = storagePath.rfind("file://", 0) == 0 ? storagePath.substr(7) : storagePath;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    std::string resolved;
    return writablePlace(path, &resolved);
}

bool js_network_Downloader_createDownloadTask(se::State &s) { // NOLINT(readability-identifier-naming)
    Downloader *downloader = downloaderOf(s);
    JSB_CHECK(downloader, "js_network_Downloader_createDownloadTask",
              "js_network_Downloader_createDownloadTask : Invalid Native Object");
    const auto &args = s.argList();
    if (args.size() < 2 || args.size() > 4) {
        JSB_REPORT_ARGC(args.size(), 3);
        return false;
    }
    TaskArgs task;
    const bool ok = readTaskArgs(args, &task);
    JSB_CHECK(ok || args.size() == 3, "js_network_Downloader_createDownloadTask",
              "js_network_Downloader_createDownloadTask : Error processing arguments");
    if (!task.storagePath.empty() && !scriptMayWrite(task.storagePath)) {
        SE_REPORT_ERROR("Downloader: storage path (%s) is outside the writable folder", task.storagePath.c_str());
        if (auto callback = downloader->onTaskError) {
            DownloadTask refused;
            refused.requestURL = task.url;
            refused.storagePath = task.storagePath;
            refused.identifier = task.identifier;
            callback(refused, ox::network::ERROR_BAD_ARGUMENTS, 0, "Storage path is outside the writable folder.");
        }
        s.result().setNull();
        return true;
    }
    const std::shared_ptr<const DownloadTask> made =
        downloader->createDownloadTask(task.url, task.storagePath, task.header, task.identifier);
    JSB_CHECK(ok, "js_network_Downloader_createDownloadTask",
              "js_network_Downloader_createDownloadTask : Error processing arguments");
    if (!made) {
        s.result().setNull();
        return true;
    }
    rootWhileRunning(*downloader, s.receiver());
    se::Object *obj = se::Object::createObjectWithClass(__jsb_ox_network_DownloadTask_class);
    if (!obj) return false;
    s.result().setObject(obj, true);
    obj->setPrivateObject(new se::SharedPtrPrivateObject<DownloadTask>(std::const_pointer_cast<DownloadTask>(made)));
    return true;
}

// The success and error setters: a function installs a callback calling it with the
// Downloader as this; any other value removes the callback.
template <typename Callback>
bool setCallback(se::State &s, const char *bound, Callback Downloader::*member,
                 Callback (*wrap)(const ScriptCallback &, se::Object *)) {
    Downloader *downloader = downloaderOf(s);
    JSB_CHECK(downloader, bound, "Invalid Native Object");
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    ScriptCallback fn;
    if (args[0].isObject() && args[0].toObject()->isFunction()) fn.fn = args[0];
    downloader->*member = wrap(fn, s.receiver());
    return true;
}

bool js_network_Downloader_setOnFileTaskSuccess(se::State &s) { // NOLINT(readability-identifier-naming)
    return setCallback(s, "js_network_Downloader_setOnFileTaskSuccess", &Downloader::onFileTaskSuccess,
                       &ox::network::fileTaskSuccessCallback);
}
bool js_network_Downloader_setOnSuccess(se::State &s) { // NOLINT(readability-identifier-naming)
    return setCallback(s, "js_network_Downloader_setOnSuccess", &Downloader::onFileTaskSuccess,
                       &ox::network::fileTaskSuccessCallback);
}
bool js_network_Downloader_setOnTaskError(se::State &s) { // NOLINT(readability-identifier-naming)
    return setCallback(s, "js_network_Downloader_setOnTaskError", &Downloader::onTaskError,
                       &ox::network::taskErrorCallback);
}
bool js_network_Downloader_setOnError(se::State &s) { // NOLINT(readability-identifier-naming)
    return setCallback(s, "js_network_Downloader_setOnError", &Downloader::onTaskError,
                       &ox::network::taskErrorCallback);
}

} // namespace ox::network_manual
