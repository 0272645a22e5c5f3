// Hostile peers as the game's scripts meet them: each row serves what a hostile server would (from
// hostile_peer.py), runs the script a game would, and ends with what the script's handlers saw,
// within a generous time and memory bound.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScriptEnvFixture.h"
#include "base/DeferredReleasePool.h"
#include "extensions/assets-manager/AssetsManagerEx.h"
#include "network/HttpClient.h"
#include "network/PeerProcess.h"
#include "network/SocketIO.h"
#include "support/PeakMemory.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;

// The steps of an update as the manager reports them: which, on which thread, when.
struct Step {
    std::string name;
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;
};
std::mutex stepsMutex;
std::vector<Step> steps;
void recordStep(const char *name) {
    std::lock_guard<std::mutex> lock(stepsMutex);
    steps.push_back({name, std::this_thread::get_id(), std::chrono::steady_clock::now()});
}

const std::string NOT_READ = "more than 16777216 bytes wait to be sent: the peer does not read them";

std::string md5Hex(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

class HostilePeersTest;

struct HostileRow {
    const char *name;
    // Puts in place what the server serves and the game holds; gives the script that starts the row.
    std::string (*arrange)(HostilePeersTest &test);
    std::vector<std::string> seen; // what the script's handlers saw, in order
    int seconds;
    double mebibytes;
    bool (*landed)(HostilePeersTest &test) = nullptr; // what the row left on disk is right
    // Steps of an update that must not run on the engine thread (nor delay its frames).
    std::vector<std::string> offTheFrame{};
};

void PrintTo(const HostileRow &row, std::ostream *out) { *out << row.name; }

class HostilePeersTest : public ScriptEnvTest, public ::testing::WithParamInterface<HostileRow> {
public:
    using ScriptEnvTest::path;
    using ScriptEnvTest::write;

    static void SetUpTestSuite() {
        served = fs::temp_directory_path() / ("ox-hostile-" + std::to_string(::getpid()));
        fs::create_directories(served);
        peer = new PeerProcess(OX_HOSTILE_PEER, {served.string()});
    }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
        fs::remove_all(served);
    }

    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(peer->port) + path; }
    std::string ws(const std::string &path) const { return "ws://127.0.0.1:" + std::to_string(peer->port) + path; }
    static void serve(const std::string &name, const std::string &bytes) {
        const fs::path file = served / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A game whose package manifest names this remote manifest (and version file, when given).
    std::string game(const std::string &manifestUrl, const std::string &versionUrl = "") {
        std::string text = R"({"version":"1.0","remoteManifestUrl":")" + manifestUrl + "\"";
        if (!versionUrl.empty()) text += R"(,"remoteVersionUrl":")" + versionUrl + "\"";
        return updateScript(write("package/project.manifest", text + R"(,"assets":{}})"));
    }
    // Updates from the manifest at `local`; every event but progress and single files lands in
    // `seen`, and one that ends the update ends the row.
    std::string updateScript(const std::string &local) {
        return "var am = new jsb.AssetsManager('" + local + "', '" + path("storage") + "');"
               "am.setEventCallback(function (e) {"
               "  var code = e.getEventCode();"
               "  if (code != 5 && code != 6) seen.push(code + ' ' + e.getAssetId() + ' ' + e.getMessage());"
               "  if ([0, 1, 2, 4, 8, 9].indexOf(code) >= 0) done = true;"
               "});"
               "am.update();";
    }

    static PeerProcess *peer;
    static fs::path served;

protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        ASSERT_NE(peer->port, 0);
        eval("var seen = [], done = false;");
    }
    void TearDown() override {
        network::SocketIO::destroyInstance();
        network::HttpClient::destroyInstance();
        DeferredReleasePool::clear();
        ScriptEnvTest::TearDown();
    }
};
PeerProcess *HostilePeersTest::peer = nullptr;
fs::path HostilePeersTest::served;

// A million assets in each manifest (some 55 MB); ten of them change, and the update fetches those.
constexpr int MILLION = 1000000;
constexpr int CHANGED_EVERY = 100000;

std::string millionAssets(HostilePeersTest &t) {
    std::string local = R"({"version":"1.0","remoteManifestUrl":")" + t.url("/files/million.manifest") + R"(","assets":{)";
    std::string remote = R"({"version":"2.0","packageUrl":")" + t.url("/files/pkg") + R"(","assets":{)";
    local.reserve(56U << 20);
    remote.reserve(56U << 20);
    char entry[96];
    for (int i = 0; i < MILLION; ++i) {
        std::snprintf(entry, sizeof(entry), "%s\"a/%d\":{\"md5\":\"%032x\",\"size\":1}", i ? "," : "", i, i);
        local += entry;
        if (i % CHANGED_EVERY == 0) {
            const std::string contents = "asset " + std::to_string(i) + " of release 2\n";
            HostilePeersTest::serve("pkg/a/" + std::to_string(i), contents);
            std::snprintf(entry, sizeof(entry), "%s\"a/%d\":{\"md5\":\"%s\",\"size\":%zu}", i ? "," : "", i,
                          md5Hex(contents).c_str(), contents.size());
        }
        remote += entry;
    }
    HostilePeersTest::serve("million.manifest", remote + "}}");
    return t.updateScript(t.write("package/project.manifest", local + "}}"));
}

