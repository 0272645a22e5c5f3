#pragma once

// A hot-update manager against release_server.py: an application whose scheduler the test
// pumps, a temporary storage folder, an initial manifest in a package folder, and the events.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/ApplicationManager.h"
#include "extensions/assets-manager/AssetsManagerEx.h"
#include "base/FileUtils.h"
#include "support/PumpUntil.h"
#include "support/StubApplication.h"
#include "support/TestHttpServer.h"

namespace ox::test {

namespace fs = std::filesystem;
using extension::AssetsManagerEx;
using Code = extension::EventAssetsManagerEx::EventCode;
using State = AssetsManagerEx::State;

struct SeenEvent {
    Code code;
    std::string assetId;
    std::string message;
};

inline std::string httpGet(const std::string &url) {
    std::string body;
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *out) {
        static_cast<std::string *>(out)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}

inline std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files below a folder with their md5, as the server's tree route lists a release; the
// manager's own manifest files are left out.
std::map<std::string, std::string> treeOf(const fs::path &root);
std::map<std::string, std::string> releaseTree(const std::string &json);

class HotUpdateTest : public ::testing::Test {
protected:
    static std::unique_ptr<TestHttpServer> server;

    static void SetUpTestSuite() {
        server = std::make_unique<TestHttpServer>(std::vector<std::string>{OX_RELEASE_PYTHON, OX_RELEASE_SERVER});
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ASSERT_NE(server->port(), 0);
        if (!FileUtils::getInstance()) createFileUtils();
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        dir = fs::temp_directory_path() / ("ox-hotupdate-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "package");
        storage = (dir / "storage").string();
        control("reset=1&latest=v1");
        writeInitialManifest();
        const char *argv[] = {"test"};
        app = std::static_pointer_cast<SchedulerApplication>(
            ApplicationManager::getInstance()->createApplication<SchedulerApplication>(1, argv));
    }
    void TearDown() override {
        managers.clear();
        pump([] { return false; }, std::chrono::milliseconds(20)); // let late completions run
        app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        ApplicationManager::getInstance()->releaseAllApplications();
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        fs::remove_all(dir);
    }

    void writeInitialManifest(const std::string &extra = "") {
        std::ofstream(dir / "package" / "project.manifest", std::ios::trunc)
            << R"({"packageUrl":")" << server->url("/v0/pkg") << R"(","remoteManifestUrl":")"
            << server->url("/latest/project.manifest") << R"(","remoteVersionUrl":")"
            << server->url("/latest/version.manifest") << R"(","version":"0.9","assets":{})" << extra << "}";
    }
    std::string initialManifest() const { return (dir / "package" / "project.manifest").string(); }

    static void control(const std::string &query) { httpGet(server->url("/control?" + query)); }
    static std::string stats() { return httpGet(server->url("/stats")); }
    static std::map<std::string, std::string> release(const std::string &name) {
        return releaseTree(httpGet(server->url("/" + name + "/tree")));
    }

    // Loads the initial manifest unless asked not to (the test then loads one itself).
    AssetsManagerEx *make(bool withManifest = true) {
        IntrusivePtr<AssetsManagerEx> manager = new AssetsManagerEx(withManifest ? initialManifest() : "", storage);
        manager->setEventCallback([this](extension::EventAssetsManagerEx *event) {
            events.push_back({event->getEventCode(), event->getAssetId(), event->getMessage()});
        });
        managers.push_back(manager);
        return manager.get();
    }

    template <typename Pred>
    bool pump(Pred &&pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return pumpUntil(*app->engine->scheduler, pred, limit);
    }
    bool pumpUntilEvent(Code code) {
        return pump([&] {
            for (const auto &event : events) {
                if (event.code == code) return true;
            }
            return false;
        });
    }
    // The events that end or mark a flow, in order: everything but progress and single files.
    std::vector<Code> milestones() const {
        std::vector<Code> out;
        for (const auto &event : events) {
            if (event.code != Code::PROGRESS && event.code != Code::FILE_UPDATED && event.code != Code::FILE_FAILED) {
                out.push_back(event.code);
            }
        }
        return out;
    }
    std::vector<std::string> ids(Code code) const {
        std::vector<std::string> out;
        for (const auto &event : events) {
            if (event.code == code) out.push_back(event.assetId);
        }
        return out;
    }

    std::shared_ptr<SchedulerApplication> app;
    fs::path dir;
    std::string storage;
    std::vector<std::string> savedPaths;
    std::vector<SeenEvent> events;
    std::vector<IntrusivePtr<AssetsManagerEx>> managers;
};

} // namespace ox::test
