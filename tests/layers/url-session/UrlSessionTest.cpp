// Transfers over plain HTTP against the Python test server.
#include <gmock/gmock.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layers/url-session/CookieStore.h"
#include "layers/url-session/UrlSession.h"
#include "support/TestHttpServer.h"

namespace ox::test {
namespace {

using urlsession::TransferRequest;
using urlsession::TransferResult;
using ::testing::HasSubstr;

class UrlSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        urlsession::CookieStore::clear();
    }

    TransferResult get(const std::string &path, urlsession::HeaderFields headers = {}) {
        TransferRequest request;
        request.url = server.url(path);
        request.headers = std::move(headers);
        return run(request);
    }
    static TransferResult run(const TransferRequest &request) {
        TransferResult result;
        urlsession::perform(request, result);
        return result;
    }
    static std::string header(const TransferResult &r, const std::string &name) {
        for (const auto &[n, v] : r.headers) {
            if (n == name) return v;
        }
        return "<none>";
    }

    TestHttpServer server;
};

// The echo route answers {"method":..., "headers":[[name, value]...], "body": base64}.
TEST_F(UrlSession, MethodsAndBodies) {
    const std::string big(2000, 'x'); // large enough that a 100-continue round trip would be asked for
    struct Case {
        const char *method;
        std::string body;
        const char *sentMethod;
        bool bodyEchoed;
    } cases[] = {
        {"GET", "", "GET", false},          {"POST", big, "POST", true},   {"PUT", "put-body", "PUT", true},
        {"PATCH", "patch-body", "PATCH", true}, {"DELETE", "", "DELETE", false}, {"BREW", "", "GET", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        TransferRequest request;
        request.method = c.method;
        request.url = server.url("/echo");
        request.body = c.body;
        const TransferResult r = run(request);
        ASSERT_FALSE(r.transportFailed) << r.errorText;
        EXPECT_EQ(r.statusCode, 200);
        EXPECT_THAT(r.body, HasSubstr(std::string("\"method\": \"") + c.sentMethod + "\""));
        EXPECT_THAT(r.body, ::testing::Not(HasSubstr("Expect")));
        EXPECT_EQ(r.body.find("\"body\": \"\"") == std::string::npos, c.bodyEchoed);
    }
    TransferRequest head;
    head.method = "HEAD";
    head.url = server.url("/status/200");
    const TransferResult r = run(head);
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.body, "");
}

TEST_F(UrlSession, ResponseHeadersAndStatusText) {
    const TransferResult multi = get("/multi");
    EXPECT_EQ(header(multi, "X-Multi"), "a, b");
    EXPECT_EQ(header(multi, "X-Single"), "s");
    EXPECT_EQ(multi.statusText, "OK");

    const TransferResult missing = get("/status/404");
    EXPECT_FALSE(missing.transportFailed);
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_EQ(missing.statusText, "Not Found");
    EXPECT_EQ(missing.body, "status 404");

    // A code without a standard phrase has none, whatever the server wrote.
    EXPECT_EQ(get("/status/299").statusText, "");
    EXPECT_EQ(get("/notext/201").statusText, "Created");
}

TEST_F(UrlSession, RequestHeaderFields) {
    const TransferResult r = get("/echo", {{"X-A", "first"}, {"x-a", "second"}, {"X-Empty", ""}});
    EXPECT_THAT(r.body, HasSubstr("[\"X-A\", \"second\"]"));
    EXPECT_THAT(r.body, ::testing::Not(HasSubstr("first")));
    EXPECT_THAT(r.body, HasSubstr("[\"X-Empty\", \"\"]"));
}

TEST_F(UrlSession, InjectedHeaderFieldsAreRefusedUnsent) {
    const urlsession::HeaderFields bad[] = {
        {{"X-A\r\nX-Evil", "1"}}, {{"X-A", "1\r\nX-Evil: 1"}}, {{"X A", "1"}}, {{"", "1"}},
        {{"X-A", std::string("a\0b", 3)}}, {{"X-A", "1\nX-Evil: 1"}},
    };
    for (const auto &headers : bad) {
        const TransferResult r = get("/refused", headers);
        EXPECT_TRUE(r.transportFailed);
        EXPECT_EQ(r.statusCode, -1);
    }
    EXPECT_THAT(get("/order").body, ::testing::Not(HasSubstr("refused")));
    EXPECT_TRUE(urlsession::isHeaderName("X-Custom_1.a~"));
    EXPECT_TRUE(urlsession::isHeaderValue("text with spaces\t and tabs"));
}

TEST_F(UrlSession, RedirectsOnlyToHttpAndDecompresses) {
    const TransferResult followed = get("/redirect?to=/echo");
    EXPECT_EQ(followed.statusCode, 200);
    EXPECT_THAT(followed.body, HasSubstr("\"method\""));
    EXPECT_EQ(header(followed, "Location"), "<none>"); // fields of the last response only

    const TransferResult toFile = get("/redirect?to=file:///etc/passwd");
    EXPECT_TRUE(toFile.transportFailed);
    EXPECT_THAT(toFile.body, ::testing::Not(HasSubstr("root:")));

    std::string plain;
    for (int i = 0; i < 100; ++i) plain += "compressed ";
    EXPECT_EQ(get("/gzip").body, plain);
}

