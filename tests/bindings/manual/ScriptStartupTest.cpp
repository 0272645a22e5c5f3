// Script start-up: the script-file delegate, compiled scripts, the registration list and the
// debugger port search.
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <v8-isolate.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ScriptEnvFixture.h"
#include "base/xxtea/xxtea.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "bindings/manual/internal/ModulePlaces.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

std::string gzip(const std::string &plain) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, plain.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string encrypt(const std::string &plain, const std::string &key) { return encryptScript(plain, key); }

TEST(ScriptStartup, CompiledVariantName) {
    const std::pair<const char *, const char *> cases[] = {
        {"a/b.js", "a/b"}, {"main", "main"}, {".hidden", ".hidden"}, {"dir.old/main", "dir"}, {"x.tar.gz", "x.tar"}, {"", ""},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(removeFileExt(in), out) << in;
}

using ScriptFileDelegate = ScriptEnvTest;

TEST_F(ScriptFileDelegate, CompiledScriptWinsAndDecodesPlainAndGzip) {
    storeScriptDecryptionKey("test-key-0123456789");
    const auto &d = engine->getFileOperationDelegate();
    write("main.js", "plain text");

    // Compiled, not compressed: passed on as decrypted, the .js file is not read.
    const std::string source = "var x = 1; // \x1F no magic at the start";
    write("main.jsc", encrypt(source, "test-key-0123456789"));
    EXPECT_EQ(d.onGetStringFromFile(path("main.js")), source);
    EXPECT_EQ(d.onResolvePath(path("main.js")), path("main.jsc"));
    std::string bytes;
    d.onGetBytesFromFile(path("main.js"), [&](const uint8_t *p, size_t n) { bytes.assign(reinterpret_cast<const char *>(p), n); });
    EXPECT_EQ(bytes, source);

    // Compiled and gzip-compressed: inflated.
    const std::string big(70000, 'z');
    write("big.jsc", encrypt(gzip(big), "test-key-0123456789"));
    EXPECT_EQ(d.onGetStringFromFile(path("big.js")), big);

    // Existence looks at the name as given only.
    EXPECT_FALSE(d.onFileExists(path("big.js")));
    EXPECT_TRUE(d.onFileExists(path("main.js")));
}

TEST_F(ScriptFileDelegate, EmptyKeyStillDecrypts) {
    write("k.jsc", encrypt("empty key", ""));
    EXPECT_EQ(engine->getFileOperationDelegate().onGetStringFromFile(path("k.js")), "empty key");
}

TEST_F(ScriptFileDelegate, WrongKeyAndMissingFileLogAndGiveNothing) {
    storeScriptDecryptionKey("right-key");
    write("game.jsc", encrypt("secret source that is long enough", "wrong-key"));
    write("game.js", "the plain file is not a fallback");
    write("bad.jsc", encrypt(std::string("\x1F\x8B", 2) + "not deflate data", "right-key"));
    const auto &d = engine->getFileOperationDelegate();

    std::string text = "unset";
    bool consumed = false;
    auto lines = logLines([&] {
        text = d.onGetStringFromFile(path("game.js"));
        d.onGetBytesFromFile(path("game.js"), [&](const uint8_t *, size_t) { consumed = true; });
    });
    EXPECT_EQ(text, "");
    EXPECT_FALSE(consumed);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_THAT(lines[0], HasSubstr("[SE_ERROR]"));
    EXPECT_THAT(lines[0], HasSubstr("): Can't decrypt code for " + path("game.jsc")));

    lines = logLines([&] { text = d.onGetStringFromFile(path("bad.js")); });
    EXPECT_EQ(text, "");
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("Can't decrypt code for " + path("bad.jsc")));

    lines = logLines([&] { text = d.onGetStringFromFile(path("absent.js")); });
    EXPECT_EQ(text, "");
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], HasSubstr("E/"));
    EXPECT_THAT(lines[0],
                HasSubstr("ScriptEngine::onGetStringFromFile " + path("absent.js") + " not found, possible missing file."));

    size_t length = 99;
    lines = logLines([&] { d.onGetBytesFromFile(path("absent.js"), [&](const uint8_t *, size_t n) { length = n; }); });
    EXPECT_EQ(length, 0U);
    EXPECT_TRUE(lines.empty());
}

