// Hostile sweeps (HostileSweep.h) over the core module, the global functions, the platform and
// audio modules, the network objects (XMLHttpRequest, WebSocket, SocketIO: closed ports on this
// machine only) and the two script bridges. Files the calls write land in the test's own folder:
// it is the current folder while a sweep runs, and the writable path.
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "base/FileUtils.h"
#include "bindings/auto/HostileSweep.h"
#include "bindings/auto/ModuleScriptTest.h"

namespace ox::test {
namespace {

// OpenAL picks its output at its first call; the sweeps need one that needs no sound card.
[[maybe_unused]] const bool gNullAudioOutput = ::setenv("ALSOFT_DRIVERS", "null", 0) == 0;

// Wraps loose functions of an object as the statics of a class the sweep can walk (without their
// leading underscores, which the sweep reads as private).
constexpr const char *AS_CLASS = "function asClass(holder, names) {"
                                 "  const c = function () {};"
                                 "  for (const n of names) if (typeof holder[n] === 'function')"
                                 "    Object.defineProperty(c, n.replace(/^_+/, ''), {value: holder[n]});"
                                 "  return c;"
                                 "}"
                                 "function bound(n) { return jsb[n] || globalThis[n]; }";

class HostileCore : public SweepFixture<ModuleScriptTest> {
protected:
    void SetUp() override {
        SweepFixture<ModuleScriptTest>::SetUp();
        auto *files = FileUtils::getInstance();
        savedSearchPaths = files->getSearchPaths();
        savedRoot = files->getDefaultResourceRootPath();
        runnerDir = std::filesystem::current_path();
        runnerEntries = entriesOf(runnerDir);
        std::filesystem::current_path(dir);
        eval(AS_CLASS);
    }
    void TearDown() override {
        // Callbacks hold script functions: they go before the VM does.
        AudioEngine::end();
        AudioEngine::setMaxAudioInstance(24);
        std::filesystem::current_path(runnerDir);
        EXPECT_EQ(entriesOf(runnerDir), runnerEntries) << "a sweep wrote beside the test runner";
        auto *files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(savedRoot);
        files->setSearchPaths(savedSearchPaths);
        files->purgeCachedEntries();
        SweepFixture<ModuleScriptTest>::TearDown();
    }

    static std::ptrdiff_t entriesOf(const std::filesystem::path &folder) {
        return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    }

