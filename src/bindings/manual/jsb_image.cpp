#include "bindings/auto/jsb_global_manual_auto.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Base64.h"
#include "base/Ptr.h"
#include "base/threading/ThreadPool.h"
#include "bindings/auto/JSBNativeDataHolder.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/manual/internal/ScriptCodecs.h"
#include "bindings/manual/jsb_global.h"
#include "network/Downloader.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "platform/io/Image.h"
#include "gfx/base/GFXDef.h"

namespace {

using ox::gfx::Format;
using ox::jsb_internal::textArg;

// What a decode produced; written by the worker, read by the completion.
struct DecodedImage {
    bool ok{false};
    uint8_t *pixels{nullptr}; // malloc'ed; handed to a JSBNativeDataHolder
    size_t length{0};
    uint32_t width{0};
    uint32_t height{0};
    uint32_t format{0};
    std::vector<uint32_t> mipmapLevelDataSize;
    ~DecodedImage() { std::free(pixels); }
};

struct PendingLoad {
    std::string path; // as the script passed it
    uint64_t callbackId{0};
    uint32_t vmId{0};
};

// Remote loads share one downloader for the life of the process.
std::shared_ptr<ox::network::Downloader> gLocalDownloader;
std::unordered_map<std::string, PendingLoad> gImageDownloadHandlers;
uint64_t gNextImageTaskId = 1000000;

// Signed URLs carry their secret in the query: logs show the URL without it.
std::string loggable(const std::string &url) { return url.substr(0, url.find_first_of("?#")); }

void dropCallback(uint64_t callbackId) {
    se::Value unused;
    ox::jsb_internal::takeCallback(callbackId, &unused);
}

void callBack(uint64_t callbackId, se::ValueList &&args) {
    se::Value callback;
    if (!ox::jsb_internal::takeCallback(callbackId, &callback)) return;
    if (callback.isObject() && callback.toObject()->isFunction()) callback.toObject()->call(args, nullptr);
}


// Uncompressed pixels become RGBA8; false for a format without a rule.
bool toRGBA8(DecodedImage &image, Format format, const uint8_t *src, size_t srcLength) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    size_t srcBytes = 0;
    switch (format) {
    case Format::A8:
    case Format::L8:
    case Format::R8:
    case Format::R8I: srcBytes = 1; break;
    case Format::LA8: srcBytes = 2; break;
    case Format::RGB8: srcBytes = 3; break;
    default: return false;
    }
    if (count == 0 || srcLength / srcBytes < count) return false;
    auto *out = static_cast<uint8_t *>(std::malloc(count * 4));
    if (!out) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = src + i * srcBytes;
        uint8_t *q = out + i * 4;
        switch (format) {
        case Format::A8: q[0] = q[1] = q[2] = 0, q[3] = p[0]; break;
        case Format::LA8: q[0] = q[1] = q[2] = p[0], q[3] = p[1]; break;
        case Format::RGB8: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255; break;
        default: q[0] = q[1] = q[2] = p[0], q[3] = 255; break;
        }
    }
    image.pixels = out;
    image.length = count * 4;
    return true;
}

void decodeOnWorker(const std::string &filePath, const std::vector<uint8_t> &bytes, DecodedImage &result) {
    ox::IntrusivePtr<ox::Image> image(new ox::Image());
    const bool ok = filePath.empty() ? image->initWithImageData(bytes.data(), static_cast<uint32_t>(bytes.size()))
                                     : image->initWithImageFile(filePath);
    if (!ok || image->getWidth() <= 0 || image->getHeight() <= 0) return;
    result.width = static_cast<uint32_t>(image->getWidth());
    result.height = static_cast<uint32_t>(image->getHeight());
    result.mipmapLevelDataSize = image->getMipmapLevelDataSize();
    const Format format = image->getRenderFormat();
    if (image->isCompressed() || format == Format::RGBA8) {
        result.pixels = static_cast<uint8_t *>(std::malloc(image->getDataLen()));
        if (!result.pixels) return;
        std::memcpy(result.pixels, image->getData(), image->getDataLen());
        result.length = image->getDataLen();
        result.format = static_cast<uint32_t>(format);
        result.ok = true;
        return;
    }
    result.format = static_cast<uint32_t>(Format::RGBA8);
    if (toRGBA8(result, format, image->getData(), image->getDataLen())) {
        result.ok = true;
    } else {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "unknown image format");
    }
}

