#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ox::urlsession {

// The process-wide cookie store every transfer reads and feeds (host and path matching, Secure
// only over https, expiry and Domain checks are libcurl's cookie engine). Lines are in the
// Netscape cookie-file format, "#HttpOnly_" prefix included.
//
// Peers set as many cookies as they like: the store keeps at most MAX_PER_DOMAIN cookies of one
// domain and MAX_TOTAL in all, as browsers do, and lets the oldest go first (a cookie a response
// replaces keeps its age; the cookies of one response are as old as their order there).
class CookieStore {
public:
    static constexpr size_t MAX_PER_DOMAIN = 180;
    static constexpr size_t MAX_TOTAL = 3000;

    // Adds the cookies of these lines, oldest first; expired ones are dropped.
    static void prime(const std::vector<std::string> &lines);
    // Every cookie held, one line each.
    static std::vector<std::string> lines();
    // Forgets every cookie.
    static void clear();
    // Brings the store back within its bounds after responses set the cookies named, in the
    // order they came.
    static void trim(const std::vector<std::string> &namesSet);

private:
    // `arrivals`: keys (domain, path and name joined by tabs) when byKey, else names.
    static void trimStore(const std::vector<std::string> &arrivals, bool byKey);
};

} // namespace ox::urlsession
