// TLS transfers: verification always on, a pinned certificate as the only anchor.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "layers/url-session/CookieStore.h"
#include "layers/url-session/UrlSession.h"
#include "support/TestHttpServer.h"

namespace ox::test {
namespace {

using urlsession::TransferRequest;
using urlsession::TransferResult;
using ::testing::HasSubstr;

std::vector<uint8_t> readBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UrlSessionTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                          ("ox-url-session-certs-" + std::to_string(::getpid())));
        ASSERT_TRUE(makeTestCertificates(*certs));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*certs);
        delete certs;
    }
    static std::string cert(const char *name) { return (*certs / name).string(); }

    static TransferResult get(const std::string &url, std::optional<std::vector<uint8_t>> pin) {
        TransferRequest request;
        request.url = url;
        request.pinnedDer = std::move(pin);
        TransferResult result;
        urlsession::perform(request, result);
        return result;
    }

    static std::filesystem::path *certs;
};
std::filesystem::path *UrlSessionTls::certs = nullptr;

TEST_F(UrlSessionTls, PinIsTheOnlyAnchor) {
    TestHttpServer server(cert("server.pem"), cert("server.key"));
    ASSERT_NE(server.port(), 0);
    const std::string url = server.url("/status/200", "https");
    struct Case {
        const char *name;
        std::optional<std::vector<uint8_t>> pin;
        bool succeeds;
    } cases[] = {
        {"right pin", readBytes(*certs / "testca.der"), true},
        {"wrong pin", readBytes(*certs / "otherca.der"), false},
        {"unreadable pin", std::vector<uint8_t>{}, false},
        {"garbage pin", std::vector<uint8_t>{1, 2, 3}, false},
        {"no pin: system store", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TransferResult r = get(url, c.pin);
        EXPECT_EQ(r.transportFailed, !c.succeeds) << r.errorText;
        EXPECT_EQ(r.statusCode, c.succeeds ? 200 : -1);
        EXPECT_EQ(r.errorText.empty(), c.succeeds);
    }
}

TEST_F(UrlSessionTls, HostNameIsChecked) {
    TestHttpServer server(cert("wronghost.pem"), cert("wronghost.key"));
    ASSERT_NE(server.port(), 0);
    const TransferResult r = get(server.url("/status/200", "https"), readBytes(*certs / "testca.der"));
    EXPECT_TRUE(r.transportFailed);
}

TEST_F(UrlSessionTls, SecureCookiesTravelOnlyOverHttps) {
    urlsession::CookieStore::clear();
    TestHttpServer tls(cert("server.pem"), cert("server.key"), "127.0.0.2");
    TestHttpServer plain({}, {}, "127.0.0.2");
    const auto pin = readBytes(*certs / "testca.der");
    get(tls.url("/setcookie?c=s%3D1%3B%20Secure&c=p%3D2", "https"), pin);
    const std::string overTls = get(tls.url("/cookies", "https"), pin).body;
    EXPECT_THAT(overTls, HasSubstr("s=1"));
    EXPECT_THAT(overTls, HasSubstr("p=2"));
    EXPECT_EQ(get(plain.url("/cookies"), std::nullopt).body, "p=2");
}

} // namespace
} // namespace ox::test
