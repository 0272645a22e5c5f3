#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "network/Uri.h"
#include "support/CaptureStdout.h"

namespace {

using ox::network::Uri;
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Expected {
    const char *text;
    bool valid;
    const char *scheme, *userName, *password, *host, *hostName;
    bool hasAuthority;
    uint16_t port;
    const char *authority, *path, *query, *fragment, *pathQueryFragment, *printed;
    bool secure;
};

TEST(UriTest, PartsOfValidTexts) {
    const Expected cases[] = {
        {"HTTPS://SrvA/a", true, "https", "", "", "SrvA", "SrvA", true, 0, "SrvA", "/a", "", "", "/a", "https://SrvA/a", true},
        {"ws://[::1]:9000/x?y=1#z", true, "ws", "", "", "[::1]", "::1", true, 9000, "[::1]:9000", "/x", "y=1", "z",
         "/x?y=1#z", "ws://[::1]:9000/x?y=1#z", false},
        {"srv:8080/chat", true, "", "", "", "srv", "srv", true, 8080, "srv:8080", "/chat", "", "", "/chat",
         "://srv:8080/chat", false},
        {"ws://host:", true, "ws", "", "", "host", "host", true, 0, "host", "", "", "", "", "ws://host", false},
        {"ws://host:0", true, "ws", "", "", "host", "host", true, 0, "host", "", "", "", "", "ws://host", false},
        {"ws://host:65535", true, "ws", "", "", "host", "host", true, 65535, "host:65535", "", "", "", "", "ws://host:65535", false},
        {"wss://name@host", true, "wss", "name", "", "host", "host", true, 0, "name@host", "", "", "", "", "wss://name@host", true},
        {"ws://u:p@h:1/p", true, "ws", "u", "p", "h", "h", true, 1, "u:p@h:1", "/p", "", "", "/p", "ws://u:p@h:1/p", false},
        {"ws://:p@h", true, "ws", "", "p", "h", "h", true, 0, ":p@h", "", "", "", "", "ws://:p@h", false},
        {"ws://@x@h", true, "ws", "", "", "x@h", "x@h", true, 0, "x@h", "", "", "", "", "ws://@x@h", false},
        {"ws://[]", true, "ws", "", "", "[]", "", true, 0, "[]", "", "", "", "", "ws://[]", false},
        {"a:b://c", true, "a", "", "", "", "", false, 0, "", "b://c", "", "", "b://c", "a:b://c", false},
        // A line break ends what "." matches: the authority expression fails and all is path.
        {"ws://h/a\nb", true, "ws", "", "", "", "", false, 0, "", "//h/a\nb", "", "", "//h/a\nb", "ws://h/a\nb", false},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.text);
        Uri uri = Uri::parse(c.text);
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.isSecure(), c.secure);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.getUserName(), c.userName);
        EXPECT_EQ(uri.getPassword(), c.password);
        EXPECT_EQ(uri.getHost(), c.host);
        EXPECT_EQ(uri.getHostName(), c.hostName);
        EXPECT_EQ(uri.hasAuthority(), c.hasAuthority);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getAuthority(), c.authority);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.getQuery(), c.query);
        EXPECT_EQ(uri.getFragment(), c.fragment);
        EXPECT_EQ(uri.getPathQueryFragment(), c.pathQueryFragment);
        EXPECT_EQ(uri.toString(), c.printed);
    }
}

// Invalid texts give a cleared Uri and one error naming the text, user information hidden.
TEST(UriTest, InvalidTextsAreClearedAndLogged) {
    const struct {
        const char *text;
        const char *logged;
    } cases[] = {
        {"", "Empty URI is invalid!"},
        {"ws://h:x", "Invalid URI authority: h:x"},
        {"mailto:someone", "Invalid URI authority: mailto:someone"},
        {"ws://host:70000", "Invalid URI authority: host:70000"}, // not port 4464
        {"ws://host:99999999999999999999", "Invalid URI authority: host:99999999999999999999"},
        {"wss://user:secret@h:x/p", "Invalid URI authority: ***@h:x"},
        {"1ws://user:secret@host/p", "Invalid URI: 1ws://***@host/p"},
        {"ws://h/#a\nb", "Invalid URI: ws://h/#a\nb"},
        // A password holding "/", "?" or "#" cuts the authority short; none of it is shown.
        {"ws://user:se/cret@h:x", "Invalid URI authority: ***\n"},
        {"ws://user:se?cret@h", "Invalid URI authority: ***\n"},
        {"ws://user:se#cret@h", "Invalid URI authority: ***\n"},
        {"1ws://user:se/cret@host/p", "Invalid URI: 1ws://***@host/p"},
        {"1ws://user:se?cr@et@host/p", "Invalid URI: 1ws://***@host/p"},
        {"1ws://user:se#cret@host/p", "Invalid URI: 1ws://***@host/p"},
    };
    const int32_t saved = ox::Log::slogLevel;
    ox::Log::slogLevel = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Uri uri;
        const std::string log = ox::test::captureStdout([&] { uri = Uri::parse(c.text); });
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
        // The user name as a text would show it; the error's site line holds a source path, which may
        // hold any word.
        EXPECT_EQ(log.find("//user"), std::string::npos) << log;
        EXPECT_EQ(log.find("user:"), std::string::npos) << log;
        EXPECT_EQ(uri, Uri());
        EXPECT_FALSE(uri.isSecure());
    }
    ox::Log::slogLevel = saved;
}

