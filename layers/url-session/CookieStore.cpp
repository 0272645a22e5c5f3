#include "layers/url-session/CookieStore.h"

#include <memory>
#include <mutex>

#include "layers/url-session/internal/CurlShare.h"

namespace ox::urlsession {

namespace internal {

void ensureCurlInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// One lock per kind of shared data, as libcurl asks of a share used by several threads.
std::mutex gShareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL *, curl_lock_data data, curl_lock_access, void *) { gShareLocks[data].lock(); }
void unlockShare(CURL *, curl_lock_data data, void *) { gShareLocks[data].unlock(); }

} // namespace

CURLSH *cookieShare() {
    // Never cleaned up: worker threads' handles may still refer to it at process exit.
    static CURLSH *share = [] {
        ensureCurlInit();
        CURLSH *s = curl_share_init();
        curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return s;
    }();
    return share;
}

} // namespace internal

namespace {

struct EasyDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};

// A handle bound to the store, for reading and changing it outside a transfer.
std::unique_ptr<CURL, EasyDeleter> storeHandle() {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (easy) {
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, internal::cookieShare());
        curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    }
    return easy;
}

} // namespace

void CookieStore::prime(const std::vector<std::string> &lines) {
    auto easy = storeHandle();
    if (!easy) return;
    for (const auto &line : lines) {
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
    }
}

std::vector<std::string> CookieStore::lines() {
    std::vector<std::string> out;
    auto easy = storeHandle();
    if (!easy) return out;
    curl_slist *list = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist *item = list; item; item = item->next) out.emplace_back(item->data);
    }
    curl_slist_free_all(list);
    return out;
}

void CookieStore::clear() {
    if (auto easy = storeHandle()) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

} // namespace ox::urlsession