    std::vector<std::string> savedSearchPaths;
    std::string savedRoot;
    std::filesystem::path runnerDir;
    std::ptrdiff_t runnerEntries{0};
};

// The core module's classes with live objects: a canvas and its gradient, the file utilities, the
// plist parser, the window manager and its main window.
TEST_F(HostileCore, CoreModuleRefusesBadValues) {
    eval("var coreNames = ['Vec2', 'Color', 'Vec3', 'Vec4', 'Mat3', 'Mat4', 'Quat', 'OXObject', 'JSBNativeDataHolder',"
         "  'ICanvasGradient', 'ICanvasRenderingContext2D', 'CanvasGradient', 'CanvasRenderingContext2D', 'Device',"
         "  'ISystemWindow', 'ISystemWindowInfo', 'ISystemWindowManager', 'FileUtils', 'PlistParser'];"
         "var canvas = new jsb.CanvasRenderingContext2D(8, 8); canvas.font = '10px Arial';"
         "var gradient = canvas.createLinearGradient(0, 0, 8, 8);"
         "var coreExtra = {CanvasRenderingContext2D: [canvas], ICanvasRenderingContext2D: [canvas],"
         "  CanvasGradient: [gradient], ICanvasGradient: [gradient], FileUtils: [jsb.fileUtils],"
         "  PlistParser: [jsb.PlistParser.getInstance()], OXObject: [new jsb.OXObject('o')],"
         "  JSBNativeDataHolder: [new jsb.JSBNativeDataHolder(new Uint8Array(8))]};"
         "sweepFresh = [() => new jsb.CanvasRenderingContext2D(4, 4), () => new jsb.OXObject('f'),"
         "  () => new jsb.JSBNativeDataHolder(new Uint8Array(4)), () => new jsb.Vec3(1, 2, 3)];"
         "sweepEffect = () => { canvas.fillText('ab', 1, 1, 8); canvas.fetchData(); jsb.OXObject.deferredDestroy(); };");
    EXPECT_GT(sweepCalls("sweep(jsb, coreNames, coreExtra, [])"), 10000);
    EXPECT_EQ(text("var after = new jsb.CanvasRenderingContext2D(2, 2); after.fillRect(0, 0, 2, 2); 'alive'"), "alive");
}

// The functions script finds on jsb, on the global object and on their helper objects.
TEST_F(HostileCore, GlobalFunctionsRefuseBadValues) {
    eval("var globalNs = {"
         "  Jsb: asClass(jsb, Object.getOwnPropertyNames(jsb).filter(n => /^[a-z]/.test(n))),"
         "  Global: asClass(globalThis, Object.getOwnPropertyNames(globalThis).filter(n => n.startsWith('__'))"
         "    .concat(['log', 'forceGC', 'require', 'requireModule'])),"
         "  ZipUtils: asClass(jsb.zipUtils, Object.getOwnPropertyNames(jsb.zipUtils)),"
         "  LocalStorage: asClass(sys.localStorage, Object.getOwnPropertyNames(sys.localStorage)),"
         "  Performance: asClass(performance, ['now'])};"
         "sweepFresh = [() => new jsb.OXObject('f'), () => jsb.createExternalArrayBuffer(16)];");
    // Members that end the process or the VM, open the user's browser, or belong to the sweep
    // itself are left out.
    EXPECT_GT(sweepCalls("sweep(globalNs, Object.keys(globalNs), {}, ['Global.exit', 'Global.close',"
                         " 'Global.restartVM', 'Jsb.openURL'])"),
              10000);
    pumpUntil([] { return false; });
}

TEST_F(HostileCore, AudioModuleRefusesBadValues) {
    eval("var audioNs = {AudioProfile: jsb.AudioProfile, AudioEngine: jsb.AudioEngine};"
         "sweepEffect = () => { jsb.AudioEngine.end(); jsb.AudioEngine.lazyInit(); };");
    EXPECT_GT(sweepCalls("sweep(audioNs, Object.keys(audioNs), {AudioProfile: [jsb.AudioEngine.getDefaultProfile()]}, [])"),
              10000);
}

// Requests and sockets aimed at a closed port on this machine.
TEST_F(HostileCore, NetworkObjectsRefuseBadValues) {
    eval("var netNs = {XMLHttpRequest: bound('XMLHttpRequest'), WebSocket: bound('WebSocket'), SocketIO: bound('SocketIO')};"
         "var xhr = new netNs.XMLHttpRequest(); xhr.open('GET', 'http://127.0.0.1:9/x'); xhr.send();"
         "var ws = new netNs.WebSocket('ws://127.0.0.1:9/x');"
         "var sio = netNs.SocketIO.connect('ws://127.0.0.1:9/x', {});"
         "sweepFresh = [() => new netNs.XMLHttpRequest(), () => new netNs.WebSocket('ws://127.0.0.1:9/f')];"
         "sweepEffect = () => { ws.close(); xhr.abort(); };");
    EXPECT_GT(sweepCalls("sweep(netNs, Object.keys(netNs), {XMLHttpRequest: [xhr], WebSocket: [ws], SocketIO: [sio]}, [])"),
              10000);
    pumpUntil([] { return false; });
}

TEST_F(HostileCore, ScriptBridgesRefuseBadValues) {
    eval("var bridgeNs = {JavaScriptObjCBridge: bound('JavaScriptObjCBridge'), ScriptNativeBridge: bound('ScriptNativeBridge')};");
    EXPECT_GT(sweepCalls("sweep(bridgeNs, Object.keys(bridgeNs), {}, [])"), 1000);
    pumpUntil([] { return false; });
}

} // namespace
} // namespace ox::test