TEST_F(UrlSession, StalledBodyEndsAtTheIdleTimeOut) {
    TransferRequest request;
    request.url = server.url("/stall");
    request.timeoutSeconds = 1.0;
    const auto start = std::chrono::steady_clock::now();
    const TransferResult r = run(request);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.transportFailed);
    EXPECT_FALSE(r.errorText.empty());
    EXPECT_EQ(r.errorText, "The request timed out.");
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(UrlSession, ClosedPortFailsWithTheLibraryText) {
    TransferRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    const TransferResult r = run(request);
    EXPECT_TRUE(r.transportFailed);
    EXPECT_EQ(r.statusCode, -1);
    EXPECT_THAT(r.errorText, HasSubstr("127.0.0.1"));
}

TEST_F(UrlSession, FailureHookFailsMatchingTransfers) {
    urlsession::setFailureHook([](const std::string &url) -> std::optional<std::string> {
        if (url.find("/hooked") != std::string::npos) return std::string("injected");
        return std::nullopt;
    });
    EXPECT_EQ(get("/hooked").errorText, "injected");
    EXPECT_FALSE(get("/status/200").transportFailed);
    urlsession::setFailureHook(nullptr);
}

// The store follows the cookie rules: path, expiry, Domain of another site, host-only.
TEST_F(UrlSession, CookieStoreMatchesByTheRules) {
    get("/setcookie?c=plain%3D1&c=scoped%3D2%3B%20Path%3D%2Fcookies%2Fsub&c=gone%3D3%3B%20Max-Age%3D0"
        "&c=foreign%3D4%3B%20Domain%3Devil.example&c=later%3D5%3B%20Max-Age%3D3600");
    const std::string sent = get("/cookies").body;
    EXPECT_THAT(sent, HasSubstr("plain=1"));
    EXPECT_THAT(sent, HasSubstr("later=5"));
    EXPECT_THAT(sent, ::testing::Not(HasSubstr("scoped")));
    EXPECT_THAT(sent, ::testing::Not(HasSubstr("gone")));
    EXPECT_THAT(sent, ::testing::Not(HasSubstr("foreign")));
    EXPECT_THAT(get("/cookies/sub").body, HasSubstr("scoped=2"));

    // Primed lines count like received ones; an expired line is dropped.
    urlsession::CookieStore::prime({"127.0.0.1\tFALSE\t/\tFALSE\t0\tprimed\tyes",
                                    "127.0.0.1\tFALSE\t/\tFALSE\t1\told\tno"});
    const std::string primed = get("/cookies").body;
    EXPECT_THAT(primed, HasSubstr("primed=yes"));
    EXPECT_THAT(primed, ::testing::Not(HasSubstr("old=no")));
    bool listed = false;
    for (const auto &line : urlsession::CookieStore::lines()) listed = listed || line.find("\tlater\t5") != std::string::npos;
    EXPECT_TRUE(listed);
}

// The store keeps 180 cookies of one domain and 3,000 in all, as browsers do, the oldest going
// first; a cookie a response sets again keeps its age, and those of one response are as old as
// their order there.
TEST_F(UrlSession, CookieStoreKeepsItsBoundsOldestFirst) {
    const auto names = [](const std::vector<std::string> &lines) {
        std::set<std::string> out;
        for (const std::string &line : lines) {
            std::istringstream columns(line);
            std::string domain, column;
            std::getline(columns, domain, '\t');
            for (int i = 1; i < 6; ++i) std::getline(columns, column, '\t');
            out.insert(domain + " " + column);
        }
        return out;
    };
    std::vector<std::string> primed;
    for (int d = 0; d < 31; ++d) {
        for (int i = 0; i < 100; ++i) {
            primed.push_back("d" + std::to_string(d) + ".example\tFALSE\t/\tFALSE\t0\tc" + std::to_string(i) + "\tv");
        }
    }
    urlsession::CookieStore::prime(primed);
    std::set<std::string> held = names(urlsession::CookieStore::lines());
    EXPECT_EQ(held.size(), urlsession::CookieStore::MAX_TOTAL);
    EXPECT_EQ(held.count("d0.example c99"), 0U);
    EXPECT_EQ(held.count("d1.example c0"), 1U);

    urlsession::CookieStore::clear();
    const auto setting = [](int from, int to, const std::string &also = "") {
        std::string path = "/setcookie?" + also;
        for (int i = from; i < to; ++i) path += "&c=k" + std::to_string(i) + "%3Dv";
        return path;
    };
    get(setting(0, 50));
    get(setting(50, 100));
    get(setting(100, 149, "c=k0%3Dagain"));
    get(setting(150, 200));
    held = names(urlsession::CookieStore::lines());
    EXPECT_EQ(held.size(), urlsession::CookieStore::MAX_PER_DOMAIN);
    for (int i : {0, 1, 18}) EXPECT_EQ(held.count("127.0.0.1 k" + std::to_string(i)), 0U) << i;
    for (int i : {19, 99, 100, 148, 199}) EXPECT_EQ(held.count("127.0.0.1 k" + std::to_string(i)), 1U) << i;
}

} // namespace
} // namespace ox::test
