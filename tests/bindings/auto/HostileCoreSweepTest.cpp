// Hostile sweeps (HostileSweep.h) over the core module, the global functions, the platform and
// audio modules, the network objects (XMLHttpRequest, WebSocket, SocketIO: local test servers and
// closed ports on this machine only) and the two script bridges. Files the calls write land in the
// test's own folder: it is the current folder while a sweep runs, and the writable path.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "base/FileUtils.h"
#include "bindings/auto/HostileSweep.h"
#include "bindings/auto/ModuleScriptTest.h"
#include "network/HttpClient.h"
#include "network/PeerProcess.h"
#include "platform/JsbBridge.h"
#include "platform/linux/MacPlatform.h"
#include "support/AudioFixtures.h"
#include "support/TestHttpServer.h"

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
        inTestFolder.emplace(dir);
        eval(AS_CLASS);
    }
    void TearDown() override {
        // Callbacks hold script functions: they go before the VM does.
        AudioEngine::end();
        AudioEngine::setMaxAudioInstance(24);
        inTestFolder.reset();
        auto *files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(savedRoot);
        files->setSearchPaths(savedSearchPaths);
        files->purgeCachedEntries();
        SweepFixture<ModuleScriptTest>::TearDown();
    }

    // Files of each kind the modules read (text, JSON, plist, gzip, PNG), their names and paths
    // among the sweep's values.
    void writeFiles() {
        write("a.txt", "text");
        write("a.json", R"({"a": [1, 2]})");
        write("a.plist", R"(<?xml version="1.0"?><plist version="1.0"><dict><key>k</key><array><integer>1</integer>)"
                         R"(<string>s</string></array></dict></plist>)");
        write("a.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x04\x00\x43\xbe\xb7\xe8\x01\x00\x00\x00", 21));
        eval("var FILES = ['a.txt', 'a.json', 'a.plist', 'a.gz', 'a.png', 'dir/', '" + path("a.txt") + "', '" + path("") +
             "', 1, 2, 3];"
             "jsb.saveImageData(new Uint8Array(16).fill(200), 2, 2, '" + path("a.png") + "');");
        pumpUntil([this] { return std::filesystem::exists(dir / "a.png"); });
    }

    std::vector<std::string> savedSearchPaths;
    std::string savedRoot;
    std::optional<InFolder> inTestFolder;
};

// The core module's classes with live objects: a canvas and its gradient, the file utilities over
// real files, the plist parser, objects and native data holders. (No window manager exists in
// tests: its members meet refusals only.)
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
         "sweepEffect = () => { canvas.fillText('ab', 1, 1, 8, {font: '10px Arial'}); canvas.fetchData(); jsb.OXObject.deferredDestroy(); };");
    writeFiles();
    EXPECT_GT(sweepCalls("sweep(jsb, coreNames, Object.assign(coreExtra, {Values: FILES}), [])"), 10000);
    pumpUntil([] { return false; });
    EXPECT_EQ(text("var after = new jsb.CanvasRenderingContext2D(2, 2); after.fillRect(0, 0, 2, 2); 'alive'"), "alive");
}

// The functions script finds on jsb, on the global object and on their helper objects, with
// files of the test's folder among the values.
TEST_F(HostileCore, GlobalFunctionsRefuseBadValues) {
    writeFiles();
    eval("var globalNs = {"
         "  Jsb: asClass(jsb, Object.getOwnPropertyNames(jsb).filter(n => /^[a-z]/.test(n))),"
         "  Global: asClass(globalThis, Object.getOwnPropertyNames(globalThis).filter(n => n.startsWith('__'))"
         "    .concat(['log', 'forceGC', 'require', 'requireModule'])),"
         "  ZipUtils: asClass(jsb.zipUtils, Object.getOwnPropertyNames(jsb.zipUtils)),"
         "  LocalStorage: asClass(sys.localStorage, Object.getOwnPropertyNames(sys.localStorage)),"
         "  Performance: asClass(performance, ['now']), TextEncoder: TextEncoder, TextDecoder: TextDecoder};"
         "sweepFresh = [() => new jsb.OXObject('f'), () => jsb.createExternalArrayBuffer(16)];");
    // Members that end the process or the VM, or open the user's browser, are left out.
    EXPECT_GT(sweepCalls("sweep(globalNs, Object.keys(globalNs), {TextDecoder: [new TextDecoder('utf-16')], Values: FILES},"
                         " ['Global.exit', 'Global.close', 'Global.restartVM', 'Jsb.openURL'])"),
              10000);
    pumpUntil([] { return false; });
}

