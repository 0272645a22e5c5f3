#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ox::network::internal {

// What the worker needs of one request; paths are already resolved.
struct TransferOrder {
    uint64_t id{0};
    std::string url;
    bool isFile{false};
    std::string destination;   // file tasks
    std::string partialPath;   // file tasks: the body grows here, then is renamed
                               // onto destination
    bool keepResumeData{true}; // false: the partial file is dropped on failure
    // File tasks: a second copy of the partial download, kept per URL in the writable folder when
    // the transfer fails, and continued from when no partial file lies beside the destination;
    // empty: none.
    std::string urlPartialPath;
    std::vector<std::pair<std::string, std::string>> headers;
    uint32_t timeoutSeconds{0}; // idle time-out; 0: the worker's default
    uint64_t maxBody{0};        // file tasks: the body's ceiling, past which they fail; 0: none
};

// A request without a time-out of its own gets the platform's, as a URL request made without one
// does: a stalled server must not hold a start slot for ever.
inline constexpr uint32_t DEFAULT_TIMEOUT_SECONDS = 60;

struct TransferEvent {
    enum class Kind { Progress, Finish } kind{Kind::Finish};
    uint64_t id{0};
    uint32_t bytesReceived{0};
    uint32_t totalBytesReceived{0};
    uint32_t totalBytesExpected{0};
    int32_t errorCode{0};
    int32_t errorCodeInternal{0};
    std::string errorStr;
    std::vector<uint8_t> data;
};

struct Transfer;

// One libcurl multi on a thread of its own. Events go to the sink on that
// thread; the sink hands them on. Destroying the worker stops every transfer
// (file tasks keep their resume data) and sends nothing more.
class DownloadWorker {
public:
    using Sink = std::function<void(std::shared_ptr<TransferEvent>)>;

    explicit DownloadWorker(Sink sink, uint32_t defaultTimeoutSeconds = DEFAULT_TIMEOUT_SECONDS);
    ~DownloadWorker();
    DownloadWorker(const DownloadWorker &) = delete;
    DownloadWorker &operator=(const DownloadWorker &) = delete;

    void start(TransferOrder order);
    void abort(uint64_t id);

private:
    struct Command {
        bool isAbort{false};
        TransferOrder order;
    };

    void run();
    void begin(TransferOrder order);
    void cancel(uint64_t id);
    void endOverdue();
    void complete(Transfer &transfer, CURLcode result);
    void drop(uint64_t id);

    Sink _sink;
    uint32_t _defaultTimeoutSeconds;
    CURLM *_multi{nullptr};
    std::mutex _mutex;
    std::vector<Command> _commands;
    bool _stop{false};
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> _transfers; // worker thread only
    std::thread _thread;
};

// The resume record kept beside a partial file.
std::string resumeRecordPath(const std::string &partialPath);

} // namespace ox::network::internal
