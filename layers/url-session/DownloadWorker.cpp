#include "layers/url-session/internal/DownloadWorker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <strings.h>

#include "base/Log.h"
#include "layers/url-session/UrlSession.h"
#include "layers/url-session/internal/ContentLength.h"
#include "layers/url-session/internal/CurlShare.h"
#include "layers/url-session/internal/IdleWatch.h"
#include "layers/url-session/internal/TransferTexts.h"

namespace ox::network::internal {

struct Transfer {
    TransferOrder order;
    CURL *easy{nullptr};
    curl_slist *headerList{nullptr};
    char errorBuffer[CURL_ERROR_SIZE]{};
    DownloadWorker::Sink *sink{nullptr};
    // Response state, reset for every response of a redirect chain.
    std::string etag;
    std::string lastModified;
    int64_t contentRangeStart{-1};
    // Body.
    bool decided{false}; // the first body byte decided where the body goes
    bool discard{false}; // an error page of a file task
    std::vector<uint8_t> body;
    int fd{-1};
    uint64_t resumeOffset{0}; // bytes already in the partial file when resuming
    uint64_t written{0};
    int fileErrno{0};
    urlsession::internal::IdleWatch idle{};
    // Data tasks: the whole transfer's deadline and the body's ceiling, from the transfers'
    // defaults; file tasks go to disk and run as long as bytes keep coming, up to the ceiling
    // of their order when it has one (0: none).
    std::optional<std::chrono::steady_clock::time_point> deadline;
    double deadlineSeconds{0};
    uint64_t maxBody{0};
    bool bodyTooLarge{false};
    bool headerEnded{false};
    urlsession::internal::ContentLength contentLength;
    bool lengthUnusable{false};

