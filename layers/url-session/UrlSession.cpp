#include "layers/url-session/UrlSession.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <strings.h>
#include <thread>
#include <unordered_map>

#include "layers/url-session/CookieStore.h"
#include "layers/url-session/internal/ContentLength.h"
#include "layers/url-session/internal/CurlShare.h"
#include "layers/url-session/internal/IdleWatch.h"
#include "layers/url-session/internal/TransferTexts.h"

namespace ox::urlsession {

namespace {

constexpr long MAX_REDIRECTS = 16;
constexpr double MAX_TIMEOUT_SECONDS = 24.0 * 3600.0;
// How often transfers are looked at for their deadlines when no socket has anything to say.
constexpr int POLL_MS = 50;
// Connections to one host and port at a time, as browsers keep them; more requests to it wait
// in the session for one of them, while requests to other peers go on.
constexpr long MAX_HOST_CONNECTIONS = 6;

std::mutex gHookMutex;
std::function<std::optional<std::string>(const std::string &)> gFailureHook;

std::mutex gLimitsMutex;
TransferLimits gLimits;

using Clock = std::chrono::steady_clock;

struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

std::string lowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool equalsIgnoreCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string trimmed(const char *begin, const char *end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    return {begin, end};
}

void fail(TransferResult &result, std::string text) {
    result.transportFailed = true;
    result.errorText = std::move(text);
    result.statusCode = -1;
    result.statusText.clear();
    result.headers.clear();
    result.body.clear();
}

// libcurl takes anchors as PEM; the pinned certificate comes as DER.
std::optional<std::string> pemFromDer(const std::vector<uint8_t> &der) {
    const unsigned char *p = der.data();
    X509 *cert = der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!cert) return std::nullopt;
    std::optional<std::string> pem;
    if (BIO *bio = BIO_new(BIO_s_mem())) {
        if (PEM_write_bio_X509(bio, cert) == 1) {
            char *bytes = nullptr;
            const long n = BIO_get_mem_data(bio, &bytes);
            if (n > 0) pem.emplace(bytes, static_cast<size_t>(n));
        }
        BIO_free(bio);
    }
    X509_free(cert);
    return pem;
}

// The request's fields as libcurl lines; later fields of a name replace earlier ones.
bool buildHeaderList(const HeaderFields &headers, curl_slist **list) {
    HeaderFields unique;
    for (const auto &[name, value] : headers) {
        if (!isHeaderName(name) || !isHeaderValue(value)) return false;
        bool replaced = false;
        for (auto &field : unique) {
            if (equalsIgnoreCase(field.first, name)) {
                field.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) unique.emplace_back(name, value);
    }
    bool expectGiven = false;
    for (const auto &[name, value] : unique) {
        expectGiven = expectGiven || equalsIgnoreCase(name, "Expect");
        // "Name:" tells libcurl to drop a field; "Name;" sends it empty.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist *next = curl_slist_append(*list, line.c_str());
        if (!next) return false;
        *list = next;
    }
    if (!expectGiven) { // no 100-continue round trip before a body
        curl_slist *next = curl_slist_append(*list, "Expect:");
        if (!next) return false;
        *list = next;
    }
    return true;
}

void setMethod(CURL *easy, const TransferRequest &request) {
    const std::string &m = request.method;
    const bool withBody = m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE";
    if (m == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (withBody) {
        if (m == "DELETE" && request.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
            return;
        }
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        if (m != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    // GET, and any unknown method, is libcurl's default.
}

// One transfer on the session's thread, from its start to its completion.
struct Active {
    std::shared_ptr<Transfer> handle;
    TransferRequest request; // the body is sent from here
    Completion completion;
    TransferResult result;
    CURL *easy{nullptr};
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    std::optional<std::string> pem;
    char errorText[CURL_ERROR_SIZE]{};
    internal::IdleWatch idle{};
    Clock::time_point deadline;
    double deadlineSeconds{0};
    uint64_t maxBody{0};
    // Fields merged by their lower-case name, so a response of many fields costs no scan of all
    // the earlier ones per field.
    std::unordered_map<std::string, size_t> fieldIndex;
    bool headerEnded{false};
    bool bodyTooLarge{false};
    std::vector<std::string> cookiesSet; // names of the Set-Cookie fields of every response, in order
    internal::ContentLength contentLength;
    bool lengthUnusable{false};

    ~Active() {
        if (easy) curl_easy_cleanup(easy);
    }
};

// Adds a field, joining it to an earlier one of the same name as HTTP allows.
void addField(Active &a, std::string name, std::string value) {
    auto [it, added] = a.fieldIndex.try_emplace(lowerAscii(name), a.result.headers.size());
    if (!added) {
        std::string &joined = a.result.headers[it->second].second;
        joined += ", ";
        joined += value;
        return;
    }
    a.result.headers.emplace_back(std::move(name), std::move(value));
}

size_t onHeaderLine(char *data, size_t size, size_t count, void *user) {
    auto *a = static_cast<Active *>(user);
    const size_t length = size * count;
    const char *end = data + length;
    try {
        if (length >= 5 && std::string_view(data, 5) == "HTTP/") {
            // A redirect or an interim response: only the last one counts.
            a->result.headers.clear();
            a->fieldIndex.clear();
            a->headerEnded = false;
            a->contentLength.reset();
        } else if (trimmed(data, end).empty()) {
            a->headerEnded = true;
        } else if (const void *colon = std::memchr(data, ':', length)) {
            const char *c = static_cast<const char *>(colon);
            std::string name = trimmed(data, c);
            std::string value = trimmed(c + 1, end);
            if (equalsIgnoreCase(name, "set-cookie")) a->cookiesSet.push_back(value.substr(0, value.find_first_of("=;")));
            if (equalsIgnoreCase(name, "content-length") && !a->contentLength.note(value)) {
                a->lengthUnusable = true;
                return 0; // aborts the transfer with a write error
            }
            addField(*a, std::move(name), std::move(value));
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
    auto *a = static_cast<Active *>(user);
    const size_t length = size * count;
    if (a->result.body.size() + length > a->maxBody) {
        a->bodyTooLarge = true;
        return 0; // aborts the transfer with a write error
    }
    try {
        a->result.body.append(data, length);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return length;
}

// Why a transfer that libcurl ended with code failed, in words a log can show.
std::string failureText(const Active &a, CURLcode code) {
    if (a.handle->isCancelled()) return "The request was cancelled.";
    if (a.idle.expired) return "The request timed out.";
    if (a.bodyTooLarge) return internal::bodyTooLargeText(a.maxBody);
    if (a.lengthUnusable) return a.contentLength.refusal();
    if (code == CURLE_OUT_OF_MEMORY && !a.headerEnded) return internal::headerFieldTooLargeText();
    return a.errorText[0] ? std::string(a.errorText) : std::string(curl_easy_strerror(code));
}

// The thread every transfer runs on, with one libcurl multi handle: its connection cache serves
// every later request. Made on first use and kept to the process's end (transfers in flight at
// exit are never completed, so nothing they hold is freed under a caller).
class Session {
public:
    static Session &instance() {
        static Session *session = new Session();
        return *session;
    }

    void submit(std::unique_ptr<Active> active) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _incoming.push_back(std::move(active));
        }
        wake();
    }
    void wake() {
        if (_multi) curl_multi_wakeup(_multi);
    }

private:
    Session() {
        internal::ensureCurlInit();
        internal::cookieShare();
        _multi = curl_multi_init();
        if (_multi) curl_multi_setopt(_multi, CURLMOPT_MAX_HOST_CONNECTIONS, MAX_HOST_CONNECTIONS);
        std::thread([this] { run(); }).detach();
    }

    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Active>> incoming;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                incoming.swap(_incoming);
            }
            for (auto &a : incoming) begin(std::move(a));
            int running = 0;
            if (_multi) curl_multi_perform(_multi, &running);
            int queued = 0;
            while (CURLMsg *message = _multi ? curl_multi_info_read(_multi, &queued) : nullptr) {
                if (message->msg != CURLMSG_DONE) continue;
                Active *a = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &a);
                if (a) complete(*a, message->data.result);
            }
            endOverdue();
            if (_multi) {
                curl_multi_poll(_multi, nullptr, 0, _active.empty() ? 1000 : POLL_MS, nullptr);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
            }
        }
    }

    void begin(std::unique_ptr<Active> a) {
        a->easy = _multi ? curl_easy_init() : nullptr;
        if (!a->easy) {
            fail(a->result, "The network library could not be started");
            finish(std::move(a));
            return;
        }
        configure(*a);
        if (a->handle->isCancelled() || curl_multi_add_handle(_multi, a->easy) != CURLM_OK) {
            fail(a->result, a->handle->isCancelled() ? "The request was cancelled." : curl_easy_strerror(CURLE_FAILED_INIT));
            finish(std::move(a));
            return;
        }
        _active.push_back(std::move(a));
    }

    void configure(Active &a) {
        CURL *easy = a.easy;
        const TransferRequest &request = a.request;
        double timeout = request.timeoutSeconds;
        if (!(timeout > 0.0)) timeout = 10.0;
        timeout = std::min(timeout, MAX_TIMEOUT_SECONDS);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &a);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a.errorText);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000.0));
        a.idle.limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
        a.idle.install(easy);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (a.pem) {
            curl_blob blob{a.pem->data(), a.pem->size(), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(easy, CURLOPT_SHARE, internal::cookieShare());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine on, over the share's store
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, a.headerList.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &a);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &a);
        setMethod(easy, request);
    }

    // Cancelled transfers and those past their deadline end here, whatever their sockets do.
    void endOverdue() {
        const auto now = Clock::now();
        for (size_t i = 0; i < _active.size();) {
            Active &a = *_active[i];
            if (a.handle->isCancelled()) {
                complete(a, CURLE_ABORTED_BY_CALLBACK);
            } else if (now >= a.deadline) {
                complete(a, CURLE_OPERATION_TIMEDOUT, internal::deadlineText(a.deadlineSeconds));
            } else {
                ++i;
            }
        }
    }

    void complete(Active &a, CURLcode code, std::string overdue = {}) {
        curl_multi_remove_handle(_multi, a.easy);
        // The cookie-file list is let go while the share is attached (the shared store stays):
        // a cleanup without the share would drop it unfreed.
        curl_easy_setopt(a.easy, CURLOPT_COOKIEFILE, nullptr);
        // Before anyone hears of the response, so that nobody sees the store past its bounds.
        if (!a.cookiesSet.empty()) CookieStore::trim(a.cookiesSet);
        if (!overdue.empty()) {
            fail(a.result, std::move(overdue));
        } else if (code != CURLE_OK || a.handle->isCancelled()) {
            fail(a.result, failureText(a, code));
        } else {
            long status = 0;
            curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
            a.result.statusCode = status;
            const char *phrase = reasonPhrase(status);
            a.result.statusText = phrase ? phrase : "";
        }
        auto it = std::find_if(_active.begin(), _active.end(), [&](const auto &p) { return p.get() == &a; });
        std::unique_ptr<Active> done = std::move(*it);
        _active.erase(it);
        finish(std::move(done));
    }

    static void finish(std::unique_ptr<Active> a) {
        Completion completion = std::move(a->completion);
        TransferResult result = std::move(a->result);
        a.reset(); // the easy handle goes before the caller hears
        if (completion) completion(std::move(result));
    }

    CURLM *_multi{nullptr};
    std::mutex _mutex;
    std::vector<std::unique_ptr<Active>> _incoming;
    std::vector<std::unique_ptr<Active>> _active; // the session's thread only
};

} // namespace

