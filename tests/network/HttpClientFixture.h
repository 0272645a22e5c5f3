#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "base/Log.h"
#include "layers/url-session/CookieStore.h"
#include "network/HttpClient.h"
#include "base/FileUtils.h"
#include "support/StubApplication.h"
#include "support/TestHttpServer.h"

namespace ox::test {

// What a callback saw of one response.
struct Delivery {
    std::string tag;
    bool succeeded{false};
    int64_t code{0};
    std::string header;
    std::string body;
    std::string error;
};

// A current application whose engine-thread queue the test pumps, the test server, a writable
// folder of the test's own, and a fresh client.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        if (!FileUtils::getInstance()) createFileUtils();
        dir = std::filesystem::temp_directory_path() /
              ("ox-http-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        savedWritable = FileUtils::getInstance()->getWritablePath();
        FileUtils::getInstance()->setWritablePath(dir.string() + "/");
        const char *argv[] = {"test"};
        app = std::static_pointer_cast<SchedulerApplication>(
            ApplicationManager::getInstance()->createApplication<SchedulerApplication>(1, argv));
        urlsession::CookieStore::clear();
        client = network::HttpClient::getInstance();
    }
    void TearDown() override {
        network::HttpClient::destroyInstance();
        app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        ApplicationManager::getInstance()->releaseAllApplications();
        FileUtils::getInstance()->setWritablePath(savedWritable);
        std::filesystem::remove_all(dir);
    }

    // A request whose response is recorded in deliveries.
    network::HttpRequest *request(network::HttpRequest::Type type, const std::string &url, const std::string &tag = {}) {
        auto *r = new network::HttpRequest();
        r->setRequestType(type);
        r->setUrl(url);
        r->setTag(tag);
        r->setResponseCallback([this](network::HttpClient *, network::HttpResponse *response) {
            Delivery d;
            d.tag = response->getHttpRequest()->getTag();
            d.succeeded = response->isSucceed();
            d.code = response->getResponseCode();
            d.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
            d.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
            d.error = response->getErrorBuffer();
            deliveries.push_back(d);
        });
        return r;
    }
    Delivery immediate(network::HttpRequest *r) {
        r->addRef();
        const size_t before = deliveries.size();
        client->sendImmediate(r);
        r->release();
        EXPECT_TRUE(pumpUntil([&] { return deliveries.size() > before; }));
        return deliveries.empty() ? Delivery{} : deliveries.back();
    }

    template <typename Pred>
    bool pumpUntil(Pred &&pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    TestHttpServer server;
    std::filesystem::path dir;
    std::string savedWritable;
    std::shared_ptr<SchedulerApplication> app;
    network::HttpClient *client{nullptr};
    std::vector<Delivery> deliveries;
};

} // namespace ox::test