void completeLoad(const PendingLoad &load, DecodedImage &decoded) {
    se::AutoHandleScope scope;
    if (!decoded.ok) {
        SE_REPORT_ERROR("initWithImageFile: %s failed!", loggable(load.path).c_str());
        callBack(load.callbackId, {});
        return;
    }
    auto holder = std::make_shared<ox::JSBNativeDataHolder>(decoded.pixels, decoded.length);
    decoded.pixels = nullptr; // the holder owns them now
    // The holder's script object lives until it is collected, like one made by its constructor.
    se::Object *dataObject = se::Object::createObjectWithClass(__jsb_ox_JSBNativeDataHolder_class);
    if (!dataObject) {
        callBack(load.callbackId, {});
        return;
    }
    se::Value data;
    data.setObject(dataObject, true);
    dataObject->setPrivateObject(new se::SharedPtrPrivateObject<ox::JSBNativeDataHolder>(holder));
    se::HandleObject info(se::Object::createPlainObject());
    info->setProperty("data", data);
    info->setProperty("width", se::Value(decoded.width));
    info->setProperty("height", se::Value(decoded.height));
    info->setProperty("format", se::Value(decoded.format));
    se::HandleObject sizes(se::Object::createArrayObject(decoded.mipmapLevelDataSize.size()));
    for (uint32_t i = 0; i < decoded.mipmapLevelDataSize.size(); ++i) {
        sizes->setArrayElement(i, se::Value(decoded.mipmapLevelDataSize[i]));
    }
    info->setProperty("mipmapLevelDataSize", se::Value(sizes));
    callBack(load.callbackId, {se::Value(info)});
}

// Decodes a file (filePath) or bytes on the pool and answers on the engine thread.
void continueLoad(const PendingLoad &load, const std::string &filePath, std::vector<uint8_t> bytes) {
    if (!gIOThreadPool) {
        dropCallback(load.callbackId);
        return;
    }
    gIOThreadPool->pushTask([load, filePath, bytes = std::move(bytes)](int /*threadId*/) {
        auto decoded = std::make_shared<DecodedImage>();
        decodeOnWorker(filePath, bytes, *decoded);
        ox::jsb_internal::postToEngineThread(load.vmId, [load, decoded] { completeLoad(load, *decoded); });
    });
}

// A remote load ends here; a load of an earlier VM finds its callback gone.
void finishDownload(const ox::network::DownloadTask &task, const std::vector<uint8_t> *data,
                    const std::string &failure = {}) {
    auto it = gImageDownloadHandlers.find(task.identifier);
    if (it == gImageDownloadHandlers.end()) {
        SE_REPORT_ERROR("Getting image from (%s), callback not found!!", loggable(task.requestURL).c_str());
        return;
    }
    const PendingLoad load = it->second;
    gImageDownloadHandlers.erase(it);
    if (load.vmId != ox::jsb_internal::currentVMId()) return;
    if (!data || data->empty()) {
        SE_REPORT_ERROR("Getting image from (%s) failed!", loggable(task.requestURL).c_str());
        // The downloader does not log why; nothing else would say it.
        if (!failure.empty()) OX_LOGW("loadImage: %s", failure.c_str());
        se::AutoHandleScope scope;
        callBack(load.callbackId, {});
        return;
    }
    continueLoad(load, {}, *data);
}

ox::network::Downloader &localDownloader() {
    if (!gLocalDownloader) {
        gLocalDownloader = std::make_shared<ox::network::Downloader>();
        gLocalDownloader->onDataTaskSuccess = [](const ox::network::DownloadTask &task,
                                                 const std::vector<uint8_t> &data) { finishDownload(task, &data); };
        gLocalDownloader->onTaskError = [](const ox::network::DownloadTask &task, int32_t, int32_t,
                                           const std::string &text) { finishDownload(task, nullptr, text); };
    }
    return *gLocalDownloader;
}

} // namespace

