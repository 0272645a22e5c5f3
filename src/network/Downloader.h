#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "layers/url-session/DownloaderTypes.h"

namespace ox::network {

// Fetches URLs into memory (data tasks) or files (file tasks), several at once.
// Every call and every callback happens on the engine thread; an empty callback
// is skipped.
class Downloader {
public:
    Downloader();
    explicit Downloader(const DownloaderHints &hints);
    ~Downloader(); // stops every transfer; no callback fires afterwards
    Downloader(const Downloader &) = delete;
    Downloader &operator=(const Downloader &) = delete;

    // Null when refused (empty URL, or empty storage path for a file task, or either
    // holding a NUL); the refusal is reported through onTaskError before the call returns.
    std::shared_ptr<const DownloadTask> createDataTask(const std::string &srcUrl, const std::string &identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadTask(const std::string &srcUrl, const std::string &storagePath,
                                                           const std::unordered_map<std::string, std::string> &header,
                                                           const std::string &identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadTask(const std::string &srcUrl, const std::string &storagePath,
                                                           const std::string &identifier = "");
    // A file task whose body may have at most maxBytes (DownloadTask::maxBytes).
    std::shared_ptr<const DownloadTask> createDownloadTask(const std::string &srcUrl, const std::string &storagePath,
                                                           const std::string &identifier, uint64_t maxBytes);
    // A task without a platform part (never started) is ignored, as is one
    // already finished.
    void abort(const std::shared_ptr<const DownloadTask> &task);

    void setOnTaskProgress(const std::function<void(const DownloadTask &, uint32_t, uint32_t, uint32_t)> &callback) {
        onTaskProgress = callback;
    }

    std::function<void(const DownloadTask &task, const std::vector<uint8_t> &data)> onDataTaskSuccess;
    std::function<void(const DownloadTask &task)> onFileTaskSuccess;
    std::function<void(const DownloadTask &task, uint32_t bytesReceived, uint32_t totalBytesReceived,
                       uint32_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask &task, int32_t errorCode, int32_t errorCodeInternal,
                       const std::string &errorStr)>
        onTaskError;
    // Runs after the callbacks above at the end of every created task, whatever its outcome,
    // unless one of them destroyed this downloader. Script bindings use it to keep their
    // object alive exactly while its tasks run.
    std::function<void(const DownloadTask &task)> onTaskEnded;

private:
    std::shared_ptr<const DownloadTask> startFileTask(const std::string &srcUrl, const std::string &storagePath,
                                                      const std::unordered_map<std::string, std::string> &header,
                                                      const std::string &identifier, uint64_t maxBytes);
    std::shared_ptr<const DownloadTask> refuseNul(const DownloadTask &task);

    std::shared_ptr<int> _alive = std::make_shared<int>(); // expires with this downloader
    std::unique_ptr<IDownloaderImpl> _backend;
};

} // namespace ox::network
