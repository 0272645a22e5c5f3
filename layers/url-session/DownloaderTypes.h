#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox::network {

// The backend's part of one request.
class IDownloadTask {
public:
  virtual ~IDownloadTask() = default;
};

// One request: a data task (empty storagePath, body in memory) or a file task. Shared: a
// callback that is handed the task can name the very task its creator holds.
class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
public:
  DownloadTask() = default;
  virtual ~DownloadTask() = default;

  std::string identifier;
  std::string requestURL;
  std::string storagePath;
  std::unordered_map<std::string, std::string> header; // file tasks only
  // File tasks: the most bytes the body may have; a longer one (or one announced longer) ends
  // the task with a failure naming the limit and removes what was written. 0: the downloader's
  // ceiling (DownloaderHints::maxFileTaskBytes).
  uint64_t maxBytes{0};
  std::unique_ptr<IDownloadTask> _platformTask;
};

// A body that never ends would fill the disk: file tasks end at this many bytes unless their
// creator or the hints name another ceiling (the bound of the hot-update archives too).
inline constexpr uint64_t DEFAULT_MAX_FILE_TASK_BYTES = uint64_t{1} << 30;

struct DownloaderHints {
  uint32_t countOfMaxProcessingTasks{6};
  uint32_t timeoutInSeconds{45};
  std::string tempFileNameSuffix{".tmp"};
  // The ceiling of file tasks created without one of their own; 0 stands for the default.
  uint64_t maxFileTaskBytes{DEFAULT_MAX_FILE_TASK_BYTES};
};

enum DownloadError : int32_t {
  ERROR_NONE = 0,
  ERROR_BAD_ARGUMENTS = -1,
  ERROR_FILE_FAILED = -2,
  ERROR_PLATFORM = -3,
  ERROR_CANCELLED = -4,
};

// The backend behind a Downloader. It calls the two reports on the engine
// thread.
class IDownloaderImpl {
public:
  using TransferFn = std::function<uint32_t(void *buffer, uint32_t length)>;
  using ProgressReport = std::function<void(
      const DownloadTask &, uint32_t bytesReceived, uint32_t totalBytesReceived,
      uint32_t totalBytesExpected, TransferFn &transfer)>;
  using FinishReport = std::function<void(
      const DownloadTask &, int32_t errorCode, int32_t errorCodeInternal,
      const std::string &errorStr, const std::vector<uint8_t> &data)>;

  virtual ~IDownloaderImpl() = default;
  // The request is started or queued by the time this returns.
  virtual IDownloadTask *
  createCoTask(std::shared_ptr<const DownloadTask> &task) = 0;
  virtual void abort(const std::unique_ptr<IDownloadTask> &platformTask) = 0;

  ProgressReport reportProgress;
  FinishReport reportFinish;
};

} // namespace ox::network