TEST(ScriptStartup, RegistrationListHoldsEveryPlaceInOrder) {
    const auto &places = jsb_internal::modulePlaces();
    ASSERT_EQ(places.size(), 33U);
    EXPECT_STREQ(places.front().name, "jsb_register_global_variables");
    EXPECT_EQ(places.front().registrar, &jsb_register_global_variables);
    EXPECT_STREQ(places[10].name, "register_all_dop");
    EXPECT_NE(places[10].registrar, nullptr);
    EXPECT_STREQ(places[17].name, "register_all_scene");
    EXPECT_STREQ(places.back().name, "register_all_dragonbones_manual");
}

TEST_F(ScriptFileDelegate, StartDefinesTheEnvironmentAndTeardownEmptiesTheClassMap) {
    EXPECT_EQ(text("typeof jsb.NativeBufferPool + typeof require + typeof TextDecoder"), "functionfunctionfunction");
    EXPECT_FALSE(JSBClassType::jsbClassTypeMap.empty());
    engine->cleanup();
    EXPECT_TRUE(JSBClassType::jsbClassTypeMap.empty());
    EXPECT_EQ(gIOThreadPool, nullptr);
    start();
    EXPECT_NE(gIOThreadPool, nullptr);
    EXPECT_EQ(text("typeof jsb.garbageCollect"), "function");
}

// Registering every module and running the sample's start-up scripts fit in the script engine's
// first young generation: start-up pays no scavenge before the first frame.
class QuietStartup : public ScriptEnvTest {
protected:
    void beforeStart() override {
        scavenges = 0;
        engine->addAfterInitHook([this] {
            engine->getIsolate()->AddGCPrologueCallback(
                [](v8::Isolate *, v8::GCType, v8::GCCallbackFlags, void *) { ++scavenges; }, nullptr,
                v8::kGCTypeScavenge);
        });
    }
    static std::string sampleScript(const char *name) {
        std::ifstream file(std::string(OX_SAMPLE_DIR) + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    static inline int scavenges = 0;
};

TEST_F(QuietStartup, RegistrationAndStartUpScriptsRunNoScavenge) {
    for (const char *name : {"jsb-adapter/web-adapter.js", "main.js"}) {
        const std::string source = sampleScript(name);
        ASSERT_FALSE(source.empty()) << name;
        ASSERT_TRUE(engine->evalString(source.c_str(), static_cast<uint32_t>(source.size()))) << name;
    }
    EXPECT_EQ(text("typeof gameTick"), "function");
    EXPECT_EQ(scavenges, 0);
}

// The program makes the isolate of the first start on another thread while its window opens:
// that start runs on it with the stack of its own thread guarded (a runaway recursion is a
// RangeError, not a crash), and a restart makes a new isolate.
class EarlyIsolateStartup : public ScriptEnvTest {
protected:
    void beforeStart() override { se::ScriptEngine::prepareIsolateEarly(); }
};

TEST_F(EarlyIsolateStartup, TheFirstStartRunsOnTheEarlyIsolateWithItsOwnStackGuarded) {
    const char *recursion = "(function () { function down(n) { return down(n + 1) + 1; }"
                            " try { down(0); return 'returned'; } catch (e) { return e.constructor.name; } })()";
    EXPECT_EQ(text(recursion), "RangeError");
    EXPECT_EQ(text("typeof jsb.garbageCollect"), "function");
    engine->cleanup();
    start();
    EXPECT_EQ(text(recursion), "RangeError");
}

int listenOn(uint32_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(ScriptStartup, DebuggerPortSearch) {
    se::ScriptEngine::_setDebuggerInfo({});
    EXPECT_FALSE(configureScriptDebugger("", 6086, false));
    EXPECT_FALSE(configureScriptDebugger("0.0.0.0", 0, false));
    EXPECT_TRUE(se::ScriptEngine::debuggerInfo.serverAddr.empty());

    // Find a port that is taken by us and whose successor is free.
    int fd = -1;
    uint32_t taken = 0;
    for (uint32_t port = 41000; port < 41100 && fd < 0; port += 2) {
        fd = listenOn(port);
        if (fd >= 0) {
            const int probe = listenOn(port + 1);
            if (probe < 0) {
                ::close(fd);
                fd = -1;
                continue;
            }
            ::close(probe);
            taken = port;
        }
    }
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(configureScriptDebugger("127.0.0.1", taken, true));
    ::close(fd);
    EXPECT_EQ(se::ScriptEngine::debuggerInfo.serverAddr, "127.0.0.1");
    EXPECT_EQ(se::ScriptEngine::debuggerInfo.port, taken + 1);
    EXPECT_TRUE(se::ScriptEngine::debuggerInfo.isWait);
    se::ScriptEngine::_setDebuggerInfo({});
}

} // namespace
} // namespace ox::test
