// The global registrar: jsb and its helpers, process, performance, zipUtils, text codecs.
#include <gmock/gmock.h>

#include "ScriptEnvFixture.h"
#include "platform/editbox/EditBox.h"
#include "platform/linux/MacPlatform.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class GlobalFunctions : public ScriptEnvTest {};

TEST_F(GlobalFunctions, ExistingJsbObjectKeepsItsProperties) {
    engine->cleanup();
    // A registrar placed before the global one leaves its own jsb behind.
    engine->addRegisterCallback([](se::Object *global) {
        se::HandleObject jsb(se::Object::createPlainObject());
        jsb->setProperty("mine", se::Value(7));
        global->setProperty("jsb", se::Value(jsb));
        return true;
    });
    start();
    EXPECT_EQ(number("jsb.mine"), 7);
    EXPECT_EQ(text("typeof jsb.garbageCollect + typeof jsb.zipUtils.inflateMemory"), "functionfunction");
}

TEST_F(GlobalFunctions, ProcessPerformanceAndBuffers) {
    EXPECT_EQ(text("jsb.process.argv.join(' ')"), "game --frames 3");
    EXPECT_TRUE(eval("var t0 = performance.now(), t1 = performance.now(); t1 >= t0 && t0 >= 0").toBoolean());
    // Microsecond steps: a thousand times the value is whole.
    EXPECT_TRUE(eval("var ok = true; for (var i = 0; i < 50; ++i) { var v = performance.now() * 1000;"
                     " if (Math.abs(v - Math.round(v)) > 1e-6) ok = false; } ok")
                    .toBoolean());

    EXPECT_TRUE(eval("jsb.createExternalArrayBuffer(0) === null").toBoolean());
    EXPECT_EQ(text("var b = new Uint8Array(jsb.createExternalArrayBuffer(16)); b.length + ':' + b.every(x => x === 0)"),
              "16:true");
    EXPECT_EQ(text("[__isObjectValid(42), __isObjectValid({}), __getOS(), __supportHPE()].join()"),
              "false,false,OS X,false");

    eval("jsb.setPreferredFramesPerSecond(30)");
    EXPECT_EQ(app->engine->preferredFps, 30);
}

TEST_F(GlobalFunctions, ArgumentErrorsFailTheCallWithTheirDiagnostics) {
    const std::pair<const char *, const char *> cases[] = {
        {"__isObjectValid()", "Invalid number of arguments: 0. Expecting: 1"},
        {"jsb.openURL({})", "url is invalid!"},
        {"jsb.openURL()", "wrong number of arguments: 0, was expecting 1"},
        {"jsb.setCursorEnabled(1, 2)", "Invalid number of arguments"},
        {"jsb.zipUtils.inflateMemory('x', 'y')", "outLengthHint is invalid!"},
        {"jsb.zipUtils.inflateMemory('x', 1, 2)", "args number is not as expected!"},
        {"jsb.zipUtils.isGZipBuffer(5)", "args[0] is not in type of string | ArrayBuffer | TypedArray"},
        {"jsb.zipUtils.isGZipFile(5)", "path is invalid!"},
        {"jsb.zipUtils.setPvrEncryptionKey('a', 1, 2, 3)", "args is not as expected"},
        {"new TextEncoder().encode(1)", "arg0 is not a string"},
        {"new TextDecoder().decode([1])", "arg0 is not a Uint8Array"},
    };
    for (const auto &[call, message] : cases) {
        se::Value result;
        const auto lines = logLines([&] { result = eval(call); });
        EXPECT_TRUE(result.isUndefined()) << call;
        std::string all;
        for (const auto &l : lines) all += l + "\n";
        EXPECT_THAT(all, HasSubstr(message)) << call;
        EXPECT_THAT(all, HasSubstr("Failed to invoke")) << call;
    }
}

// __exit ends the main loop with the exit code the game gives; what is no exit code still ends
// it, as a failure, with a warning.
TEST_F(GlobalFunctions, ExitEndsTheLoopWithTheCodeTheGameGives) {
    struct Case {
        const char *call;
        int32_t exitCode;
    };
    const Case cases[] = {
        {"__exit()", 0},   {"__exit(undefined)", 0}, {"__exit(null)", 0},   {"__exit(2)", 2},
        {"__exit(255)", 255}, {"__exit(256)", 1},    {"__exit(-1)", 1},     {"__exit(2.5)", 1},
        {"__exit(NaN)", 1}, {"__exit(1e300)", 1},    {"__exit('2')", 1},    {"__exit({})", 1},
    };
    const std::string warning = "[WARN]: __exit: the exit code must be a whole number from 0 to 255; the program ends with 1";
    for (const Case &c : cases) {
        MacPlatform platform; // the current platform while it lives
        const auto lines = logLines([&] { eval(c.call); });
        EXPECT_TRUE(platform.readyToExit()) << c.call;
        EXPECT_EQ(platform.exitCode(), c.exitCode) << c.call;
        const bool refused = c.exitCode == 1;
        EXPECT_EQ(lines, refused ? std::vector<std::string>{warning} : std::vector<std::string>{}) << c.call;
    }
}

