#include "network/Downloader.h"

#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "layers/url-session/DownloaderCurl.h"
#include "base/FileUtils.h"

namespace ox::network {

namespace {

// Reports reach the engine thread through the current application's scheduler;
// with no application (shutting down) they are dropped.
void postToEngine(std::function<void()> function) {
    auto scheduler = engineScheduler();
    if (scheduler) scheduler->performFunctionInOrvixThread(function);
}

// A NUL would end the URL or the path where the platform reads them: the request would go to
// another address, the file to another place.
bool holdsNul(const std::string &text) { return text.find('\0') != std::string::npos; }

std::string writablePath() {
    FileUtils *files = FileUtils::getInstance();
    std::string path = files ? files->getWritablePath() : std::string();
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

} // namespace

Downloader::Downloader() : Downloader(DownloaderHints{}) {}

Downloader::Downloader(const DownloaderHints &hints)
    : _backend(std::make_unique<DownloaderCurl>(hints, writablePath(), &postToEngine)) {
    _backend->reportProgress = [this](const DownloadTask &task, uint32_t bytesReceived, uint32_t totalBytesReceived,
                                      uint32_t totalBytesExpected, IDownloaderImpl::TransferFn &) {
        // Copies: a callback may destroy this downloader, and with it the
        // callback it runs.
        if (auto callback = onTaskProgress) callback(task, bytesReceived, totalBytesReceived, totalBytesExpected);
    };
    _backend->reportFinish = [this](const DownloadTask &task, int32_t errorCode, int32_t errorCodeInternal,
                                    const std::string &errorStr, const std::vector<uint8_t> &data) {
        const std::weak_ptr<int> alive = _alive;
        if (errorCode != ERROR_NONE) {
            if (auto callback = onTaskError) callback(task, errorCode, errorCodeInternal, errorStr);
        } else if (!task.storagePath.empty()) {
            if (auto callback = onFileTaskSuccess) callback(task);
        } else if (auto callback = onDataTaskSuccess) {
            callback(task, data);
        }
        if (alive.expired()) return;
        if (auto ended = onTaskEnded) ended(task);
    };
}

Downloader::~Downloader() { _backend.reset(); }

std::shared_ptr<const DownloadTask> Downloader::createDataTask(const std::string &srcUrl,
                                                               const std::string &identifier) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->identifier = identifier;
    if (srcUrl.empty()) {
        if (onTaskError) onTaskError(*task, ERROR_BAD_ARGUMENTS, 0, "URL or is empty.");
        return nullptr;
    }
    if (holdsNul(srcUrl)) return refuseNul(*task);
    std::shared_ptr<const DownloadTask> shared = task;
    task->_platformTask.reset(_backend->createCoTask(shared));
    return shared;
}

std::shared_ptr<const DownloadTask>
Downloader::createDownloadTask(const std::string &srcUrl, const std::string &storagePath,
                               const std::unordered_map<std::string, std::string> &header,
                               const std::string &identifier) {
    return startFileTask(srcUrl, storagePath, header, identifier, 0);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadTask(const std::string &srcUrl,
                                                                   const std::string &storagePath,
                                                                   const std::string &identifier, uint64_t maxBytes) {
    return startFileTask(srcUrl, storagePath, {}, identifier, maxBytes);
}

std::shared_ptr<const DownloadTask>
Downloader::startFileTask(const std::string &srcUrl, const std::string &storagePath,
                          const std::unordered_map<std::string, std::string> &header, const std::string &identifier,
                          uint64_t maxBytes) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    task->header = header;
    task->maxBytes = maxBytes;
    if (srcUrl.empty() || storagePath.empty()) {
        if (onTaskError) onTaskError(*task, ERROR_BAD_ARGUMENTS, 0, "URL or storage path is empty.");
        return nullptr;
    }
    if (holdsNul(srcUrl) || holdsNul(storagePath)) return refuseNul(*task);
    std::shared_ptr<const DownloadTask> shared = task;
    task->_platformTask.reset(_backend->createCoTask(shared));
    return shared;
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadTask(const std::string &srcUrl,
                                                                   const std::string &storagePath,
                                                                   const std::string &identifier) {
    return createDownloadTask(srcUrl, storagePath, {}, identifier);
}

std::shared_ptr<const DownloadTask> Downloader::refuseNul(const DownloadTask &task) {
    static constexpr const char *reason = "URL or storage path holds a NUL character.";
    OX_LOGW("Downloader: refused a task (identifier '%s'): %s", task.identifier.c_str(), reason);
    if (onTaskError) onTaskError(task, ERROR_BAD_ARGUMENTS, 0, reason);
    return nullptr;
}

void Downloader::abort(const std::shared_ptr<const DownloadTask> &task) {
    if (task && task->_platformTask) _backend->abort(task->_platformTask);
}

} // namespace ox::network
