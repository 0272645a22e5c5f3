#include "layers/url-session/CookieStore.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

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

// A cookie line's seven columns.
struct Columns {
    std::string_view domain, tailmatch, path, secure, expires, name, value;
};

std::optional<Columns> columnsOf(std::string_view line) {
    std::string_view parts[7];
    for (size_t i = 0; i < 7; ++i) {
        const size_t tab = i < 6 ? line.find('\t') : line.size();
        if (tab == std::string_view::npos) return std::nullopt;
        parts[i] = line.substr(0, tab);
        line.remove_prefix(std::min(line.size(), tab + 1));
    }
    return Columns{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}

bool expired(const Columns &c, long long now) {
    const long long expires = std::atoll(std::string(c.expires).c_str());
    return expires != 0 && expires <= now;
}

// The domain a cookie counts against: its host or Domain, without the file's markings, in lower case.
std::string countedDomain(std::string_view domain) {
    constexpr std::string_view HTTP_ONLY = "#HttpOnly_";
    if (domain.substr(0, HTTP_ONLY.size()) == HTTP_ONLY) domain.remove_prefix(HTTP_ONLY.size());
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    std::string out(domain);
    for (char &ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The age of every cookie held, as a number that grows with each arrival; the store itself keeps
// none a caller can read.
std::mutex gAgesMutex;
std::unordered_map<std::string, uint64_t> gAges; // by domain, path and name
uint64_t gNextAge = 0;

// The key a cookie is known by: as libcurl matches cookies, by domain, path and name.
std::string keyOf(std::string_view domain, std::string_view path, std::string_view name) {
    return countedDomain(domain) + '\t' + std::string(path) + '\t' + std::string(name);
}

std::vector<std::string> listAll(CURL *easy) {
    std::vector<std::string> out;
    curl_slist *list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist *item = list; item; item = item->next) out.emplace_back(item->data);
    }
    curl_slist_free_all(list);
    return out;
}

} // namespace

void CookieStore::prime(const std::vector<std::string> &lines) {
    auto easy = storeHandle();
    if (!easy) return;
    std::vector<std::string> keys;
    for (const auto &line : lines) {
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
        if (auto c = columnsOf(line)) keys.push_back(keyOf(c->domain, c->path, c->name));
    }
    trimStore(keys, true);
}

std::vector<std::string> CookieStore::lines() {
    std::vector<std::string> out;
    auto easy = storeHandle();
    if (!easy) return out;
    // A cookie let go by trim stays in libcurl's list, expired, until its next change.
    const long long now = static_cast<long long>(std::time(nullptr));
    for (auto &line : listAll(easy.get())) {
        const auto c = columnsOf(line);
        if (!c || !expired(*c, now)) out.push_back(std::move(line));
    }
    return out;
}

void CookieStore::clear() {
    if (auto easy = storeHandle()) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
    std::lock_guard<std::mutex> lock(gAgesMutex);
    gAges.clear();
}

void CookieStore::trim(const std::vector<std::string> &namesSet) { trimStore(namesSet, false); }

void CookieStore::trimStore(const std::vector<std::string> &arrivals, bool byKey) {
    auto easy = storeHandle();
    if (!easy) return;
    std::lock_guard<std::mutex> lock(gAgesMutex);
    const long long now = static_cast<long long>(std::time(nullptr));
    const std::vector<std::string> listed = listAll(easy.get()); // the columns below point into it
    struct Held {
        Columns columns;
        std::string domain;
        std::string key;
        uint64_t age;
    };
    std::vector<Held> held;
    std::vector<size_t> arrived; // cookies not seen before
    for (const std::string &line : listed) {
        const auto c = columnsOf(line);
        if (!c || expired(*c, now)) continue;
        Held h{*c, countedDomain(c->domain), keyOf(c->domain, c->path, c->name), 0};
        const auto known = gAges.find(h.key);
        if (known != gAges.end()) {
            h.age = known->second;
        } else {
            arrived.push_back(held.size());
        }
        held.push_back(std::move(h));
    }
    // Arrivals take their order from the list of what arrived, by key or by name; one listed
    // twice counts where it was listed last.
    std::unordered_map<std::string_view, size_t> order;
    for (size_t i = 0; i < arrivals.size(); ++i) order[arrivals[i]] = i + 1;
    auto orderOf = [&](size_t i) {
        const auto it = order.find(byKey ? std::string_view(held[i].key) : held[i].columns.name);
        return it == order.end() ? size_t{0} : it->second;
    };
    std::stable_sort(arrived.begin(), arrived.end(), [&](size_t a, size_t b) { return orderOf(a) < orderOf(b); });
    for (size_t i : arrived) held[i].age = ++gNextAge;

    std::sort(held.begin(), held.end(), [](const Held &a, const Held &b) { return a.age > b.age; }); // newest first
    std::unordered_map<std::string_view, size_t> perDomain;
    size_t kept = 0;
    gAges.clear();
    for (const Held &h : held) {
        size_t &ofDomain = perDomain[h.domain];
        if (ofDomain < MAX_PER_DOMAIN && kept < MAX_TOTAL) {
            ++ofDomain;
            ++kept;
            gAges.emplace(h.key, h.age);
            continue;
        }
        // libcurl has no call that removes one cookie: an expired copy replaces it.
        const Columns &c = h.columns;
        std::string gone;
        for (std::string_view part : {c.domain, c.tailmatch, c.path, c.secure, std::string_view("1"), c.name, c.value}) {
            gone.append(part).push_back('\t');
        }
        gone.pop_back();
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, gone.c_str());
    }
}

} // namespace ox::urlsession
