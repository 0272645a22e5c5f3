#include "layers/url-session/DownloaderCurl.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "base/MurmurMix.h"
#include "layers/url-session/internal/DownloadWorker.h"

namespace ox::network {

namespace {

class DownloadTaskCurl : public IDownloadTask {
public:
    DownloadTaskCurl(const void *owner, uint64_t id) : owner(owner), id(id) {}
    const void *owner;
    uint64_t id;
};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string xmlEscaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Puts the file at temporary in place of the regular file at path in one step. ext4 writes out
// the data of a file renamed over another at once (its auto_da_alloc rule), some 2 ms a time, and
// the marker list is replaced at every file task's start and arrival; exchanging the two names and
// then unlinking the old file is as atomic and costs a fraction of that.
bool replaceAtomically(const std::string &temporary, const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        std::remove(temporary.c_str()); // the old content now
        return true;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The marker list: a property list naming the URL of the latest file task,
// replaced whole.
void writeMarkerList(const std::string &path, const std::string *url) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n";
    text += url ? "<dict>\n\t<key>" + xmlEscaped(*url) + "</key>\n\t<string>YES</string>\n</dict>\n" : "<dict/>\n";
    text += "</plist>\n";
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text).flush()) {
            out.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    if (!replaceAtomically(temporary, path)) std::remove(temporary.c_str());
}

} // namespace

std::string escapeDownloadUrl(const std::string &url) {
    static constexpr std::string_view escaped = "`#%^{}\"[]|\\<> ";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        const bool keptEscape = c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]);
        if (escaped.find(c) == std::string_view::npos || keptEscape) {
            out += c;
        } else {
            out += '%';
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 15];
        }
    }
    return out;
}

struct DownloaderCurl::State {
    struct Entry {
        std::shared_ptr<const DownloadTask> task;
        bool started{false};
        bool abortPending{false};
    };

    DownloaderHints hints;
    std::string writablePath;
    PostToEngine post;
    DownloaderCurl *outer{nullptr}; // cleared by the destructor: nothing is reported after
    std::unordered_map<uint64_t, Entry> tasks;
    std::deque<std::optional<uint64_t>> startQueue; // an empty entry stands for a task started at once
    uint64_t nextId{1};
    std::unique_ptr<internal::DownloadWorker> worker;

    std::string destinationOf(const std::string &storagePath) const {
        if (storagePath.rfind("file://", 0) == 0) return storagePath.substr(7);
        if (storagePath.rfind('/', 0) == 0) return storagePath;
        return writablePath + storagePath;
    }

    // The partial download kept per URL: the writable folder, the URL's hash in decimal, the
    // suffix. Two URLs of one hash share the file; its record tells whose it is.
    std::string urlPartialPathOf(const std::string &url) const {
        return writablePath + std::to_string(murmur3Chars(0, url)) + hints.tempFileNameSuffix;
    }

    void start(uint64_t id, Entry &entry) {
        entry.started = true;
        const DownloadTask &task = *entry.task;
        internal::TransferOrder order;
        order.id = id;
        order.timeoutSeconds = hints.timeoutInSeconds;
        order.isFile = !task.storagePath.empty();
        if (order.isFile) {
            order.url = escapeDownloadUrl(task.requestURL);
            order.destination = destinationOf(task.storagePath);
            order.keepResumeData = !hints.tempFileNameSuffix.empty();
            order.partialPath = order.destination + (order.keepResumeData ? hints.tempFileNameSuffix : ".part");
            if (order.keepResumeData && !writablePath.empty()) order.urlPartialPath = urlPartialPathOf(order.url);
            order.headers.assign(task.header.begin(), task.header.end());
            order.maxBody = task.maxBytes != 0          ? task.maxBytes
                            : hints.maxFileTaskBytes != 0 ? hints.maxFileTaskBytes
                                                          : DEFAULT_MAX_FILE_TASK_BYTES;
        } else {
            order.url = task.requestURL;
        }
        worker->start(std::move(order));
    }