// The functions the declarations name (global.toml), defined on their object by its definer.
namespace ox::global_manual {

bool js_loadImage(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 2) {
        JSB_REPORT_ARGC(args.size(), 2);
        return false;
    }
    std::string path;
    JSB_CHECK(textArg(args[0], &path), "js_loadImage", "Error processing arguments");
    if (path.empty()) {
        if (args[1].isObject() && args[1].toObject()->isFunction()) args[1].toObject()->call({}, nullptr);
        s.result().setBoolean(true);
        return true;
    }
    const bool remote = path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
    const size_t base64 = path.find("base64,");
    std::vector<uint8_t> bytes;
    std::string fullPath;
    if (!remote && path.rfind("data:", 0) == 0 && path.size() >= 7 && base64 != std::string::npos) {
        unsigned char *decoded = nullptr;
        const std::string payload = path.substr(base64 + 7);
        const uint32_t length = payload.size() > UINT32_MAX
                                    ? 0
                                    : ::base64Decode(reinterpret_cast<const unsigned char *>(payload.data()),
                                                     static_cast<uint32_t>(payload.size()), &decoded);
        if (decoded && length > 0) bytes.assign(decoded, decoded + length);
        std::free(decoded);
        if (bytes.empty()) {
            SE_REPORT_ERROR("Decode base64 image data failed!");
            return false;
        }
    } else if (!remote) {
        fullPath =
            ox::FileUtils::getInstance()->fullPathForFilename(path.rfind("file://", 0) == 0 ? path.substr(7) : path);
        if (fullPath.empty()) {
            SE_REPORT_ERROR("File (%s) doesn't exist!", path.c_str());
            return false;
        }
    }
    // Script learns that the load started (true) or was refused at once (undefined, with the
    // failed call reported): only a started load ever answers through its callback.
    s.result().setBoolean(true);
    const PendingLoad load{path, ox::jsb_internal::keepCallback(args[1]), ox::jsb_internal::currentVMId()};
    if (remote) {
        const std::string identifier = "jsb_loadimage_" + std::to_string(gNextImageTaskId++);
        gImageDownloadHandlers[identifier] = load;
        if (!localDownloader().createDataTask(path, identifier)) gImageDownloadHandlers.erase(identifier);
        return true;
    }
    continueLoad(load, fullPath, std::move(bytes));
    return true;
}

bool js_saveImageData(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() < 4 || args.size() > 5) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d or %d", static_cast<int>(args.size()), 4, 5);
        return false;
    }
    uint8_t *data = nullptr;
    size_t length = 0;
    std::string path;
    const bool typed = args[0].isObject() && args[0].toObject()->isTypedArray() &&
                       args[0].toObject()->getTypedArrayData(&data, &length);
    JSB_CHECK(typed && args[1].isNumber() && args[2].isNumber() && textArg(args[3], &path), "js_saveImageData",
              "js_saveImageData : Error processing arguments");
    const double w = args[1].toNumber();
    const double h = args[2].toNumber();
    const uint64_t callbackId = args.size() == 5 && args[4].isObject() ? ox::jsb_internal::keepCallback(args[4]) : 0;
    // The pixels are copied here: script may change or detach its buffer while the pool works.
    const bool sizeOk = w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX &&
                        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 <= length;
    auto pixels = std::make_shared<std::vector<uint8_t>>();
    if (sizeOk) pixels->assign(data, data + static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4);
    const int32_t width = sizeOk ? static_cast<int32_t>(w) : 0;
    const int32_t height = sizeOk ? static_cast<int32_t>(h) : 0;
    const uint32_t vmId = ox::jsb_internal::currentVMId();
    // The file goes where script names it, as the engine's other file writers do.
    auto work = [pixels, width, height, path, callbackId, vmId, sizeOk](int /*threadId*/) {
        bool saved = false;
        if (sizeOk) {
            ox::IntrusivePtr<ox::Image> image(new ox::Image());
            saved = image->initWithRawData(pixels->data(), static_cast<uint32_t>(pixels->size()), width, height, 32,
                                           false) &&
                    image->saveToFile(path, false);
        }
        ox::jsb_internal::postToEngineThread(vmId, [saved, callbackId] {
            se::AutoHandleScope scope;
            // A failed write was logged with its reason.
            if (callbackId) callBack(callbackId, {se::Value(saved)});
        });
    };
    if (!gIOThreadPool) {
        if (callbackId) dropCallback(callbackId);
        return false;
    }
    gIOThreadPool->pushTask(std::move(work));
    return true;
}

bool js_destroyImage(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    const se::PrivateObjectBase *holder = args[0].isObject() ? args[0].toObject()->getPrivateObject() : nullptr;
    JSB_CHECK(holder && holder->getTypeNameKey() == se::TypeNameKey(typeid(ox::JSBNativeDataHolder)), "js_destroyImage",
              "js_destroyImage : Error processing arguments");
    static_cast<ox::JSBNativeDataHolder *>(holder->getRawPointer())->destroy();
    return true;
}

} // namespace ox::global_manual
