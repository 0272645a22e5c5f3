#include "bindings/auto/jsb_orvix_manual_auto.h"

#include <memory>
#include <string>
#include <vector>

#include "base/Data.h"
#include "base/UTF8.h"
#include "base/threading/ThreadPool.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/manual/internal/ScriptCodecs.h"
#include "bindings/manual/jsb_global.h"
#include "base/FileUtils.h"

namespace ox::file_utils_manual {

using ox::jsb_internal::textArg;

enum class ReadKind { TEXT, JSON, DATA };

// What a worker produced; written by the worker before it posts, read by the completion.
struct ReadResult {
    bool ok{false};
    std::string text;
    std::u16string json;
    ox::Data data;
};

void callBack(const se::Value &callback, se::ValueList &&args) {
    if (callback.isObject() && callback.toObject()->isFunction()) callback.toObject()->call(args, nullptr);
}

// Reads path and callback; an empty path answers at once. false: argument error.
bool js_readFile_getParameters(se::State &s, const char *funcName, std::string *fullPath, se::Value *callback,
                               bool *answered) {
    const auto &args = s.argList();
    if (args.size() != 2) {
        JSB_REPORT_ARGC(args.size(), 2);
        return false;
    }
    std::string path;
    JSB_CHECK(textArg(args[0], &path), funcName, "Error processing arguments");
    *answered = path.empty();
    if (*answered) {
        callBack(args[1], {se::Value("Path is empty"), se::Value::Null});
        return true;
    }
    *callback = args[1];
    *fullPath = ox::FileUtils::getInstance()->fullPathForFilename(path);
    return true;
}

void completeRead(ReadKind kind, const ReadResult &result, uint64_t callbackId) {
    se::Value callback;
    if (!ox::jsb_internal::takeCallback(callbackId, &callback)) return;
    se::AutoHandleScope scope;
    se::ValueList args{se::Value::Null, se::Value::Null};
    if (!result.ok) {
        args[0].setString("readFile failed!");
    } else if (kind == ReadKind::TEXT) {
        args[1].setString(result.text);
    } else if (kind == ReadKind::JSON) {
        std::u16string json = result.json;
        se::HandleObject parsed(se::Object::createJSONObject(std::move(json)));
        if (parsed.isEmpty()) {
            args[0].setString("Parse json failed!");
        } else {
            args[1].setObject(parsed);
        }
    } else {
        se::HandleObject buffer(se::Object::createArrayBufferObject(result.data.getBytes(), result.data.getSize()));
        args[1].setObject(buffer);
    }
    callBack(callback, std::move(args));
}

void readOnWorker(ReadKind kind, const std::string &fullPath, ReadResult &result) {
    ox::FileUtils *fs = ox::FileUtils::getInstance();
    if (!fs) return;
    if (kind == ReadKind::DATA) {
        ox::ResizableBufferAdapter<ox::Data> buffer(&result.data);
        result.ok = fs->getContents(fullPath, &buffer) == ox::FileUtils::Status::OK;
        return;
    }
    ox::ResizableBufferAdapter<std::string> buffer(&result.text);
    result.ok = fs->getContents(fullPath, &buffer) == ox::FileUtils::Status::OK;
    if (result.ok && kind == ReadKind::JSON) {
        if (!ox::StringUtils::UTF8ToUTF16(result.text, result.json)) {
            OX_LOGE("UTF8ToUTF16 failed, file: %s", fullPath.c_str());
            result.ok = false;
        }
        result.text.clear();
    }
}

bool queueRead(se::State &s, const char *funcName, ReadKind kind) {
    std::string fullPath;
    se::Value callback;
    bool answered = false;
    if (!js_readFile_getParameters(s, funcName, &fullPath, &callback, &answered)) return false;
    if (answered) return true;
    if (!gIOThreadPool) {
        SE_REPORT_ERROR("no worker pool for %s", funcName);
        return false;
    }
    const uint64_t callbackId = ox::jsb_internal::keepCallback(callback);
    const uint32_t vmId = ox::jsb_internal::currentVMId();
    gIOThreadPool->pushTask([kind, fullPath, callbackId, vmId](int /*threadId*/) {
        auto result = std::make_shared<ReadResult>();
        readOnWorker(kind, fullPath, *result);
        ox::jsb_internal::postToEngineThread(vmId, [kind, result, callbackId] { completeRead(kind, *result, callbackId); });
    });
    return true;
}

bool js_readTextFile(se::State &s) { return queueRead(s, "js_readTextFile", ReadKind::TEXT); } // NOLINT
bool js_readJsonFile(se::State &s) { return queueRead(s, "js_readJsonFile", ReadKind::JSON); } // NOLINT
bool js_readDataFile(se::State &s) { return queueRead(s, "js_readDataFile", ReadKind::DATA); } // NOLINT

bool js_engine_FileUtils_listFilesRecursively(se::State &s) { // NOLINT(readability-identifier-naming)
    constexpr const char *NAME = "js_engine_FileUtils_listFilesRecursively";
    auto *fs = static_cast<ox::FileUtils *>(s.nativeThis());
    JSB_CHECK(fs, NAME, "Invalid Native Object");
    const auto &args = s.argList();
    if (args.size() != 2) {
        JSB_REPORT_ARGC(args.size(), 2);
        return false;
    }
    std::string folder;
    JSB_CHECK(textArg(args[0], &folder), NAME, "Error processing arguments");
    std::vector<std::string> files;
    fs->listFilesRecursively(folder, &files);
    se::Object *array = args[1].isObject() ? args[1].toObject() : nullptr;
    JSB_CHECK(array && array->isArray(), NAME, "2nd argument should be an Array");
    for (uint32_t i = 0; i < files.size(); ++i) array->setArrayElement(i, se::Value(files[i]));
    array->setProperty("length", se::Value(static_cast<uint32_t>(files.size())));
    return true;
}

} // namespace ox::file_utils_manual