class RecordingEditBox : public editbox::Backend {
public:
    bool show(editbox::Kind kind, const editbox::Frame &frame, const std::string &text, int32_t maxLength) override {
        shown.push_back(std::to_string(static_cast<int>(kind)) + ":" + text + ":" + std::to_string(maxLength) + ":" +
                        std::to_string(frame.width));
        return true;
    }
    void hide() override { ++hides; }
    std::string text(editbox::Kind) const override { return {}; }
    void pump() override {}

    std::vector<std::string> shown;
    int hides = 0;
};

TEST_F(GlobalFunctions, InputBoxOptionsAreCheckedBeforeAnythingShows) {
    auto backend = std::make_unique<RecordingEditBox>();
    RecordingEditBox *box = backend.get();
    EditBox::setBackend(std::move(backend));

    eval("jsb.showInputBox({defaultValue: 'name', maxLength: 12, multiple: true, width: 200})");
    ASSERT_EQ(box->shown.size(), 1U);
    EXPECT_EQ(box->shown[0], std::to_string(static_cast<int>(editbox::Kind::MultiLine)) + ":name:12:200");

    const std::pair<const char *, const char *> bad[] = {
        {"{defaultValue: 'a', maxLength: 1}", "multiple is invalid!"},
        {"{defaultValue: 'a', maxLength: '1', multiple: false}", "maxLength is invalid!"},
        {"{defaultValue: 'a', maxLength: 1, multiple: false, underlineColor: 'red'}", "underlinrColor is invalid!"},
    };
    for (const auto &[options, message] : bad) {
        std::string all;
        for (const auto &l : logLines([&] { eval(std::string("jsb.showInputBox(") + options + ")"); })) all += l + "\n";
        EXPECT_THAT(all, HasSubstr(message)) << options;
    }
    logLines([&] { eval("jsb.showInputBox('not options')"); });
    EXPECT_EQ(box->shown.size(), 1U);

    eval("jsb.hideInputBox(1, 2)");
    EXPECT_GE(box->hides, 1);
    EditBox::setBackend(nullptr);
}

TEST_F(GlobalFunctions, ZipUtilsOverStringsBuffersAndViews) {
    // "hello" gzip-compressed, made by the script itself from the bytes below.
    eval("var gz = new Uint8Array([0x1f,0x8b,8,0,0,0,0,0,0,3,0xcb,0x48,0xcd,0xc9,0xc9,7,0,0x86,0xa6,0x10,0x36,5,0,0,0]);");
    EXPECT_EQ(text("new TextDecoder().decode(new Uint8Array(jsb.zipUtils.inflateMemory(gz)))"), "hello");
    EXPECT_EQ(text("new TextDecoder().decode(new Uint8Array(jsb.zipUtils.inflateMemory(gz.buffer, 64)))"), "hello");
    EXPECT_TRUE(eval("jsb.zipUtils.inflateMemory('not compressed') === null").toBoolean());
    EXPECT_EQ(text("[jsb.zipUtils.isGZipBuffer(gz), jsb.zipUtils.isGZipBuffer(new Uint8Array([0x1f])),"
                   " jsb.zipUtils.isGZipBuffer('\\x1f')].join()"),
              "true,false,false");
    write("a.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00", 25));
    eval("var p = '" + path("a.gz") + "';");
    EXPECT_EQ(text("[jsb.zipUtils.isGZipFile(p), new Uint8Array(jsb.zipUtils.inflateGZipFile(p)).length].join()"), "true,5");
    EXPECT_TRUE(eval("jsb.zipUtils.inflateGZipFile(p + '.missing') === null").toBoolean());
}

TEST_F(GlobalFunctions, TextCodecs) {
    EXPECT_EQ(text("Array.from(new TextEncoder().encode('h\\u00e9')).join()"), "104,195,169");
    EXPECT_EQ(text("var d = new TextDecoder('UTF-16'); d.encoding + d.fatal + d.ignoreBOM"), "utf-16lefalsefalse");
    EXPECT_EQ(text("d.decode(new Uint8Array([104, 0, 0xe9, 0, 0x3d, 0xd8, 0x00, 0xde, 7]))"), "h\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(text("var f = new TextDecoder().decode(new Float32Array([1]));"
                   " [f.length, f.charCodeAt(0), f.charCodeAt(3)].join()"),
              "4,0,63");

    std::vector<std::string> lines = logLines([&] { EXPECT_EQ(text("new TextDecoder('latin1').encoding"), "utf-8"); });
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines[0], HasSubstr("TextDecoder only supports utf-8 and utf-16, but got: latin1"));

    se::Value result;
    lines = logLines([&] { result = eval("d.encoding = 'utf-16'; d.decode(new Uint8Array([65]))"); });
    EXPECT_TRUE(result.isUndefined());
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines[0], HasSubstr("Wrong encoding: utf-16, only utf-8 & utf-16 are supported"));
}

} // namespace
} // namespace ox::test
