#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "base/Log.h"
#include "base/Object.h"
#include "base/xxtea/xxtea.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/EventDispatcher.h"
#include "bindings/manual/jsb_global.h"
#include "bindings/manual/jsb_global_init.h"
#include "bindings/manual/jsb_module_register.h"
#include "base/FileUtils.h"
#include "support/CaptureStdout.h"
#include "support/StubApplication.h"

namespace ox::test {

// A compiled script as the packer makes it: XXTEA over the (maybe gzip-compressed) text.
inline std::string encryptScript(const std::string &plain, const std::string &key) {
    uint32_t length = 0;
    unsigned char *bytes = xxtea_encrypt(reinterpret_cast<const unsigned char *>(plain.data()),
                                         static_cast<uint32_t>(plain.size()),
                                         reinterpret_cast<const unsigned char *>(key.data()),
                                         static_cast<uint32_t>(key.size()), &length);
    std::string out(reinterpret_cast<char *>(bytes), length);
    std::free(bytes);
    return out;
}

// The current application of the script environment; it keeps the arguments it was started with.
class TestApplication : public SchedulerApplication {
public:
    std::vector<std::string> getArguments() const override { return argv; }
    void setArgumentsInternal(int argc, const char **args) override { argv.assign(args, args + argc); }

    std::vector<std::string> argv;
};

// A script engine started the way the application starts it, a temporary folder for files,
// and a current application whose engine-thread queue the test pumps.
class ScriptEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLevel = Log::slogLevel;
        if (!FileUtils::getInstance()) createFileUtils();
        const char *argv[] = {"game", "--frames", "3"};
        app = std::static_pointer_cast<TestApplication>(
            ApplicationManager::getInstance()->createApplication<TestApplication>(3, argv));
        // A parameterised test's name holds a '/': it would make a nested folder whose parent
        // nothing removes.
        std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(testName.begin(), testName.end(), '/', '_');
        dir = std::filesystem::temp_directory_path() /
              ("ox-scriptenv-" + std::to_string(::getpid()) + "-" + testName);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Files a test's scripts write (the local-storage database among them) stay in its own
        // folder, never in the user's documents that every test process would share.
        savedWritablePath = FileUtils::getInstance()->getWritablePath();
        FileUtils::getInstance()->setWritablePath(dir.string() + "/");
        engine = std::make_unique<se::ScriptEngine>();
        beforeStart();
        start();
    }
    void TearDown() override {
        EventDispatcher::destroy();
        engine.reset();
        // What script destroyed and no frame came to free, as the engine frees it when it ends.
        OXObject::deferredDestroy();
        FileUtils::getInstance()->setWritablePath(savedWritablePath);
        std::filesystem::remove_all(dir);
        ApplicationManager::getInstance()->releaseAllApplications();
        storeScriptDecryptionKey("");
        Log::slogLevel = savedLevel;
    }

    // What a test arranges on the new engine before it starts (hooks, callbacks).
    virtual void beforeStart() {}
    // Queues the binding modules for the start (a test may watch each registration).
    virtual void registerModules() { jsb_register_all_modules(); }

    void start() {
        jsb_init_file_operation_delegate();
        registerModules();
        EventDispatcher::init();
        ASSERT_TRUE(engine->start());
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::string write(const std::string &name, const std::string &bytes) const {
        const auto p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    se::Value eval(const std::string &source) {
        se::Value result;
        engine->evalString(source.c_str(), static_cast<uint32_t>(source.size()), &result);
        return result;
    }
    double number(const std::string &source) { return eval(source).toNumber(); }
    std::string text(const std::string &source) { return eval(source).toStringForce(); }

    // Runs the engine-thread queue until pred holds or 20 seconds pass: a hang check, far above
    // what any wait takes on an idle machine (a second at most), as a loaded one needs.
    template <typename Pred>
    bool pumpUntil(Pred &&pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    template <typename Fn>
    static std::vector<std::string> logLines(Fn &&fn) {
        std::vector<std::string> lines;
        for (const auto &line : splitLines(captureStdout(std::forward<Fn>(fn)))) lines.push_back(withoutTime(line));
        return lines;
    }

    std::shared_ptr<TestApplication> app;
    std::unique_ptr<se::ScriptEngine> engine;
    std::filesystem::path dir;
    std::string savedWritablePath;
    int32_t savedLevel{0};
};

} // namespace ox::test
