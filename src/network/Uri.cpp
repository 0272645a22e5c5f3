#include "network/Uri.h"

#include <string_view>

#include "base/Log.h"

// The grammar, as three expressions each matching its whole input:
//   URI:                ([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\?([^#]*))?(?:#(.*))?
//   authority and path: //([^/]*)(/.*)?
//   authority:          (?:([^@:]*)(?::([^@]*))?@)?(\[[^\]]*\]|[^\[:]*)(?::(\d*))?
// They are scanned by hand: a regular-expression engine recurses per character and overflows the
// stack on long input. "." does not match a line terminator, so a fragment or a path after an
// authority holding "\n" or "\r" does not match.

namespace ox::network {

namespace {

using std::string_view;

constexpr size_t NPOS = string_view::npos;

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSchemeChar(char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '.' || c == '-'; }
bool anyLineTerminator(string_view s) { return s.find_first_of("\n\r") != NPOS; }

struct UriParts {
    string_view scheme, rest, query, fragment;
};

bool scanUri(string_view t, UriParts *out) {
    if (t.empty() || !isAlpha(t[0])) return false;
    size_t i = 1;
    while (i < t.size() && isSchemeChar(t[i])) ++i;
    if (i == t.size() || t[i] != ':') return false;
    out->scheme = t.substr(0, i);
    ++i;
    const size_t restEnd = std::min(t.find_first_of("?#", i), t.size());
    out->rest = t.substr(i, restEnd - i);
    i = restEnd;
    if (i < t.size() && t[i] == '?') {
        const size_t queryEnd = std::min(t.find('#', i + 1), t.size());
        out->query = t.substr(i + 1, queryEnd - i - 1);
        i = queryEnd;
    }
    if (i < t.size()) { // at '#'
        out->fragment = t.substr(i + 1);
        if (anyLineTerminator(out->fragment)) return false;
    }
    return true;
}

// "//" authority, then optionally "/" and a path.
bool scanAuthorityAndPath(string_view rest, string_view *authority, string_view *path) {
    if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/') return false;
    const size_t slash = rest.find('/', 2);
    *authority = rest.substr(2, slash == NPOS ? NPOS : slash - 2);
    *path = slash == NPOS ? string_view() : rest.substr(slash);
    return !anyLineTerminator(*path);
}

struct AuthorityParts {
    string_view userName, password, host, port;
};

// ":" and decimal digits, or nothing.
bool scanPortTail(string_view t, string_view *port) {
    if (t.empty()) return true;
    if (t[0] != ':') return false;
    for (size_t i = 1; i < t.size(); ++i) {
        if (!isDigit(t[i])) return false;
    }
    *port = t.substr(1);
    return true;
}

bool scanHostAndPort(string_view s, AuthorityParts *out) {
    if (!s.empty() && s[0] == '[') {
        const size_t close = s.find(']', 1);
        if (close != NPOS && scanPortTail(s.substr(close + 1), &out->port)) {
            out->host = s.substr(0, close + 1);
            return true;
        }
    }
    const size_t end = std::min(s.find_first_of("[:"), s.size());
    out->host = s.substr(0, end);
    return scanPortTail(s.substr(end), &out->port);
}

bool scanAuthority(string_view s, AuthorityParts *out) {
    const size_t userEnd = s.find_first_of("@:");
    if (userEnd != NPOS) {
        const size_t at = s[userEnd] == '@' ? userEnd : s.find('@', userEnd + 1);
        if (at != NPOS) {
            AuthorityParts withUser;
            withUser.userName = s.substr(0, userEnd);
            if (at != userEnd) withUser.password = s.substr(userEnd + 1, at - userEnd - 1);
            if (scanHostAndPort(s.substr(at + 1), &withUser)) {
                *out = withUser;
                return true;
            }
        }
    }
    *out = AuthorityParts{};
    return scanHostAndPort(s, out);
}

// Port digits to a number; more than 65535 is refused (it would wrap to another port).
bool portValue(string_view digits, uint16_t *port) {
    uint32_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

// The text with everything from `from` to its last "@" shown as "***", so that a password never
// reaches the log. The text did not parse, so where its user information ends is unknown: a password
// may hold "/", "?" or "#", and the last "@" is the only safe end.
std::string withoutUserInfo(string_view text, size_t from) {
    const size_t at = text.rfind('@');
    std::string out(text);
    if (at != NPOS && at >= from) out.replace(from, at - from, "***");
    return out;
}

std::string logSafeUri(string_view text) {
    size_t from = text.find("//");
    from = from == NPOS ? 0 : from + 2;
    return withoutUserInfo(text, from);
}

// An authority cut short at a "/", "?" or "#" of a password: an "@" after it means the whole
// authority may be user information.
std::string logSafeAuthority(string_view authority, string_view after) {
    return after.find('@') != NPOS ? std::string("***") : withoutUserInfo(authority, 0);
}

} // namespace

Uri Uri::parse(const std::string &text) {
    Uri uri;
    if (!uri.doParse(text)) uri.clear();
    return uri;
}

bool Uri::doParse(const std::string &text) {
    OX_FAIL_IF(text.empty(), false, "Empty URI is invalid!");
    const bool hasScheme = text.find("://") != std::string::npos;
    const std::string copy = hasScheme ? text : "abc://" + text;
    UriParts parts;
    OX_FAIL_IF(!scanUri(copy, &parts), false, "Invalid URI: %s", logSafeUri(text).c_str());
    if (hasScheme) {
        f.scheme.assign(parts.scheme);
        for (char &c : f.scheme) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        f.secure = f.scheme == "https" || f.scheme == "wss";
    }
    string_view authorityText;
    string_view pathText;
    if (!scanAuthorityAndPath(parts.rest, &authorityText, &pathText)) {
        f.hasAuthorityPart = false;
        f.path.assign(parts.rest);
    } else {
        AuthorityParts a;
        if (!scanAuthority(authorityText, &a) || !portValue(a.port, &f.port)) {
            const size_t authorityEnd = static_cast<size_t>(authorityText.data() - copy.data()) + authorityText.size();
            OX_LOGE("Invalid URI authority: %s",
                    logSafeAuthority(authorityText, string_view(copy).substr(authorityEnd)).c_str());
            return false;
        }
        f.hasAuthorityPart = true;
        f.userName.assign(a.userName);
        f.password.assign(a.password);
        f.host.assign(a.host);
        f.path.assign(pathText);
    }
    f.query.assign(parts.query);
    f.fragment.assign(parts.fragment);
    f.valid = true;

    f.authority.clear();
    if (!f.userName.empty() || !f.password.empty()) {
        f.authority += f.userName;
        if (!f.password.empty()) f.authority += ":" + f.password;
        f.authority += "@";
    }
    f.authority += f.host;
    if (f.port != 0) f.authority += ":" + std::to_string(f.port);

    f.pathQueryFragment = f.path;
    if (!f.query.empty()) f.pathQueryFragment += "?" + f.query;
    if (!f.fragment.empty()) f.pathQueryFragment += "#" + f.fragment;

    if (!f.host.empty() && f.host[0] == '[') {
        f.hostName = f.host.size() > 2 ? f.host.substr(1, f.host.size() - 2) : std::string();
    } else {
        f.hostName = f.host;
    }
    return true;
}

const std::vector<std::pair<std::string, std::string>> &Uri::getQueryParams() {
    if (f.query.empty() || !f.queryParams.empty()) return f.queryParams;
    // Each "&"-separated item with at most one "=" is a pair; an item with two or more is none.
    size_t start = 0;
    while (start <= f.query.size()) {
        const size_t end = std::min(f.query.find('&', start), f.query.size());
        const string_view item = string_view(f.query).substr(start, end - start);
        const size_t eq = item.find('=');
        const string_view name = item.substr(0, eq);
        if ((eq == NPOS || item.find('=', eq + 1) == NPOS) && !name.empty()) {
            f.queryParams.emplace_back(name, eq == NPOS ? string_view() : item.substr(eq + 1));
        }
        start = end + 1;
    }
    return f.queryParams;
}

std::string Uri::toString() const {
    std::string out;
    if (f.hasAuthorityPart) {
        out = f.scheme + "://";
        if (!f.password.empty()) {
            out += f.userName + ":" + f.password + "@";
        } else if (!f.userName.empty() || f.host.find('@') != std::string::npos) {
            // A host holding "@" came after an empty user information, which must be kept.
            out += f.userName + "@";
        }
        out += f.host;
        if (f.port != 0) out += ":" + std::to_string(f.port);
    } else {
        out = f.scheme + ":";
    }
    out += f.path;
    if (!f.query.empty()) out += "?" + f.query;
    if (!f.fragment.empty()) out += "#" + f.fragment;
    return out;
}

} // namespace ox::network