    void enqueue(uint64_t id, Entry &entry) {
        if (startQueue.size() < hints.countOfMaxProcessingTasks) {
            startQueue.emplace_back(std::nullopt);
            start(id, entry);
        } else {
            startQueue.emplace_back(id);
        }
    }

    void advance() {
        while (!startQueue.empty()) {
            const std::optional<uint64_t> front = startQueue.front();
            startQueue.pop_front();
            if (!front) continue;
            auto it = tasks.find(*front);
            if (it != tasks.end()) start(*front, it->second);
            return;
        }
    }

    void deliver(const internal::TransferEvent &event) {
        auto it = tasks.find(event.id);
        if (it == tasks.end() || !outer) return;
        const std::shared_ptr<const DownloadTask> task = it->second.task; // the report may end the downloader
        if (event.kind == internal::TransferEvent::Kind::Progress) {
            if (auto report = outer->reportProgress) {
                IDownloaderImpl::TransferFn none;
                report(*task, event.bytesReceived, event.totalBytesReceived, event.totalBytesExpected, none);
            }
            return;
        }
        if (auto report = outer->reportFinish) {
            report(*task, event.errorCode, event.errorCodeInternal, event.errorStr, event.data);
        }
        if (!outer) return;
        if (event.errorCode == 0 && !task->storagePath.empty())
            writeMarkerList(writablePath + "resumeData.plist", nullptr);
        tasks.erase(event.id);
        advance();
    }
};

DownloaderCurl::DownloaderCurl(const DownloaderHints &hints, std::string writablePath, PostToEngine postToEngine)
    : _state(std::make_shared<State>()) {
    _state->hints = hints;
    _state->writablePath = std::move(writablePath);
    _state->post = std::move(postToEngine);
    _state->outer = this;
    std::weak_ptr<State> weak = _state;
    PostToEngine post = _state->post;
    _state->worker =
        std::make_unique<internal::DownloadWorker>([weak, post](std::shared_ptr<internal::TransferEvent> e) {
            post([weak, e] {
                if (auto state = weak.lock()) state->deliver(*e);
            });
        });
}

DownloaderCurl::~DownloaderCurl() {
    _state->outer = nullptr;
    _state->startQueue.clear();
    _state->worker.reset(); // stops and joins; file tasks keep their resume data
    _state->tasks.clear();
    _state.reset();
}

IDownloadTask *DownloaderCurl::createCoTask(std::shared_ptr<const DownloadTask> &task) {
    State &s = *_state;
    const uint64_t id = s.nextId++;
    if (!task->storagePath.empty()) writeMarkerList(s.writablePath + "resumeData.plist", &task->requestURL);
    auto &entry = s.tasks[id];
    entry.task = task;
    s.enqueue(id, entry);
    return new DownloadTaskCurl(_state.get(), id);
}

void DownloaderCurl::abort(const std::unique_ptr<IDownloadTask> &platformTask) {
    auto *own = dynamic_cast<const DownloadTaskCurl *>(platformTask.get());
    if (!own || own->owner != _state.get()) return;
    auto it = _state->tasks.find(own->id);
    if (it == _state->tasks.end() || it->second.abortPending) return;
    it->second.abortPending = true;
    if (it->second.started) {
        _state->worker->abort(own->id);
        return;
    }
    // A waiting task never reached the worker: it leaves the queue and finishes
    // as aborted.
    for (auto q = _state->startQueue.begin(); q != _state->startQueue.end(); ++q) {
        if (*q == own->id) {
            _state->startQueue.erase(q);
            break;
        }
    }
    auto event = std::make_shared<internal::TransferEvent>();
    event->id = own->id;
    event->errorCode = -3;
    event->errorCodeInternal = -4;
    event->errorStr = "downloadFile:abort";
    std::weak_ptr<State> weak = _state;
    _state->post([weak, event] {
        if (auto state = weak.lock()) state->deliver(*event);
    });
}

} // namespace ox::network
