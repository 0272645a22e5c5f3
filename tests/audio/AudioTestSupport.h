#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "application/ApplicationManager.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "layers/audio-decoder/AudioFileReader.h"
#include "base/FileUtils.h"
#include "support/AudioFixtures.h"
#include "support/CaptureStdout.h"
#include "support/StubApplication.h"

namespace ox::test {

// Holds every file open until released, so a test can act while loads are in progress.
class OpenGate {
public:
    OpenGate() {
        layers::setAudioFileOpener([this](const std::string &path, int *error) {
            std::unique_lock<std::mutex> lock(_mutex);
            _condition.wait(lock, [this] { return _open; });
            lock.unlock();
            return layers::openAudioFileDirect(path, error);
        });
    }
    ~OpenGate() {
        release();
        layers::setAudioFileOpener(nullptr);
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _open = true;
        }
        _condition.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _open{false};
};

// A current application whose engine-thread queue and timers the test drives by hand, and an
// audio facade put back to its defaults after each test.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLevel = Log::slogLevel;
        if (!FileUtils::getInstance()) createFileUtils();
        app = std::static_pointer_cast<SchedulerApplication>(
            ApplicationManager::getInstance()->createApplication<SchedulerApplication>(0, nullptr));
        mainThread = std::this_thread::get_id();
    }
    void TearDown() override {
        AudioEngine::end();
        AudioEngine::setEnabled(true);
        AudioEngine::setMaxAudioInstance(24);
        AudioEngine::setVolumeFactor(1.0F);
        layers::setAudioFileOpener(nullptr);
        ApplicationManager::getInstance()->releaseAllApplications();
        Log::slogLevel = savedLevel;
    }

    Scheduler &scheduler() { return *app->engine->scheduler; }

    // Runs engine frames (timers, then the engine-thread queue) until done() or the time is up.
    bool pumpUntil(const std::function<bool()> &done, double seconds = 3.0) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        auto last = Clock::now();
        while (Clock::now() < deadline) {
            const auto now = Clock::now();
            scheduler().update(std::chrono::duration<float>(now - last).count());
            last = now;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    void pumpFor(double seconds) { pumpUntil([] { return false; }, seconds); }

    std::shared_ptr<SchedulerApplication> app;
    std::thread::id mainThread;
    int32_t savedLevel{3};
};

} // namespace ox::test
