#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "application/ApplicationManager.h"
#include "base/Ptr.h"
#include "network/PeerProcess.h"
#include "network/WebSocket.h"
#include "base/FileUtils.h"
#include "support/StubApplication.h"

namespace {

using ox::IntrusivePtr;
using ox::network::WebSocket;

class Outcome : public WebSocket::Delegate {
public:
    void onOpen(WebSocket *) override { events += "open;"; }
    void onMessage(WebSocket *, const WebSocket::Data &) override { events += "message;"; }
    void onClose(WebSocket *, uint16_t code, const std::string &reason, bool clean) override {
        events += "close " + std::to_string(code) + " " + reason + (clean ? " clean;" : ";");
    }
    void onError(WebSocket *, const WebSocket::ErrorCode &) override { events += "error;"; }
    std::string events;
};

// wss:// peers with certificates from a test CA made here: one valid for "localhost", one expired,
// one for another host.
class WebSocketTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("ox-wss-" + std::to_string(::getpid())));
        if (!ox::test::makeTestCertificates(*dir)) return;
        valid = new ox::test::PeerProcess({"--tls", (*dir / "server.pem").string(), (*dir / "server.key").string()});
        expired = new ox::test::PeerProcess({"--tls", (*dir / "expired.pem").string(), (*dir / "server.key").string()});
        otherHost = new ox::test::PeerProcess({"--tls", (*dir / "wronghost.pem").string(), (*dir / "wronghost.key").string()});
    }
    static void TearDownTestSuite() {
        delete valid;
        delete expired;
        delete otherHost;
        std::filesystem::remove_all(*dir);
        delete dir;
    }
    void SetUp() override {
        ASSERT_TRUE(valid && valid->port && expired && expired->port && otherHost && otherHost->port) << "openssl or the peer failed";
        if (!ox::FileUtils::getInstance()) ox::createFileUtils();
        app = std::static_pointer_cast<ox::test::SchedulerApplication>(
            ox::ApplicationManager::getInstance()->createApplication<ox::test::SchedulerApplication>(0, nullptr));
    }
    void TearDown() override { ox::ApplicationManager::getInstance()->releaseAllApplications(); }

    // The events of one connection attempt, up to its open or its close.
    std::string attempt(const std::string &host, int port, const std::string &caFile) {
        Outcome outcome;
        IntrusivePtr<WebSocket> ws(new WebSocket());
        EXPECT_TRUE(ws->init(outcome, "wss://" + host + ":" + std::to_string(port) + "/echo", nullptr, caFile));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (outcome.events.find("open") == std::string::npos && outcome.events.find("close") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string events = outcome.events;
        if (ws->getReadyState() == WebSocket::ReadyState::OPEN) ws->close();
        return events;
    }

    static std::filesystem::path *dir;
    static ox::test::PeerProcess *valid;
    static ox::test::PeerProcess *expired;
    static ox::test::PeerProcess *otherHost;
    std::shared_ptr<ox::test::SchedulerApplication> app;
};
std::filesystem::path *WebSocketTlsTest::dir = nullptr;
ox::test::PeerProcess *WebSocketTlsTest::valid = nullptr;
ox::test::PeerProcess *WebSocketTlsTest::expired = nullptr;
ox::test::PeerProcess *WebSocketTlsTest::otherHost = nullptr;

TEST_F(WebSocketTlsTest, OnlyATrustedValidCertificateForTheHostOpens) {
    const std::string ca = (*dir / "testca.pem").string();
    const std::string failed = "error;close 0 onerror clean;";
    EXPECT_EQ(attempt("localhost", valid->port, ca), "open;");
    EXPECT_EQ(attempt("localhost", valid->port, ""), failed);                              // system store
    EXPECT_EQ(attempt("localhost", valid->port, (*dir / "otherca.pem").string()), failed); // other CA
    EXPECT_EQ(attempt("localhost", valid->port, (*dir / "missing.pem").string()), failed);  // falls back
    EXPECT_EQ(attempt("localhost", otherHost->port, ca), failed);                          // other host name
    EXPECT_EQ(attempt("localhost", expired->port, ca), failed);
}

} // namespace
