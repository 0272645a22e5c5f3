#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ox::urlsession {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct TransferRequest {
    std::string method{"GET"}; // GET, POST, PUT, DELETE, HEAD, PATCH; anything else is sent as GET
    std::string url;
    HeaderFields headers;      // later fields of the same name (any case) replace earlier ones
    std::string body;          // sent when not empty
    double timeoutSeconds{10.0}; // idle time-out: connecting, and no byte for this long
    // Trust: with pinned set, its DER certificate is the only anchor; pinned set but empty
    // (the certificate could not be read) refuses the transfer. Otherwise the system store.
    std::optional<std::vector<uint8_t>> pinnedDer;
};

struct TransferResult {
    bool transportFailed{false};
    std::string errorText;   // set when transportFailed
    long statusCode{0};
    std::string statusText;  // the standard reason phrase of statusCode, or empty
    HeaderFields headers;    // of the final response; repeated fields joined by ", "
    std::string body;
};

// One blocking transfer on the calling thread. Every thread keeps one connection cache, so
// requests a thread makes in a row reuse their connections. Cookies go through the process-wide
// store (CookieStore.h). Never throws; a failure is a result with transportFailed.
void perform(const TransferRequest &request, TransferResult &result);

// Header fields a request may carry: the name an HTTP token, the value free of CR, LF and NUL.
bool isHeaderName(const std::string &name);
bool isHeaderValue(const std::string &value);

// The standard reason phrase of an HTTP status code; nullptr for a code without one.
const char *reasonPhrase(long code);

// Test hook: when set and it returns a text for a URL, transfers to it fail with that text.
void setFailureHook(std::function<std::optional<std::string>(const std::string &url)> hook);

} // namespace ox::urlsession
