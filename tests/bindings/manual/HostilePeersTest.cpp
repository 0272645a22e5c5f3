// Hostile peers as the game's scripts meet them: each row serves what a hostile server would (from
// hostile_peer.py), runs the script a game would, and ends with what the script's handlers saw,
// within a generous time and memory bound.
#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScriptEnvFixture.h"
#include "base/DeferredReleasePool.h"
#include "extensions/assets-manager/AssetsManagerEx.h"
#include "layers/url-session/CookieStore.h"
#include "network/HttpClient.h"
#include "network/PeerProcess.h"
#include "network/SocketIO.h"
#include "support/FileSizeLimit.h"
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
    int seconds; // a hang check, far above the row's time on an idle machine
    double mebibytes;
    bool (*landed)(HostilePeersTest &test) = nullptr; // what the row left on disk is right
    // Steps of an update that must not run on the engine thread (nor delay its frames).
    std::vector<std::string> offTheFrame{};
    std::string peerSaw{}; // a line the peer prints by the row's end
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

    // A socket to the peer's route /violation/<row name>, whose handlers note what script sees.
    std::string violatingPeer() const {
        return "var sock = new jsb.WebSocket('" + ws(std::string("/violation/") + GetParam().name) + "');"
               "sock.onopen = function () { seen.push('open ' + sock.readyState); };"
               "sock.onerror = function () { seen.push('error ' + sock.readyState); };"
               "sock.onclose = function (e) {"
               "  seen.push(['close', e.code, e.reason, e.wasClean, sock.readyState].join(' ')); done = true;"
               "};";
    }

    // A request to the route, whose handlers note what script sees.
    std::string lyingLength(const std::string &route) const {
        return "var x = new jsb.XMLHttpRequest();"
               "x.onload = function () { seen.push('load ' + x.status + ' ' + x.responseText.length); };"
               "x.onerror = function () { seen.push('error ' + x.status); };"
               "x.onloadend = function () { done = true; };"
               "x.open('GET', '" + url(route) + "'); x.send();";
    }

    static PeerProcess *peer;
    static fs::path served;
    // What the script's handlers see, when only the row's arrangement knows it.
    std::vector<std::string> seenHere;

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

// A peer that breaks the protocol once open and then holds its TCP connection open: the client
// fails the connection at once, script hearing the error and then the close with the code the
// client sent and why, and the peer gets that close frame and the end of the client's side.
HostileRow brokenProtocol(const char *name, int code, const std::string &reason) {
    const std::string sent = std::to_string(code);
    return {name, [](HostilePeersTest &t) { return t.violatingPeer(); },
            {"open 1", "error 3", "close " + sent + " " + reason + " false 3"}, 5, 64, nullptr, {},
            "violation " + std::string(name) + " close " + sent + " eof"};
}
const std::string TOO_LARGE = "a message is larger than the limit of 16777216 bytes";

