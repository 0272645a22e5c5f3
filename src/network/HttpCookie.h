#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ox::network {

struct CookiesInfo {
    std::string domain;
    bool tailmatch{false};
    std::string path;
    bool secure{false};
    std::string name;
    std::string value;
    std::string expires; // seconds since 1970 as text; "0" for a session cookie
};

// The HTTP client's cookie jar, mirrored to a file in the Netscape cookie-file format.
// Not thread-safe; the client serialises access.
class HttpCookie {
public:
    void setCookieFileName(const std::string &fileName) { _cookieFileName = fileName; }
    const std::string &getCookieFileName() const { return _cookieFileName; }

    // Replaces the cookies with the file's; a missing or empty file keeps them.
    void readFile();
    // Writes the cookies to a temporary file (mode 0600) renamed over the file.
    bool writeFile() const;

    const std::vector<CookiesInfo> *getCookies() const { return &_cookies; }
    // First cookie whose domain matches the url's host (the host itself, or a host below a
    // domain cookie's domain); null when none or the url has no host. Informative only: sending
    // is decided by the transport's store.
    const CookiesInfo *getMatchCookie(const std::string &url) const;
    // Replaces the cookie of the same domain, path and name, or appends a copy.
    void updateOrAddCookie(CookiesInfo *cookie);

    // The cookies in the file's line format, for priming the transport's store.
    std::vector<std::string> toLines() const;

    // One line of a cookie file: nullopt for comments, empty and short lines.
    static std::optional<CookiesInfo> parseLine(std::string line);
    // Replaces the cookies with the records of a whole file's text; false when it is empty.
    bool readText(const std::string &content);

private:
    std::string _cookieFileName;
    std::vector<CookiesInfo> _cookies;
};

} // namespace ox::network
