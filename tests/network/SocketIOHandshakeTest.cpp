#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "HttpClientFixture.h"
#include "SocketIOTestSupport.h"
#include "network/SocketIO.h"

namespace ox::test {
namespace {

// A handshake to a port where nothing listens. Delivered, it fails and close handling gives the
// client back; dropped undelivered because the engine stopped delivering, the connection ends all
// the same and lets go of its client instead of keeping both alive for good.
TEST_F(HttpClientTest, SocketIOHandshakeLetsGoOfItsClientDeliveredOrNot) {
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    for (const bool delivered : {true, false}) {
        SCOPED_TRACE(delivered ? "delivered" : "dropped undelivered");
        network::test::SocketIORecorder recorder;
        IntrusivePtr<network::SIOClient> endpoint(network::SocketIO::getInstance()->connect(url, recorder, ""));
        ASSERT_TRUE(endpoint);
        endpoint->addRef(); // the creator's, taken as script's connect takes it
        if (delivered) {
            EXPECT_TRUE(pumpUntil([&] { return !recorder.heard.empty() && recorder.heard.back() == "/ close"; }));
        } else {
            network::HttpClient::destroyInstance(); // from now on nothing is delivered
        }
        // Whatever was posted before the client went is dropped unrun, as a stopping engine does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (endpoint->getRefCount() > 1 && std::chrono::steady_clock::now() < deadline) {
            app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(endpoint->getRefCount(), 1U) << "the connection still holds its client";
        EXPECT_FALSE(endpoint->isConnected());
    }
}

} // namespace
} // namespace ox::test