// A compressed asset of 16 MiB of zeros in some 16 KB, its md5 right: past 100 times its size.
std::string compressedAssetBomb(HostilePeersTest &t) {
    const fs::path archive = HostilePeersTest::served / "bomb" / "bomb.zip";
    fs::create_directories(archive.parent_path());
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, "zeros.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0);
    const std::string mebibyte(1 << 20, '\0');
    for (int i = 0; i < 16; ++i) zipWriteInFileInZip(zip, mebibyte.data(), static_cast<unsigned>(mebibyte.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    HostilePeersTest::serve("bomb.manifest", R"({"version":"2.0","packageUrl":")" + t.url("/files/bomb/") +
                                                 R"(","assets":{"bomb.zip":{"md5":")" + md5Hex(bytes) + R"(","size":)" +
                                                 std::to_string(bytes.size()) + R"(,"compressed":true}}})");
    const std::string message = "Unable to decompress file " + t.path("storage_temp") + "/bomb.zip: \"zeros.bin\" would unpack the "
                                "archive past " + std::to_string(bytes.size() * 100) + " bytes (100 times the archive's " +
                                std::to_string(bytes.size()) + " bytes, at most 1073741824)";
    t.seenHere = {"3  ", "10  " + message, "7 bomb.zip " + message, "9  "};
    return t.game(t.url("/files/bomb.manifest"));
}

// Bytes of the files below a folder.
uintmax_t bytesBelow(const fs::path &folder) {
    uintmax_t total = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
}

// 400 responses of 50 cookies of 3,900 bytes each, one after the other. Each request object
// holds its response's 200 KB of header text until it is collected: collections every 50 keep
// what the row measures to the cookie store.
constexpr int COOKIE_BATCHES = 400;
std::string cookieFlood(HostilePeersTest &t) {
    urlsession::CookieStore::clear();
    return "var left = " + std::to_string(COOKIE_BATCHES) + ";"
           "function next() {"
           "  if (left % 50 == 0) __jsb_gc__();"
           "  var x = new jsb.XMLHttpRequest();"
           "  x.onerror = function () { seen.push('error ' + x.status); };"
           "  x.onloadend = function () { if (--left > 0) { next(); } else { seen.push('all loaded'); done = true; } };"
           "  x.open('GET', '" + t.url("/cookies?batch=") + "' + (" + std::to_string(COOKIE_BATCHES) + " - left)); x.send();"
           "}"
           "next();";
}
// The store keeps the newest 180: the last three responses' and 30 of the one before.
bool newestCookiesKept(HostilePeersTest &) {
    std::set<std::string> names;
    for (const std::string &line : urlsession::CookieStore::lines()) {
        std::istringstream columns(line);
        std::string name;
        for (int i = 0; i < 6; ++i) std::getline(columns, name, '\t'); // the sixth column
        names.insert(name);
    }
    size_t lastThree = 0;
    for (int batch = COOKIE_BATCHES - 3; batch < COOKIE_BATCHES; ++batch) {
        for (int i = 0; i < 50; ++i) lastThree += names.count("c" + std::to_string(batch) + "_" + std::to_string(i));
    }
    std::printf("  %zu cookies kept, %zu of the last three responses\n", names.size(), lastThree);
    return names.size() == urlsession::CookieStore::MAX_PER_DOMAIN && lastThree == 150;
}

const HostileRow ROWS[] = {
    brokenProtocol("MaskedServerFrame", 1002, "The WebSocket frame was masked"),
    brokenProtocol("FragmentedPing", 1002, "The WebSocket control frame was fragmented"),
    brokenProtocol("LengthOf2To63Minus1", 1009, TOO_LARGE),
    brokenProtocol("Rsv2Set", 1002, "The WebSocket frame contained illegal reserved bits"),
    brokenProtocol("Opcode3", 1002, "The WebSocket frame contained an illegal opcode"),
    brokenProtocol("OrphanContinuation", 1002, "The WebSocket continuation frame was unexpected"),
    brokenProtocol("InterleavedFragments", 1002, "The WebSocket data frame was unexpected"),
    brokenProtocol("OneByteClose", 1002, "The WebSocket close frame payload size was invalid"),
    brokenProtocol("CloseCode999", 1002, "The WebSocket close frame reason code was invalid"),
    brokenProtocol("CloseCode5000", 1002, "The WebSocket close frame reason code was invalid"),
    brokenProtocol("CloseReasonNotUtf8", 1002, "The WebSocket close frame payload was not valid utf8"),
    brokenProtocol("Ping200Bytes", 1002, "The WebSocket control frame size was invalid"),
    brokenProtocol("FragmentsOverTheBound", 1009, TOO_LARGE),
    // A clean close from a peer that then never ends its connection: the client waits 2 s for it.
    {"PeerClosesThenHolds", [](HostilePeersTest &t) { return t.violatingPeer(); },
     {"open 1", "close 1000 bye true 3"}, 10, 64, nullptr, {}, "violation PeerClosesThenHolds close 1000 eof"},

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
    {"CompressedAssetThatUnpacksPastItsLimit", compressedAssetBomb, {}, 20, 256,
     [](HostilePeersTest &t) { return bytesBelow(t.path("storage")) < (1U << 20); }},
    {"CookiesWithoutEnd", cookieFlood, {"all loaded"}, 120, 64, newestCookiesKept},
    {"ContentLengthPast64Bits", [](HostilePeersTest &t) { return t.lyingLength("/lying-length/huge"); }, {"error 0"}, 20, 64},
    {"TwoDifferentContentLengths", [](HostilePeersTest &t) { return t.lyingLength("/lying-length/two"); }, {"error 0"}, 20, 64},
    {"DownloadWithTwoDifferentContentLengths",
     [](HostilePeersTest &t) {
         return "var d = new jsb.Downloader();"
                "d.onSuccess = function () { seen.push('success'); done = true; };"
                "d.setOnTaskError(function (task, code, internal, text) { seen.push(['error', code, text].join(' ')); done = true; });"
                "d.createDownloadTask('" + t.url("/lying-length/two") + "', '" + t.path("two.bin") + "', 'two');";
     },
     {"error -3 The response gives two Content-Length values, 5 and 9."}, 20, 64},
    // A file task's body that never ends stops at the downloader's ceiling, and what it wrote goes.
    {"EndlessDownloadEndsAtItsCeiling",
     [](HostilePeersTest &t) {
         return "var d = new jsb.Downloader({maxFileTaskBytes: 1 << 20});"
                "d.onSuccess = function () { seen.push('success'); done = true; };"
                "d.setOnTaskError(function (task, code, internal, text) { seen.push(['error', code, text].join(' ')); done = true; });"
                "d.createDownloadTask('" + t.url("/endless") + "', '" + t.path("endless.bin") + "', 'endless');";
     },
     {"error -3 The response body is larger than the limit of 1048576 bytes."}, 20, 64,
     [](HostilePeersTest &t) {
         return !fs::exists(t.path("endless.bin")) && !fs::exists(t.path("endless.bin.tmp")) &&
                !fs::exists(t.path("endless.bin.tmp.resume"));
     }},
    {"MillionAssetManifest", millionAssets, {"3  ", "8  "}, 240, 1024,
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
    // A row whose peer sends without end writes into bounded files, whatever the code under test does.
    const FileSizeLimit fileSizes(256U << 20);
    ASSERT_TRUE(fileSizes.applied());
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
    EXPECT_EQ(seen, seenHere.empty() ? row.seen : seenHere);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer holds freed blocks back (256 MiB) and they stay resident: a row that churns
    // its heap passes any bound. The ordinary build judges the memory; this one its accesses.
    (void)mebibytes;
#else
    EXPECT_LT(mebibytes, row.mebibytes);
#endif
    if (row.landed) {
        EXPECT_TRUE(row.landed(*this));
    }
    if (!row.peerSaw.empty()) {
        EXPECT_TRUE(peer->waitFor(row.peerSaw)) << row.peerSaw;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostilePeersTest, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<HostileRow> &info) { return info.param.name; });

} // namespace
} // namespace ox::test
