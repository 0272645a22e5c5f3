#pragma once

#include <curl/curl.h>

#include <chrono>

namespace ox::urlsession::internal {

// The idle time-out: no byte in either direction for this long ends the transfer. libcurl's
// low-speed check averages over several seconds, so a body that stalls after a first burst
// would run well past the time-out. Installed as the transfer's progress callback.
struct IdleWatch {
    std::chrono::steady_clock::duration limit;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t lastDown{-1};
    curl_off_t lastUp{-1};
    bool expired{false};

    void install(CURL *easy) {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &IdleWatch::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }

    static int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto *watch = static_cast<IdleWatch *>(user);
        const auto now = std::chrono::steady_clock::now();
        if (dlnow != watch->lastDown || ulnow != watch->lastUp) {
            watch->lastDown = dlnow;
            watch->lastUp = ulnow;
            watch->lastActivity = now;
            return 0;
        }
        watch->expired = now - watch->lastActivity > watch->limit;
        return watch->expired ? 1 : 0;
    }
};

} // namespace ox::urlsession::internal
