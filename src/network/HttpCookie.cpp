#include "network/HttpCookie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "base/Log.h"
#include "base/FileUtils.h"

namespace ox::network {

namespace {

constexpr const char *HTTP_ONLY_PREFIX = "#HttpOnly_";
constexpr size_t COLUMNS = 7;

constexpr const char *BANNER =
    "# Netscape HTTP Cookie File\n"
    "# This is the Netscape cookie-file format; each line is one cookie.\n"
    "# Written by the program; edit at your own risk.\n"
    "# Cookie writer of the HTTP client.\n"
    "\n";

std::string line(const CookiesInfo &c) {
    std::string out = c.domain;
    out += c.tailmatch ? "\tTRUE\t" : "\tFALSE\t";
    out += c.path;
    out += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    out += c.expires + "\t" + c.name + "\t" + c.value;
    return out;
}

bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string lowerCase(std::string text) {
    for (char &ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The host of an absolute url ("scheme://[user@]host[:port]/..."), empty when it names none.
std::string hostOf(const std::string &url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const size_t start = scheme + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// As the transport's store matches: the host itself, or for a domain cookie any host below it
// (a label boundary before the domain, so "a.example" never matches "evila.example").
bool domainMatches(const std::string &host, const std::string &domain, bool tailmatch) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    return tailmatch && host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

} // namespace

std::optional<CookiesInfo> HttpCookie::parseLine(std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.rfind(HTTP_ONLY_PREFIX, 0) == 0) text.erase(0, std::char_traits<char>::length(HTTP_ONLY_PREFIX));
    if (text.empty() || text[0] == '#') return std::nullopt;
    std::vector<std::string> columns;
    size_t start = 0;
    // A tab ending the line starts an empty last column: a cookie with an empty value is
    // written that way and must read back.
    while (start <= text.size() && columns.size() < COLUMNS) {
        const size_t tab = text.find('\t', start);
        // The value is the rest of the line, tabs included.
        const size_t end = tab == std::string::npos || columns.size() == COLUMNS - 1 ? text.size() : tab;
        columns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (columns.size() < COLUMNS) return std::nullopt;
    CookiesInfo c;
    c.domain = columns[0];
    if (!c.domain.empty() && c.domain[0] == '.') c.domain.erase(0, 1);
    c.tailmatch = columns[1] == "TRUE";
    c.path = columns[2];
    c.secure = columns[3] == "TRUE";
    c.expires = columns[4];
    c.name = columns[5];
    c.value = columns[6];
    return c;
}

bool HttpCookie::readText(const std::string &content) {
    if (content.empty()) return false;
    _cookies.clear();
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        if (auto c = parseLine(content.substr(start, end - start))) _cookies.push_back(std::move(*c));
        start = end + 1;
    }
    return true;
}

void HttpCookie::readFile() {
    FileUtils *fs = FileUtils::getInstance();
    if (!fs || _cookieFileName.empty()) return;
    readText(fs->getStringFromFile(_cookieFileName));
}

bool HttpCookie::writeFile() const {
    if (_cookieFileName.empty()) return false;
    std::string text = BANNER;
    for (const auto &c : _cookies) text += line(c) + "\n";
    const std::string temp = _cookieFileName + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    OX_FAIL_IF(fd < 0, false, "Cookie file %s could not be written", _cookieFileName.c_str());
    // A file left from an earlier run keeps its mode under O_CREAT.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(temp.c_str(), _cookieFileName.c_str()) != 0) {
        ::unlink(temp.c_str());
        OX_LOGE("Cookie file %s could not be written", _cookieFileName.c_str());
        return false;
    }
    return true;
}

const CookiesInfo *HttpCookie::getMatchCookie(const std::string &url) const {
    const std::string host = lowerCase(hostOf(url));
    if (host.empty()) return nullptr;
    for (const auto &c : _cookies) {
        if (domainMatches(host, lowerCase(c.domain), c.tailmatch)) return &c;
    }
    return nullptr;
}

void HttpCookie::updateOrAddCookie(CookiesInfo *cookie) {
    if (!cookie) return;
    for (auto &c : _cookies) {
        if (c.domain == cookie->domain && c.path == cookie->path && c.name == cookie->name) {
            c = *cookie;
            return;
        }
    }
    _cookies.push_back(*cookie);
}

std::vector<std::string> HttpCookie::toLines() const {
    std::vector<std::string> out;
    out.reserve(_cookies.size());
    for (const auto &c : _cookies) {
        // Written as the store itself writes domain cookies: with a leading dot.
        CookiesInfo stored = c;
        if (c.tailmatch && !c.domain.empty()) stored.domain = "." + c.domain;
        out.push_back(line(stored));
    }
    return out;
}

} // namespace ox::network
