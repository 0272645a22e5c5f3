#include "layers/url-session/UrlSession.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <strings.h>

#include "layers/url-session/internal/CurlShare.h"
#include "layers/url-session/internal/IdleWatch.h"

namespace ox::urlsession {

namespace {

constexpr long MAX_REDIRECTS = 16;
constexpr double MAX_TIMEOUT_SECONDS = 24.0 * 3600.0;

std::mutex gHookMutex;
std::function<std::optional<std::string>(const std::string &)> gFailureHook;

// A thread's handle; it keeps the thread's connection cache between transfers.
struct ThreadHandle {
    CURL *easy{nullptr};
    ~ThreadHandle() {
        if (easy) curl_easy_cleanup(easy);
    }
};

struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

bool equalsIgnoreCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string trimmed(const char *begin, const char *end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    return {begin, end};
}

// Adds a field, joining it to an earlier one of the same name as HTTP allows.
void addField(HeaderFields &fields, std::string name, std::string value) {
    for (auto &field : fields) {
        if (equalsIgnoreCase(field.first, name)) {
            field.second += ", ";
            field.second += value;
            return;
        }
    }
    fields.emplace_back(std::move(name), std::move(value));
}

size_t onHeaderLine(char *data, size_t size, size_t count, void *user) {
    auto *result = static_cast<TransferResult *>(user);
    const size_t length = size * count;
    const char *end = data + length;
    try {
        if (length >= 5 && std::string_view(data, 5) == "HTTP/") {
            result->headers.clear(); // a redirect or an interim response: only the last one counts
        } else if (const void *colon = std::memchr(data, ':', length)) {
            const char *c = static_cast<const char *>(colon);
            addField(result->headers, trimmed(data, c), trimmed(c + 1, end));
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
    auto *body = static_cast<std::string *>(user);
    try {
        body->append(data, size * count);
    } catch (const std::bad_alloc &) {
        return 0; // aborts the transfer with a write error
    }
    return size * count;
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

void fail(TransferResult &result, std::string text) {
    result.transportFailed = true;
    result.errorText = std::move(text);
    result.statusCode = -1;
    result.statusText.clear();
    result.headers.clear();
    result.body.clear();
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

} // namespace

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

void perform(const TransferRequest &request, TransferResult &result) {
    result = TransferResult{};
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        if (gFailureHook) {
            if (auto text = gFailureHook(request.url)) return fail(result, std::move(*text));
        }
    }
    CURLSH *share = internal::cookieShare();
    thread_local ThreadHandle handle;
    if (!handle.easy) handle.easy = curl_easy_init();
    CURL *easy = handle.easy;
    if (!easy) return fail(result, "The network library could not be started");
    curl_easy_reset(easy);

    curl_slist *rawList = nullptr;
    const bool headersOk = buildHeaderList(request.headers, &rawList);
    std::unique_ptr<curl_slist, SlistDeleter> headerList(rawList);
    if (!headersOk) return fail(result, "The request carries an invalid header field");

    std::optional<std::string> pem;
    if (request.pinnedDer) {
        pem = pemFromDer(*request.pinnedDer);
        if (!pem) return fail(result, "The pinned certificate could not be read");
    }

    char errorText[CURL_ERROR_SIZE] = {0};
    double timeout = request.timeoutSeconds;
    if (!(timeout > 0.0)) timeout = 10.0;
    timeout = std::min(timeout, MAX_TIMEOUT_SECONDS);

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000.0));
    internal::IdleWatch idle{std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout))};
    idle.install(easy);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (pem) {
        curl_blob blob{pem->data(), pem->size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine on, over the share's store
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &result);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &result.body);
    setMethod(easy, request);

    const CURLcode code = curl_easy_perform(easy);
    // The handle must not keep pointers into this frame. The cookie-file list is let go while
    // the share is attached (the shared store stays): a reset would drop it unfreed.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    if (idle.expired) return fail(result, "The request timed out.");
    if (code != CURLE_OK) {
        return fail(result, errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.statusCode = status;
    const char *phrase = reasonPhrase(status);
    result.statusText = phrase ? phrase : "";
}

} // namespace ox::urlsession