    ~Transfer() {
        if (fd >= 0) ::close(fd);
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

std::string resumeRecordPath(const std::string &partialPath) { return partialPath + ".resume"; }

namespace {

// Signed URLs carry their secret in the query: logs show the URL without it.
std::string loggable(const std::string &url) { return url.substr(0, url.find_first_of("?#")); }

std::string trimmed(const char *begin, const char *end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    return {begin, end};
}

bool startsWithNoCase(const char *line, size_t length, const char *prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(line, prefix, n) == 0;
}

// A strong validator for If-Range: a strong ETag, else Last-Modified.
std::string validatorOf(const Transfer &t) {
    if (!t.etag.empty() && t.etag.rfind("W/", 0) != 0) return t.etag;
    return t.lastModified;
}

struct ResumeRecord {
    std::string url;
    std::string validator;
    uint64_t size{0};
};

bool readResumeRecord(const std::string &path, ResumeRecord &record) {
    std::ifstream in(path, std::ios::binary);
    std::string size;
    if (!in || !std::getline(in, record.url) || !std::getline(in, record.validator) || !std::getline(in, size)) {
        return false;
    }
    const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), record.size);
    return ec == std::errc() && end == size.data() + size.size();
}

// Written after the partial file it describes, through a temporary file and a
// rename.
void writeResumeRecord(const std::string &path, const ResumeRecord &record) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << record.url << '\n' << record.validator << '\n' << record.size << '\n';
        if (!out.flush()) {
            out.close();
            std::remove(temporary.c_str()); // a full disk leaves nothing behind
            return;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

// A partial file that continues a download of url: its record names the URL, a validator to
// send and the size the file still has.
bool resumableFor(const std::string &partialPath, const std::string &url, ResumeRecord &record) {
    struct stat st {};
    return readResumeRecord(resumeRecordPath(partialPath), record) && record.url == url && !record.validator.empty() &&
           record.size > 0 && ::stat(partialPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) == record.size;
}

// Puts a copy of the file at from in place of to, through a temporary file and a rename. A hard
// link costs nothing; where none can be made (another file system) the bytes are copied.
bool placeCopy(const std::string &from, const std::string &to, bool mayLink) {
    const std::string temporary = to + ".new";
    std::remove(temporary.c_str());
    std::error_code ec;
    if (!mayLink || ::link(from.c_str(), temporary.c_str()) != 0) {
        std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec || std::rename(temporary.c_str(), to.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }

size_t onHeader(char *data, size_t size, size_t count, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    if (startsWithNoCase(data, length, "HTTP/")) {
        t->etag.clear();
        t->lastModified.clear();
        t->contentRangeStart = -1;
        t->headerEnded = false;
        t->contentLength.reset();
    } else if (trimmed(data, data + length).empty()) {
        t->headerEnded = true;
    } else if (startsWithNoCase(data, length, "content-length:")) {
        if (!t->contentLength.note(trimmed(data + 15, data + length))) {
            t->lengthUnusable = true;
            return 0; // aborts the transfer with a write error
        }
    } else if (startsWithNoCase(data, length, "etag:")) {
        t->etag = trimmed(data + 5, data + length);
    } else if (startsWithNoCase(data, length, "last-modified:")) {
        t->lastModified = trimmed(data + 14, data + length);
    } else if (startsWithNoCase(data, length, "content-range:")) {
        const std::string value = trimmed(data + 14, data + length); // "bytes START-END/TOTAL"
        if (value.rfind("bytes ", 0) == 0) {
            int64_t start = -1;
            const auto [end, ec] = std::from_chars(value.data() + 6, value.data() + value.size(), start);
            if (ec == std::errc() && end < value.data() + value.size() && *end == '-') t->contentRangeStart = start;
        }
    }
    return length;
}

int64_t expectedLength(CURL *easy) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

long statusOf(CURL *easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// The first body byte of a file task: an error page is skipped; a 206 that
// continues the partial file is appended; anything else starts the partial file
// over.
bool openPartial(Transfer &t) {
    t.decided = true;
    const long status = statusOf(t.easy);
    if (status >= 400) {
        t.discard = true;
        return true;
    }
    const bool continues =
        t.resumeOffset > 0 && status == 206 && t.contentRangeStart == static_cast<int64_t>(t.resumeOffset);
    // A body that announces more than the ceiling ends before anything is written.
    const int64_t announced = expectedLength(t.easy);
    if (t.maxBody > 0 && announced >= 0 &&
        (continues ? t.resumeOffset : 0) + static_cast<uint64_t>(announced) > t.maxBody) {
        t.bodyTooLarge = true;
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (continues) {
        flags |= O_APPEND;
        OX_LOGD("Downloader resumes %s at offset %llu", loggable(t.order.url).c_str(),
                static_cast<unsigned long long>(t.resumeOffset));
    } else {
        flags |= O_TRUNC;
        t.resumeOffset = 0;
        std::remove(resumeRecordPath(t.order.partialPath).c_str());
    }
    t.fd = ::open(t.order.partialPath.c_str(), flags, 0644);
    if (t.fd < 0) {
        t.fileErrno = errno;
        return false;
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    auto event = std::make_shared<TransferEvent>();
    event->kind = TransferEvent::Kind::Progress;
    event->id = t->order.id;
    if (t->order.isFile) {
        if (!t->decided && !openPartial(*t)) return 0;
        if (t->discard) return length;
        if (t->maxBody > 0 && t->resumeOffset + t->written + length > t->maxBody) {
            t->bodyTooLarge = true;
            return 0;
        }
        if (!writeAll(t->fd, data, length)) {
            t->fileErrno = errno;
            return 0;
        }
        t->written += length;
        const int64_t expected = expectedLength(t->easy);
        event->bytesReceived = low32(length);
        event->totalBytesReceived = low32(t->resumeOffset + t->written);
        event->totalBytesExpected = expected < 0 ? 0 : low32(t->resumeOffset + static_cast<uint64_t>(expected));
    } else {
        if (t->body.size() + length > t->maxBody) {
            t->bodyTooLarge = true;
            return 0;
        }
        try {
            t->body.insert(t->body.end(), data, data + length);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        const int64_t expected = expectedLength(t->easy);
        event->bytesReceived = low32(t->body.size());
        event->totalBytesReceived = low32(t->body.size());
        event->totalBytesExpected = expected < 0 ? 0 : low32(static_cast<uint64_t>(expected));
    }
    (*t->sink)(std::move(event));
    return length;
}

// Keeps what a stopped file task received, with what it takes to continue it later. A failed
// transfer (not an abort) also leaves the copy kept per URL.
void keepPartial(Transfer &t, bool failed) {
    if (!t.order.isFile) return;
    if (t.fd >= 0) {
        ::close(t.fd);
        t.fd = -1;
    }
    if (!t.decided || t.discard) return; // the partial file was not touched
    if (!t.order.keepResumeData) {
        std::remove(t.order.partialPath.c_str());
        return;
    }
    const std::string validator = validatorOf(t);
    struct stat st {};
    if (::stat(t.order.partialPath.c_str(), &st) != 0) return;
    if (st.st_size <= 0) { // nothing to continue from
        std::remove(t.order.partialPath.c_str());
        return;
    }
    if (validator.empty()) return;
    const ResumeRecord record{t.order.url, validator, static_cast<uint64_t>(st.st_size)};
    writeResumeRecord(resumeRecordPath(t.order.partialPath), record);
    // The partial file beside the destination is appended to in place when it is continued,
    // which changes a hard link to it as well; the copy's record then no longer matches its
    // size, and the copy is not used.
    if (failed && !t.order.urlPartialPath.empty() && placeCopy(t.order.partialPath, t.order.urlPartialPath, true)) {
        writeResumeRecord(resumeRecordPath(t.order.urlPartialPath), record);
    }
}

// The copy kept per URL is no resume point once that URL's download is in place.
void dropUrlPartial(const Transfer &t) {
    ResumeRecord record;
    if (t.order.urlPartialPath.empty() || !readResumeRecord(resumeRecordPath(t.order.urlPartialPath), record) ||
        record.url != t.order.url) {
        return;
    }
    std::remove(t.order.urlPartialPath.c_str());
    std::remove(resumeRecordPath(t.order.urlPartialPath).c_str());
}

// A complete body that could not be placed is no resume point.
void dropPartial(Transfer &t) {
    std::remove(t.order.partialPath.c_str());
    std::remove(resumeRecordPath(t.order.partialPath).c_str());
}

std::shared_ptr<TransferEvent> finishEvent(uint64_t id, int32_t code, int32_t internal, std::string text) {
    auto event = std::make_shared<TransferEvent>();
    event->id = id;
    event->errorCode = code;
    event->errorCodeInternal = internal;
    event->errorStr = std::move(text);
    return event;
}

} // namespace

DownloadWorker::DownloadWorker(Sink sink, uint32_t defaultTimeoutSeconds)
    : _sink(std::move(sink)), _defaultTimeoutSeconds(defaultTimeoutSeconds) {
    urlsession::internal::ensureCurlInit();
    _multi = curl_multi_init();
    _thread = std::thread([this] { run(); });
}

DownloadWorker::~DownloadWorker() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    if (_multi) curl_multi_wakeup(_multi);
    if (_thread.joinable()) _thread.join();
    for (auto &[id, t] : _transfers) {
        curl_multi_remove_handle(_multi, t->easy);
        keepPartial(*t, false);
    }
    _transfers.clear();
    if (_multi) curl_multi_cleanup(_multi);
}

void DownloadWorker::start(TransferOrder order) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _commands.push_back({false, std::move(order)});
    }
    curl_multi_wakeup(_multi);
}

void DownloadWorker::abort(uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        Command command;
        command.isAbort = true;
        command.order.id = id;
        _commands.push_back(std::move(command));
    }
    curl_multi_wakeup(_multi);
}

void DownloadWorker::run() {
    if (!_multi) return;
    while (true) {
        std::vector<Command> commands;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stop) return;
            commands.swap(_commands);
        }
        for (auto &command : commands) {
            if (command.isAbort) {
                cancel(command.order.id);
            } else {
                begin(std::move(command.order));
            }
        }
        int running = 0;
        curl_multi_perform(_multi, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(_multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer *t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode result = message->data.result;
            if (t) complete(*t, result);
        }
        endOverdue();
        // Idle transfers are looked at often enough for their time-out to end near its value.
        curl_multi_poll(_multi, nullptr, 0, _transfers.empty() ? 1000 : 100, nullptr);
    }
}

void DownloadWorker::begin(TransferOrder order) {
    auto t = std::make_unique<Transfer>();
    t->order = std::move(order);
    t->sink = &_sink;
    t->easy = curl_easy_init();
    const uint64_t id = t->order.id;
    if (!t->easy) {
        _sink(finishEvent(id, -3, CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
        return;
    }
    CURL *easy = t->easy;
    curl_easy_setopt(easy, CURLOPT_URL, t->order.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    // An idle limit, as a request time-out: connecting, or no byte for this long.
    const uint32_t timeout = t->order.timeoutSeconds > 0 ? t->order.timeoutSeconds : _defaultTimeoutSeconds;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
    t->idle.limit = std::chrono::seconds(timeout);
    t->idle.install(easy);
    if (t->order.isFile) {
        t->maxBody = t->order.maxBody;
    } else {
        const urlsession::TransferLimits limits = urlsession::defaultLimits();
        t->deadlineSeconds = limits.deadlineSeconds;
        t->deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                             std::chrono::duration<double>(limits.deadlineSeconds));
        t->maxBody = limits.maxBodyBytes;
    }
    for (const auto &[name, value] : t->order.headers) {
        if (!urlsession::isHeaderName(name) || !urlsession::isHeaderValue(value)) {
            OX_LOGW("Downloader: header field '%s' of %s is not valid HTTP, left out", name.c_str(),
                    loggable(t->order.url).c_str());
            continue;
        }
        t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    }
    // A file task without header fields continues a partial file that the same URL left beside
    // its destination, else the copy kept for the URL, provided the server still has the same
    // version (If-Range) and the size matches. The candidates stay where they are.
    ResumeRecord record;
    const TransferOrder &kept = t->order;
    const bool mayResume = kept.isFile && kept.headers.empty() && kept.keepResumeData;
    if (mayResume && !resumableFor(kept.partialPath, kept.url, record) && !kept.urlPartialPath.empty() &&
        resumableFor(kept.urlPartialPath, kept.url, record) && placeCopy(kept.urlPartialPath, kept.partialPath, false)) {
        writeResumeRecord(resumeRecordPath(kept.partialPath), record);
    }
    if (mayResume && resumableFor(kept.partialPath, kept.url, record)) {
        t->resumeOffset = record.size;
        t->headerList = curl_slist_append(t->headerList, ("Range: bytes=" + std::to_string(record.size) + "-").c_str());
        t->headerList = curl_slist_append(t->headerList, ("If-Range: " + record.validator).c_str());
    }
    if (t->headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);
    if (curl_multi_add_handle(_multi, easy) != CURLM_OK) {
        _sink(finishEvent(id, -3, CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT)));
        return;
    }
    _transfers[id] = std::move(t);
}

// Data tasks past their deadline end here, however their peer trickles.
void DownloadWorker::endOverdue() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint64_t> overdue;
    for (const auto &[id, t] : _transfers) {
        if (t->deadline && now >= *t->deadline) overdue.push_back(id);
    }
    for (uint64_t id : overdue) {
        Transfer &t = *_transfers[id];
        curl_multi_remove_handle(_multi, t.easy);
        auto event = finishEvent(id, -3, CURLE_OPERATION_TIMEDOUT, urlsession::internal::deadlineText(t.deadlineSeconds));
        drop(id);
        _sink(std::move(event));
    }
}

void DownloadWorker::cancel(uint64_t id) {
    auto it = _transfers.find(id);
    if (it == _transfers.end()) return; // finished already
    curl_multi_remove_handle(_multi, it->second->easy);
    keepPartial(*it->second, false);
    _transfers.erase(it);
    _sink(finishEvent(id, -3, -4, "downloadFile:abort"));
}

void DownloadWorker::complete(Transfer &t, CURLcode result) {
    const uint64_t id = t.order.id;
    curl_multi_remove_handle(_multi, t.easy);
    std::shared_ptr<TransferEvent> event;
    if (t.fileErrno != 0) {
        // A file that could not be written (a full disk) is no resume point and only takes space.
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
            dropPartial(t);
        }
        event = finishEvent(id, -2, t.fileErrno, std::strerror(t.fileErrno));
    } else if (t.idle.expired) {
        keepPartial(t, true);
        event = finishEvent(id, -3, CURLE_OPERATION_TIMEDOUT, "The request timed out.");
    } else if (t.bodyTooLarge || t.lengthUnusable) {
        // What a file task received of a body past its ceiling, or of one of no known length, is
        // no resume point.
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
        }
        if (t.order.isFile) dropPartial(t);
        event = finishEvent(id, -3, result,
                            t.bodyTooLarge ? urlsession::internal::bodyTooLargeText(t.maxBody) : t.contentLength.refusal());
    } else if (result == CURLE_OUT_OF_MEMORY && !t.headerEnded) {
        keepPartial(t, true);
        event = finishEvent(id, -3, result, urlsession::internal::headerFieldTooLargeText());
    } else if (result != CURLE_OK) {
        keepPartial(t, true);
        event = finishEvent(id, -3, result, t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result));
    } else if (!t.order.isFile) {
        event = finishEvent(id, 0, 0, {});
        event->data = std::move(t.body);
    } else if (const long status = statusOf(t.easy); status >= 400) {
        keepPartial(t, true);
        event = finishEvent(id, -3, 0,
                            "Downloader: Failed to download " + t.order.url + " with status code (" +
                                std::to_string(status) + ")");
    } else {
        if (!t.decided && !openPartial(t)) { // an empty body
            event = finishEvent(id, -2, t.fileErrno, std::strerror(t.fileErrno));
        }
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
        }
        // Only a regular file is replaced; the rename keeps the old file whenever
        // placing fails.
        struct stat st {};
        if (event) {
        } else if (::lstat(t.order.destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            const int code = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
            dropPartial(t);
            event = finishEvent(id, -2, code, std::strerror(code));
        } else if (std::rename(t.order.partialPath.c_str(), t.order.destination.c_str()) != 0) {
            const int code = errno;
            dropPartial(t);
            event = finishEvent(id, -2, code, std::strerror(code));
        } else {
            std::remove(resumeRecordPath(t.order.partialPath).c_str());
            dropUrlPartial(t);
            event = finishEvent(id, 0, 0, {});
        }
    }
    drop(id);
    _sink(std::move(event));
}

void DownloadWorker::drop(uint64_t id) { _transfers.erase(id); }

} // namespace ox::network::internal