TEST(UriTest, QueryPairsAreComputedOnceAndCompared) {
    const struct {
        const char *query;
        Pairs pairs;
    } cases[] = {
        {"a=1&&b&=2&c=", {{"a", "1"}, {"b", ""}, {"c", ""}}},
        {"a=b=c", {}},
        {"x=%20+&x=2", {{"x", "%20+"}, {"x", "2"}}},
        {"&", {}},
        {"&a=1", {{"a", "1"}}}, // a leading "&" loses nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        Uri uri = Uri::parse(std::string("ws://h/?") + c.query);
        const Uri untouched = uri;
        EXPECT_EQ(uri.getQueryParams(), c.pairs);
        EXPECT_EQ(&uri.getQueryParams(), &uri.getQueryParams());
        EXPECT_EQ(uri == untouched, c.pairs.empty()); // the cache takes part in equality
    }
}

TEST(UriTest, MoveLeavesTheSourceCleared) {
    Uri source = Uri::parse("wss://u:p@h:7/x?q#f");
    const Uri copy = source;
    Uri moved(std::move(source));
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(source, Uri()); // NOLINT(bugprone-use-after-move)
    Uri assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(moved, Uri()); // NOLINT(bugprone-use-after-move)
}

TEST(UriTest, LongTextsParseWithoutRecursion) {
    const std::string path(1 << 20, 'a');
    Uri uri = Uri::parse("ws://h/" + path + "#" + path);
    EXPECT_TRUE(uri.isValid());
    EXPECT_EQ(uri.getFragment().size(), path.size());
}

// The grammar as regular expressions, applied the documented way, for comparison on short texts.
struct Reference {
    bool valid{false};
    std::string scheme, userName, password, host, path, query, fragment;
    bool hasAuthority{false};
    unsigned long port{0};
};

Reference referenceParse(const std::string &text) {
    static const std::regex uriRe("([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?");
    static const std::regex authPathRe("//([^/]*)(/.*)?");
    static const std::regex authRe("(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?");
    Reference r;
    if (text.empty()) return r;
    const bool hasScheme = text.find("://") != std::string::npos;
    const std::string copy = hasScheme ? text : "abc://" + text;
    std::smatch m;
    if (!std::regex_match(copy, m, uriRe)) return r;
    if (hasScheme) {
        r.scheme = m[1];
        for (char &ch : r.scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    const std::string rest = m[2];
    std::smatch a;
    if (std::regex_match(rest, a, authPathRe)) {
        const std::string authority = a[1];
        std::smatch h;
        if (!std::regex_match(authority, h, authRe)) return Reference{};
        const std::string digits = h[4];
        if (digits.size() > 5 || (!digits.empty() && std::stoul(digits) > 65535)) return Reference{};
        r.port = digits.empty() ? 0 : std::stoul(digits);
        r.hasAuthority = true;
        r.userName = h[1];
        r.password = h[2];
        r.host = h[3];
        r.path = a[2];
    } else {
        r.path = rest;
    }
    r.query = m[3];
    r.fragment = m[4];
    r.valid = true;
    return r;
}

Pairs referencePairs(const std::string &query) {
    static const std::regex pairRe("(^|&)([^=&]*)=?([^=&]*)(?=(&|$))");
    Pairs pairs;
    for (auto it = std::sregex_iterator(query.begin(), query.end(), pairRe); it != std::sregex_iterator(); ++it) {
        if ((*it)[2].length() > 0) pairs.emplace_back((*it)[2], (*it)[3]);
    }
    return pairs;
}

TEST(UriTest, ScannerAgreesWithTheRegularExpressions) {
    const int32_t saved = ox::Log::slogLevel;
    ox::Log::slogLevel = -1; // thousands of invalid texts
    const std::string alphabet = "a:/@[]?#=&09.+-Z\n";
    const std::vector<std::string> prefixes = {"", "ws://", "w:", "a//", "ws://u:p@"};
    std::mt19937 random(417);
    for (int i = 0; i < 30000; ++i) {
        std::string text = prefixes[random() % prefixes.size()];
        const size_t length = random() % 12;
        for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        SCOPED_TRACE(testing::PrintToString(text));
        const Reference r = referenceParse(text);
        Uri uri = Uri::parse(text);
        ASSERT_EQ(uri.isValid(), r.valid);
        if (!r.valid) continue;
        ASSERT_EQ(uri.getScheme(), r.scheme);
        ASSERT_EQ(uri.getUserName(), r.userName);
        ASSERT_EQ(uri.getPassword(), r.password);
        ASSERT_EQ(uri.getHost(), r.host);
        ASSERT_EQ(uri.hasAuthority(), r.hasAuthority);
        ASSERT_EQ(uri.getPort(), r.port);
        ASSERT_EQ(uri.getPath(), r.path);
        ASSERT_EQ(uri.getQuery(), r.query);
        ASSERT_EQ(uri.getFragment(), r.fragment);
        // After an empty match at the start the library's iterator fails its own look-ahead, so
        // queries that begin with "&" are left to the table above.
        if (r.query.empty() || r.query[0] != '&') {
            ASSERT_EQ(uri.getQueryParams(), referencePairs(r.query));
        }
    }
    ox::Log::slogLevel = saved;
}

} // namespace
