#pragma once

#include <string>
#include <vector>

namespace ox::urlsession {

// The process-wide cookie store every transfer reads and feeds (host and path matching, Secure
// only over https, expiry and Domain checks are libcurl's cookie engine). Lines are in the
// Netscape cookie-file format, "#HttpOnly_" prefix included.
class CookieStore {
public:
    // Adds the cookies of these lines; expired ones are dropped.
    static void prime(const std::vector<std::string> &lines);
    // Every cookie held, one line each.
    static std::vector<std::string> lines();
    // Forgets every cookie.
    static void clear();
};

} // namespace ox::urlsession
