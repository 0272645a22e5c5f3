#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ox::urlsession {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// What a transfer may take when its request names no bound of its own. A peer that trickles
// bytes never lets the idle time-out fire, and one that never stops would fill memory: every
// transfer ends by its deadline, and a body past its ceiling ends it as a failure.
struct TransferLimits {
    double deadlineSeconds{300.0};
    uint64_t maxBodyBytes{uint64_t{128} << 20};
};
TransferLimits defaultLimits();
// Process-wide; values that are not positive keep the built-in ones.
void setDefaultLimits(const TransferLimits &limits);

struct TransferRequest {
    std::string method{"GET"}; // GET, POST, PUT, DELETE, HEAD, PATCH; anything else is sent as GET
    std::string url;
    HeaderFields headers;      // later fields of the same name (any case) replace earlier ones
    std::string body;          // sent when not empty
    double timeoutSeconds{10.0}; // idle time-out: connecting, and no byte for this long
    double deadlineSeconds{0.0}; // the whole transfer; 0 (or less): the default deadline
    uint64_t maxBodyBytes{0};    // 0: the default ceiling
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

// A transfer in flight. Transfers run together on the session's own thread, so a slow peer holds
// a socket, never a thread another request needs.
class Transfer {
public:
    // Ends the transfer at once, from any thread; its completion follows with the failure
    // "The request was cancelled.". Nothing once it has completed.
    void cancel();
    bool isCancelled() const { return _cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> _cancelled{false};
};

// Runs the completion once, on the session's thread (or before start returns, for a request
// refused before it is sent), with the result. Connections are kept for later requests; cookies
// go through the process-wide store (CookieStore.h). Never throws; a failure is a result with
// transportFailed.
using Completion = std::function<void(TransferResult &&result)>;
std::shared_ptr<Transfer> start(TransferRequest request, Completion completion);

// start() and a wait for the completion on the calling thread; started, when given, gets the
// transfer first (to cancel it from elsewhere).
void perform(const TransferRequest &request, TransferResult &result,
             const std::function<void(const std::shared_ptr<Transfer> &)> &started = nullptr);

// Header fields a request may carry: the name an HTTP token, the value free of CR, LF and NUL.
bool isHeaderName(const std::string &name);
bool isHeaderValue(const std::string &value);

// The standard reason phrase of an HTTP status code; nullptr for a code without one.
const char *reasonPhrase(long code);

// Test hook: when set and it returns a text for a URL, transfers to it fail with that text.
void setFailureHook(std::function<std::optional<std::string>(const std::string &url)> hook);

} // namespace ox::urlsession