// The audio engine playing a real sound: its ids and path among the values, finish callbacks that
// run, and the engine ended and started again now and then.
TEST_F(HostileCore, AudioModuleRefusesBadValues) {
    eval("var sound = '" + audioFixture("short.wav") + "'; var AE = jsb.AudioEngine;"
         "var audioNs = {AudioProfile: jsb.AudioProfile, AudioEngine: AE};"
         "var ids = [AE.play2d(sound, true), AE.play2d(sound, false, 0.5)];"
         "AE.preload(sound, function () {}); AE.setFinishCallback(ids[1], function () { AE.stopAll(); });"
         "sweepFresh = [() => AE.play2d(sound), () => new jsb.AudioProfile()];"
         "sweepEffect = () => { AE.end(); AE.lazyInit(); ids.push(AE.play2d(sound, true)); };");
    EXPECT_GT(sweepCalls("sweep(audioNs, Object.keys(audioNs), {AudioProfile: [AE.getDefaultProfile()],"
                         " Values: [sound, 'short.wav', 1, 2, 3].concat(ids)}, [])"),
              10000);
    app->engine->scheduler->update(0.5F);
    pumpUntil([] { return false; });
    // The sweep's own sounds may fill every instance the engine allows: they stop first.
    EXPECT_GE(number("AE.stopAll(); AE.play2d(sound)"), 0);
}

// Requests to the local test server (answered, slow and in flight) and sockets aimed at a closed
// port on this machine; requests are aborted and sent again now and then.
TEST_F(HostileCore, NetworkObjectsRefuseBadValues) {
    TestHttpServer server;
    ASSERT_NE(server.port(), 0);
    eval("var base = '" + server.url("") + "';"
         "var done = new jsb.XMLHttpRequest(); done.open('POST', base + '/echo'); done.send(new Uint8Array([1, 2]));"
         "var slow = new jsb.XMLHttpRequest(); slow.open('GET', base + '/slow?ms=300'); slow.responseType = 'arraybuffer';"
         "slow.send(); slow.onload = function () { slow.abort(); };");
    ASSERT_TRUE(pumpUntil([this] { return number("done.readyState") == 4; }));
    eval("var netNs = {XMLHttpRequest: bound('XMLHttpRequest'), WebSocket: bound('WebSocket'), SocketIO: bound('SocketIO')};"
         "var xhr = new netNs.XMLHttpRequest(); xhr.open('GET', 'http://127.0.0.1:9/x'); xhr.send();"
         "var ws = new netNs.WebSocket('ws://127.0.0.1:9/x');"
         "var sio = netNs.SocketIO.connect('ws://127.0.0.1:9/x', {});"
         "sweepFresh = [() => new netNs.XMLHttpRequest(), () => new netNs.WebSocket('ws://127.0.0.1:9/f')];"
         "sweepEffect = () => { ws.close(); xhr.abort(); slow.abort(); slow.open('GET', base + '/png'); slow.send(); };");
    EXPECT_GT(sweepCalls("sweep(netNs, Object.keys(netNs), {XMLHttpRequest: [xhr, done, slow], WebSocket: [ws],"
                         " SocketIO: [sio], Values: [base + '/echo', 'GET', 'POST']}, [])"),
              10000);
    pumpUntil([] { return false; });
    network::HttpClient::destroyInstance();
    app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
}

// Sockets open on the local peers (an echoing WebSocket, a Socket.IO server) whose handlers
// close, send and call the sweep's members from inside the events; sockets close and reconnect
// now and then.
TEST_F(HostileCore, OpenSocketsRefuseBadValues) {
    PeerProcess wsPeer;
    PeerProcess sioPeer(OX_SIO_PEER, {});
    ASSERT_NE(wsPeer.port, 0);
    ASSERT_NE(sioPeer.port, 0);
    const std::string echo = "ws://127.0.0.1:" + std::to_string(wsPeer.port) + "/echo";
    eval("var echo = '" + echo + "'; var sioUrl = 'http://127.0.0.1:" + std::to_string(sioPeer.ports[1]) + "';"
         "var WS = bound('WebSocket'), SIO = bound('SocketIO'); var seen = 0;"
         "function live(ws) {"
         "  ws.binaryType = 'arraybuffer';"
         "  ws.onopen = function () { ws.send('hello'); ws.send(new Uint8Array([1, 2, 3])); };"
         "  ws.onmessage = function (e) { seen++; if (seen % 3 === 0) ws.close(); else ws.send(e.data); };"
         "  ws.onclose = function () { ws.send('late'); ws.close(); };"
         "  ws.onerror = function () { ws.close(); };"
         "  return ws;"
         "}"
         "var sockets = [live(new WS(echo)), live(new WS(echo, ['chat']))];"
         "var sio = SIO.connect(sioUrl); sio.on('connect', function () { sio.emit('echo', 'x'); });"
         "sio.on('message', function () { sio.disconnect(); sio.send('late'); });");
    ASSERT_TRUE(pumpUntil([this] { return number("seen") >= 2; }));
    eval("var openNs = {WebSocket: WS, SocketIO: SIO};"
         "var clients = [sio]; sweepFresh = [() => live(new WS(echo)), () => { clients.push(SIO.connect(sioUrl)); return clients.at(-1); }];"
         "sweepEffect = () => { sockets[0].close(); sockets.push(live(new WS(echo))); };");
    EXPECT_GT(sweepCalls("sweep(openNs, Object.keys(openNs), {WebSocket: sockets, SocketIO: [sio],"
                         " Values: [echo, sioUrl, 'message', 'connect']}, [])"),
              5000);
    pumpUntil([] { return false; });
    EXPECT_EQ(text("var last = live(new WS(echo)); typeof last.readyState"), "number");
    // Connections still open when the VM goes are not the sweep's concern: they close first.
    eval("for (const c of clients) c.disconnect(); for (const w of sockets.concat([last])) w.close();");
    pumpUntil([] { return false; });
}

