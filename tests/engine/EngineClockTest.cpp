// The game clock against the wall clock: real frames of Engine::tick, paced by the real clock,
// drive script time-outs and heartbeats that a local server measures in real time. Presenting
// returns at once here (no window), so the frames sleep most of their interval.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformFixture.h"
#include "application/ApplicationManager.h"
#include "audio/AudioEngine.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "bindings/manual/jsb_global_init.h"
#include "bindings/manual/jsb_module_register.h"
#include "engine/Engine.h"
#include "engine/internal/FrameClock.h"
#include "network/PeerProcess.h"
#include "network/SocketIO.h"
#include "support/StubApplication.h"
#include "support/TestHttpServer.h"

namespace ox::test {
namespace {

using Clock = std::chrono::steady_clock;

// One second of silence: 44100 Hz, mono, 16 bits.
std::string writeOneSecondWav() {
    const uint32_t rate = 44100;
    const uint32_t dataSize = rate * 2;
    std::vector<char> bytes(44 + dataSize, 0);
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    std::copy_n("RIFF", 4, bytes.begin());
    put(4, 36 + dataSize, 4);
    std::copy_n("WAVEfmt ", 8, bytes.begin() + 8);
    put(16, 16, 4);
    put(20, 1, 2); // PCM
    put(22, 1, 2);
    put(24, rate, 4);
    put(28, rate * 2, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    std::copy_n("data", 4, bytes.begin() + 36);
    put(40, dataSize, 4);
    const auto path = std::filesystem::temp_directory_path() / ("ox-engine-clock-" + std::to_string(::getpid()) + ".wav");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// The current application, with the real engine as its engine.
class EngineApplication : public StubApplication {
public:
    std::shared_ptr<BaseEngine> getEngine() const override { return engine; }
    std::shared_ptr<Engine> engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
};

class EngineClockTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        internal::resetFrameTiming();
        app = std::static_pointer_cast<EngineApplication>(
            ApplicationManager::getInstance()->createApplication<EngineApplication>(0, nullptr));
        engine = app->engine.get();
        ASSERT_EQ(engine->init(), 0);
        jsb_init_file_operation_delegate();
        jsb_register_all_modules();
        ASSERT_TRUE(se::ScriptEngine::getInstance()->start());
    }
    void TearDown() override {
        network::SocketIO::destroyInstance();
        engine = nullptr;
        app.reset();
        ApplicationManager::getInstance()->releaseAllApplications();
        internal::resetFrameTiming();
        PlatformTest::TearDown();
    }

    se::Value eval(const std::string &source) {
        se::Value result;
        se::ScriptEngine::getInstance()->evalString(source.c_str(), static_cast<uint32_t>(source.size()), &result);
        return result;
    }
    // Frames until the script condition holds or the limit passes; the wall time they took.
    double framesUntil(const std::string &condition, std::chrono::milliseconds limit) {
        const auto start = Clock::now();
        while (!eval(condition).toBoolean() && Clock::now() - start < limit) engine->tick();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    std::shared_ptr<EngineApplication> app;
    Engine *engine{nullptr};
};

TEST_F(EngineClockTest, AOneSecondRequestTimeOutFiresAfterOneSecondOfWallTime) {
    TestHttpServer server;
    ASSERT_NE(server.port(), 0);
    eval("var events = []; var x = new jsb.XMLHttpRequest(); x.timeout = 1000;"
         "['timeout', 'error', 'load'].forEach(function (n) { x['on' + n] = function () { events.push(n); }; });"
         "x.open('GET', '" + server.url("/stall") + "');");
    const auto sent = Clock::now();
    eval("x.send();");
    framesUntil("events.length > 0", std::chrono::milliseconds(4000));
    const double elapsed = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_EQ(eval("events.join(' ')").toStringForce(), "timeout");
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LE(elapsed, 1.2);
}

// The peer's fast port asks for a ping every second and drops a client that stays silent for
// its ping interval plus its ping time-out.
TEST_F(EngineClockTest, ASocketIOClientKeepsItsHeartbeatInRealTime) {
    PeerProcess peer(OX_SIO_PEER, {"--ping-timeout", "500"});
    ASSERT_GE(peer.ports.size(), 3U);
    eval("var log = []; var sio = jsb.SocketIO.connect('http://127.0.0.1:" + std::to_string(peer.ports[2]) + "');"
         "['connect', 'disconnect', 'error'].forEach(function (n) { sio.on(n, function () { log.push(n); }); });");
    framesUntil("log.length > 0", std::chrono::milliseconds(3000));
    ASSERT_EQ(eval("log.join(' ')").toStringForce(), "connect");
    framesUntil("log.length > 1", std::chrono::milliseconds(3500));
    EXPECT_EQ(eval("log.join(' ')").toStringForce(), "connect");
    size_t pings = 0;
    for (const auto &line : peer.lines()) {
        EXPECT_EQ(line.find("ping timeout"), std::string::npos) << line;
        pings += line == "recv 2";
    }
    EXPECT_GE(pings, 3U);
    eval("sio.disconnect();");
    framesUntil("log.length > 1", std::chrono::milliseconds(2000)); // the close completes on later frames
}

// The player's end is noticed by a check that runs every 0.05 s of game time. The time counts
// from the start of playback (found from the play position), not from the call that loads it.
TEST_F(EngineClockTest, AOneSecondSoundReportsItsEndSoonAfterOneSecond) {
    const std::string path = writeOneSecondWav();
    bool finished = false;
    const int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    AudioEngine::setFinishCallback(id, [&](int, const std::string &) { finished = true; });
    const auto called = Clock::now();
    std::optional<Clock::time_point> started;
    while (!finished && Clock::now() - called < std::chrono::seconds(3)) {
        engine->tick();
        const float position = finished ? 0.F : AudioEngine::getCurrentTime(id);
        if (!started && position > 0.F) {
            started = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(position));
        }
    }
    std::filesystem::remove(path);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(started);
    const double elapsed = std::chrono::duration<double>(Clock::now() - *started).count();
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LE(elapsed, 1.2);
}

} // namespace
} // namespace ox::test