const HostileRow ROWS[] = {
    {"SocketIOPingFlood",
     [](HostilePeersTest &t) {
         return "var sio = jsb.SocketIO.connect('" + t.url("/") + "');"
                "sio.on('error', function (e) { seen.push('error ' + e); });"
                "sio.on('disconnect', function () { seen.push('disconnect'); done = true; });";
     },
     {"error " + NOT_READ, "disconnect"}, 20, 256},
    {"WebSocketSendsToAPeerThatNeverReads",
     [](HostilePeersTest &t) {
         return "var sock = new jsb.WebSocket('" + t.ws("/deaf") + "');"
                "var mebibyte = new Array((1 << 20) + 1).join('w');"
                "sock.onopen = function () { for (var i = 0; i < 64; ++i) sock.send(mebibyte); };"
                "sock.onerror = function () { seen.push('error'); };"
                "sock.onclose = function (e) { seen.push(['close', e.code, e.reason, e.wasClean].join(' ')); done = true; };";
     },
     {"close 1006 " + NOT_READ + " false"}, 20, 256},
    {"EndlessVersionFileAndManifest",
     [](HostilePeersTest &t) { return t.game(t.url("/endless"), t.url("/endless")); },
     {"1 @manifest The response body is larger than the limit of 67108864 bytes."}, 30, 256},
    {"EndlessAsset",
     [](HostilePeersTest &t) {
         HostilePeersTest::serve("endless-asset.manifest",
                                 R"({"version":"2.0","packageUrl":")" + t.url("/") +
                                     R"(","assets":{"endless":{"md5":"0123456789abcdef0123456789abcdef","size":10}}})");
         return t.game(t.url("/files/endless-asset.manifest"));
     },
     {"3  ", "7 endless The response body is larger than the limit of 65546 bytes.", "9  "}, 20, 256},
    {"ManifestWithAnUnsafePath",
     [](HostilePeersTest &t) {
         HostilePeersTest::serve("unsafe.manifest", R"({"version":"2.0","assets":{"a":{"md5":"1","path":"../../outside"}}})");
         return t.game(t.url("/files/unsafe.manifest"));
     },
     {"2  unsafe asset path \"../../outside\""}, 20, 256},
    {"PackageManifestWithAnUnsafePath",
     [](HostilePeersTest &t) {
         return t.updateScript(t.write("package/project.manifest", R"({"version":"1.0","assets":{"../x":{"md5":"1"}}})"));
     },
     {"0  unsafe asset path \"../x\""}, 20, 256},
    {"ManifestNestedTooDeep",
     [](HostilePeersTest &t) {
         HostilePeersTest::serve("deep.manifest", R"({"version":"2.0","x":)" + std::string(200, '[') +
                                                      std::string(200, ']') + "}");
         return t.game(t.url("/files/deep.manifest"));
     },
     {"2  nesting deeper than 128 levels at offset 148"}, 20, 256},
    {"MillionAssetManifest", millionAssets, {"3  ", "8  "}, 90, 1024,
     [](HostilePeersTest &t) {
         for (int i = 0; i < MILLION; i += CHANGED_EVERY) {
             std::ifstream in(t.path("storage/a/" + std::to_string(i)));
             std::string line;
             if (!std::getline(in, line) || line != "asset " + std::to_string(i) + " of release 2") return false;
         }
         return true;
     },
     {"read-manifest", "prepare", "commit"}},
};

TEST_P(HostilePeersTest, EndsWithinItsBoundsWithWhatScriptSees) {
    const HostileRow &row = GetParam();
    const std::string script = row.arrange(*this);
    steps.clear();
    extension::AssetsManagerEx::setStepObserver(recordStep);
    const PeakMemory memory;
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + std::chrono::seconds(row.seconds);
    eval(script);
    std::chrono::steady_clock::duration longestFrame{};
    while (!eval("done").toBoolean() && std::chrono::steady_clock::now() < deadline) {
        const auto frameStart = std::chrono::steady_clock::now();
        app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
        app->engine->scheduler->update(0.016F);
        DeferredReleasePool::clear();
        longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - frameStart);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double mebibytes = memory.growth() / (1 << 20);
    extension::AssetsManagerEx::setStepObserver(nullptr);
    std::printf("%s: %.2f s, %.0f MiB above the start at the peak, longest frame %.0f ms\n", row.name, seconds,
                mebibytes, std::chrono::duration<double, std::milli>(longestFrame).count());
    std::lock_guard<std::mutex> lock(stepsMutex);
    for (const Step &step : steps) {
        std::printf("  %.2f s %s%s\n", std::chrono::duration<double>(step.at - begin).count(), step.name.c_str(),
                    step.thread == std::this_thread::get_id() ? " (engine thread)" : "");
    }
    for (const std::string &name : row.offTheFrame) {
        const auto taken = std::find_if(steps.begin(), steps.end(), [&](const Step &s) { return s.name == name; });
        ASSERT_NE(taken, steps.end()) << name;
        EXPECT_NE(taken->thread, std::this_thread::get_id()) << name;
    }
    ASSERT_TRUE(eval("done").toBoolean()) << "not ended after " << row.seconds << " s: " << text("seen.join(' | ')");
    std::vector<std::string> seen;
    for (int i = 0; i < number("seen.length"); ++i) seen.push_back(text("seen[" + std::to_string(i) + "]"));
    EXPECT_EQ(seen, row.seen);
    EXPECT_LT(mebibytes, row.mebibytes);
    if (row.landed) {
        EXPECT_TRUE(row.landed(*this));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostilePeersTest, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<HostileRow> &info) { return info.param.name; });

} // namespace
} // namespace ox::test