void Transfer::cancel() {
    if (_cancelled.exchange(true, std::memory_order_acq_rel)) return;
    Session::instance().wake();
}

bool isHeaderName(const std::string &name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        const bool token = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!token) return false;
    }
    return true;
}

bool isHeaderValue(const std::string &value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

void setFailureHook(std::function<std::optional<std::string>(const std::string &url)> hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gFailureHook = std::move(hook);
}

TransferLimits defaultLimits() {
    std::lock_guard<std::mutex> lock(gLimitsMutex);
    return gLimits;
}

void setDefaultLimits(const TransferLimits &limits) {
    std::lock_guard<std::mutex> lock(gLimitsMutex);
    const TransferLimits builtIn;
    gLimits.deadlineSeconds = limits.deadlineSeconds > 0.0 ? limits.deadlineSeconds : builtIn.deadlineSeconds;
    gLimits.maxBodyBytes = limits.maxBodyBytes > 0 ? limits.maxBodyBytes : builtIn.maxBodyBytes;
}

std::shared_ptr<Transfer> start(TransferRequest request, Completion completion) {
    auto handle = std::make_shared<Transfer>();
    auto a = std::make_unique<Active>();
    a->handle = handle;
    a->completion = std::move(completion);
    const auto refuse = [&](std::string text) {
        fail(a->result, std::move(text));
        Completion done = std::move(a->completion);
        TransferResult result = std::move(a->result);
        if (done) done(std::move(result));
        return handle;
    };
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        if (gFailureHook) {
            if (auto text = gFailureHook(request.url)) return refuse(std::move(*text));
        }
    }
    // The library reads the URL up to its first NUL: the request would go to another address.
    if (request.url.find('\0') != std::string::npos) return refuse("The URL holds a NUL character");
    curl_slist *rawList = nullptr;
    const bool headersOk = buildHeaderList(request.headers, &rawList);
    a->headerList.reset(rawList);
    if (!headersOk) return refuse("The request carries an invalid header field");
    if (request.pinnedDer) {
        a->pem = pemFromDer(*request.pinnedDer);
        if (!a->pem) return refuse("The pinned certificate could not be read");
    }
    const TransferLimits limits = defaultLimits();
    a->deadlineSeconds = request.deadlineSeconds > 0.0 ? std::min(request.deadlineSeconds, MAX_TIMEOUT_SECONDS)
                                                       : limits.deadlineSeconds;
    a->deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(a->deadlineSeconds));
    a->maxBody = request.maxBodyBytes > 0 ? request.maxBodyBytes : limits.maxBodyBytes;
    a->request = std::move(request);
    Session::instance().submit(std::move(a));
    return handle;
}

void perform(const TransferRequest &request, TransferResult &result,
             const std::function<void(const std::shared_ptr<Transfer> &)> &started) {
    result = TransferResult{};
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    const std::shared_ptr<Transfer> transfer = start(request, [&](TransferResult &&r) {
        std::lock_guard<std::mutex> lock(mutex);
        result = std::move(r);
        done = true;
        arrived.notify_one();
    });
    if (started) started(transfer);
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait(lock, [&] { return done; });
}

} // namespace ox::urlsession