// Messages the native side echoes back to script, whose handler replaces itself, lets bridges go
// and sends again while the echo is being delivered.
TEST_F(HostileCore, ScriptBridgesRefuseBadValues) {
    auto *wrapper = JsbBridgeWrapper::sharedInstance();
    const auto echo = std::make_shared<const JsbBridgeWrapper::Listener>(
        [wrapper](const std::string &arg) { wrapper->dispatchEventToScript("echo", arg); });
    for (const char *event : {"a", "", "echo", "0", "1"}) wrapper->addScriptEventListener(event, echo);
    eval("var bridgeNs = {JavaScriptObjCBridge: bound('JavaScriptObjCBridge'), ScriptNativeBridge: bound('ScriptNativeBridge')};"
         "var depth = 0; var bridges = [];"
         "function reply() {"
         "  if (depth > 3) return; depth++;"
         "  try { const b = bridges[depth % Math.max(bridges.length, 1)];"
         "    if (b) { b.onNative = depth % 2 ? reply : null; b.sendToNative('a', 'again'); }"
         "    bridges.shift(); __jsb_gc__(); } finally { depth--; }"
         "}"
         "function bridge() { const b = new bridgeNs.ScriptNativeBridge(); b.onNative = reply; bridges.push(b); return b; }"
         "sweepFresh = [bridge, () => new bridgeNs.JavaScriptObjCBridge()];"
         "sweepEffect = () => { bridge().sendToNative('echo', 'x'); };");
    EXPECT_GT(sweepCalls("sweep(bridgeNs, Object.keys(bridgeNs), {ScriptNativeBridge: [bridge(), bridge()]}, [])"), 1000);
    EXPECT_EQ(text("var seen = []; var last = new bridgeNs.ScriptNativeBridge();"
                   "last.onNative = function (e, a) { seen.push(e + ':' + a); }; last.sendToNative('a', 'z'); seen.join()"),
              "echo:z");
    wrapper->removeAllListeners();
}

// A bridge keeps only the handler it calls: each one replaced is let go of, so a script that
// sets the handler every frame does not pile up references.
TEST_F(HostileCore, ABridgeHoldsOnlyItsCurrentHandler) {
    EXPECT_EQ(text("var held = new Map(); jsb.registerNativeRef = (o, t) => held.set(t, (held.get(t) || 0) + 1);"
                   "jsb.unregisterNativeRef = (o, t) => { const n = held.get(t) - 1; if (n > 0) held.set(t, n); else held.delete(t); };"
                   "var b = new (bound('ScriptNativeBridge'))(); const kept = () => 1;"
                   "for (let i = 0; i < 5; i++) b.onNative = () => i; b.onNative = kept; b.onNative = kept;"
                   "var afterFunctions = [...held.values()].join('+');"
                   "b.onNative = 7; var afterNumber = held.size;"
                   "delete jsb.registerNativeRef; delete jsb.unregisterNativeRef; afterFunctions + ', ' + afterNumber"),
              "1, 0");
}

// The device's members after a platform other than the default one has come and gone answer from
// the default one.
TEST_F(HostileCore, DeviceMembersOutliveAPlatformThatEnded) {
    BasePlatform::getPlatform();
    { MacPlatform passing; }
    EXPECT_EQ(text("[jsb.Device.getDPI(), jsb.Device.getDevicePixelRatio(), jsb.Device.getDeviceOrientation(),"
                   " jsb.Device.getBatteryLevel(), jsb.Device.getNetworkType()].map(v => typeof v).join()"),
              "number,number,number,number,number");
}

// A decoder whose encoding getter lets the value under a raw view go decodes none of its memory:
// the view's window is detached when the value goes.
TEST_F(HostileCore, DecodingReadsTheArrayOnlyAfterTheEncodingGetterRan) {
    EXPECT_EQ(text("var box = new jsb.BoundingBox(); var win = new Uint8Array(box.min.underlyingData());"
                   "var td = new TextDecoder();"
                   "Object.defineProperty(td, 'encoding', {get() { box = null; __jsb_gc__(); return 'utf-8'; }});"
                   "var out; try { out = 'decoded ' + td.decode(win).length; } catch (e) { out = 'refused'; }"
                   "out + ', window ' + win.length"),
              "decoded 0, window 0");
}

} // namespace
} // namespace ox::test
