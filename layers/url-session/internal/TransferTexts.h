#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ox::urlsession::internal {

// Why a transfer ended early, as the HTTP client and the downloader both report it.

inline std::string deadlineText(double seconds) {
    char text[80];
    std::snprintf(text, sizeof(text), "The request passed its deadline of %g s.", seconds);
    return text;
}

inline std::string bodyTooLargeText(uint64_t limit) {
    return "The response body is larger than the limit of " + std::to_string(limit) + " bytes.";
}

// libcurl keeps at most this much of one response header field, and refuses a longer one with
// an out-of-memory code and no text of its own.
inline constexpr size_t MAX_HEADER_FIELD = 100 * 1024;
inline std::string headerFieldTooLargeText() {
    return "A response header field is larger than the " + std::to_string(MAX_HEADER_FIELD) + " bytes allowed.";
}

} // namespace ox::urlsession::internal
