// The HTTP client's two paths, its request and response records, pinning and retirement.
#include <gmock/gmock.h>

#include <cstring>

#include "HttpClientFixture.h"
#include "layers/url-session/UrlSession.h"
#include "support/CaptureStdout.h"

namespace ox::test {
namespace {

using network::HttpRequest;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST_F(HttpClientTest, HeaderLinesBecomeFields) {
    struct Case {
        const char *line;
        const char *sent; // as the echo lists it
    } cases[] = {
        {"X-Trailing: value\n", "[\"X-Trailing\", \"value\"]"},
        {"X-Empty:", "[\"X-Empty\", \"\"]"},
        {"NoColon", "[\"NoColon\", \"NoColon\"]"},
        {"X-Later: second", "[\"X-Later\", \"second\"]"},
    };
    HttpRequest *r = request(HttpRequest::Type::GET, server.url("/echo"));
    std::vector<std::string> lines{"X-Later: first"};
    for (const auto &c : cases) lines.emplace_back(c.line);
    r->setHeaders(lines);
    const Delivery d = immediate(r);
    for (const auto &c : cases) EXPECT_THAT(d.body, HasSubstr(c.sent)) << c.line;
    EXPECT_THAT(d.body, Not(HasSubstr("first")));
}

TEST_F(HttpClientTest, InjectedHeaderFailsTheRequestUnsent) {
    HttpRequest *r = request(HttpRequest::Type::GET, server.url("/injected"));
    r->setHeaders({"X-A: 1\r\nX-Evil: 2"});
    const Delivery d = immediate(r);
    EXPECT_FALSE(d.succeeded);
    EXPECT_EQ(d.code, -1);
    EXPECT_THAT(immediate(request(HttpRequest::Type::GET, server.url("/order"))).body, Not(HasSubstr("injected")));
}

TEST_F(HttpClientTest, HeaderTextStatusAndErrorStatuses) {
    const Delivery multi = immediate(request(HttpRequest::Type::GET, server.url("/multi")));
    EXPECT_THAT(multi.header, StartsWith("HTTP/1.1 200 OK\n"));
    EXPECT_THAT(multi.header, HasSubstr("\nX-Multi: a, b"));
    EXPECT_NE(multi.header.back(), '\n');

    const Delivery bare = immediate(request(HttpRequest::Type::GET, server.url("/bare")));
    EXPECT_EQ(bare.header, "HTTP/1.1 200 OK");
    EXPECT_EQ(bare.body, "bare body");

    const Delivery missing = immediate(request(HttpRequest::Type::GET, server.url("/status/404")));
    EXPECT_TRUE(missing.succeeded);
    EXPECT_EQ(missing.code, 404);
    EXPECT_THAT(missing.header, StartsWith("HTTP/1.1 404 Not Found\n"));
    EXPECT_EQ(missing.body, "status 404");
}

TEST_F(HttpClientTest, BodyOnlyForBodyMethods) {
    struct Case {
        HttpRequest::Type type;
        const char *data;
        const char *method;
        const char *body; // base64 as the echo reports it
    } cases[] = {
        {HttpRequest::Type::GET, "ignored", "GET", ""},
        {HttpRequest::Type::POST, "", "POST", ""},
        {HttpRequest::Type::POST, "abc", "POST", "YWJj"},
        {HttpRequest::Type::PUT, "abc", "PUT", "YWJj"},
        {HttpRequest::Type::PATCH, "abc", "PATCH", "YWJj"},
        {HttpRequest::Type::DELETE, "abc", "DELETE", ""},
        {HttpRequest::Type::UNKNOWN, "abc", "GET", ""},
    };
    for (const auto &c : cases) {
        HttpRequest *r = request(c.type, server.url("/echo"));
        r->setRequestData(c.data, std::strlen(c.data));
        const Delivery d = immediate(r);
        EXPECT_THAT(d.body, HasSubstr(std::string("\"method\": \"") + c.method + "\"")) << c.method;
        EXPECT_THAT(d.body, HasSubstr(std::string("\"body\": \"") + c.body + "\"")) << c.method;
    }
}

TEST_F(HttpClientTest, TransportFailureCarriesTheErrorText) {
    const Delivery closed =
        immediate(request(HttpRequest::Type::GET, "http://127.0.0.1:" + std::to_string(closedPort()) + "/"));
    EXPECT_FALSE(closed.succeeded);
    EXPECT_EQ(closed.code, -1);
    EXPECT_FALSE(closed.error.empty());
    EXPECT_EQ(closed.header, "");

    urlsession::setFailureHook([](const std::string &) { return std::optional<std::string>(std::string(400, 'e')); });
    const Delivery longText = immediate(request(HttpRequest::Type::GET, server.url("/status/200")));
    urlsession::setFailureHook(nullptr);
    EXPECT_EQ(longText.error, std::string(255, 'e'));
}

TEST_F(HttpClientTest, QueuedPathDeliversInSendOrder) {
    const char *paths[] = {"/slow?ms=300", "/status/201", "/status/202"};
    for (const char *path : paths) client->send(request(HttpRequest::Type::GET, server.url(path), path));
    ASSERT_TRUE(pumpUntil([&] { return deliveries.size() == 3; }));
    EXPECT_EQ(deliveries[0].tag, "/slow?ms=300");
    EXPECT_EQ(deliveries[1].code, 201);
    EXPECT_EQ(deliveries[2].code, 202);
}

TEST_F(HttpClientTest, NullRequestsAreIgnored) {
    client->send(nullptr);
    client->sendImmediate(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
    EXPECT_TRUE(deliveries.empty());
}

// Queued requests ahead of the retirement are still transferred, in order, but nobody hears.
TEST_F(HttpClientTest, RetirementWithRequestsQueued) {
    for (const char *path : {"/status/211", "/status/212", "/status/213"}) {
        client->send(request(HttpRequest::Type::GET, server.url(path)));
    }
    network::HttpClient::destroyInstance();
    const int32_t saved = Log::slogLevel;
    Log::slogLevel = 4;
    const std::string second = captureStdout([] { network::HttpClient::destroyInstance(); });
    Log::slogLevel = saved;
    EXPECT_THAT(second, HasSubstr("HttpClient singleton is nullptr"));

    urlsession::TransferRequest orderRequest;
    orderRequest.url = server.url("/order");
    urlsession::TransferResult order;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
        urlsession::perform(orderRequest, order);
    } while (order.body.find("213") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    const size_t at211 = order.body.find("211");
    const size_t at212 = order.body.find("212");
    EXPECT_LT(at211, at212);
    EXPECT_LT(at212, order.body.find("213"));
    app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
    EXPECT_TRUE(deliveries.empty());
}

class HttpClientPinTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        ASSERT_TRUE(makeTestCertificates(dir / "certs"));
        savedPaths = FileUtils::getInstance()->getOriginalSearchPaths();
        FileUtils::getInstance()->addSearchPath(dir.string(), true);
    }
    void TearDown() override {
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        HttpClientTest::TearDown();
    }
    std::vector<std::string> savedPaths;
};

// The CA file's name without its extension, with ".der", through the file utilities.
TEST_F(HttpClientPinTest, PinnedCertificateFromTheFileUtilities) {
    TestHttpServer tls((dir / "certs/server.pem").string(), (dir / "certs/server.key").string());
    const std::string url = tls.url("/status/200", "https");
    struct Case {
        const char *caFile;
        int64_t code;
    } cases[] = {
        {"certs/testca.pem", 200},  {"certs/testca", 200},   {"certs/otherca.pem", -1},
        {"certs/missing.pem", -1},  {"", -1}, // no pin: the system store does not know the test CA
    };
    for (const auto &c : cases) {
        client->setSSLVerification(c.caFile);
        EXPECT_EQ(client->getSSLVerification(), c.caFile);
        EXPECT_EQ(immediate(request(HttpRequest::Type::GET, url)).code, c.code) << c.caFile;
    }
}

} // namespace
} // namespace ox::test
