// The core binding module and its hand-written members, from script through the real engine.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/IssuedHandles.h"
#include "bindings/auto/ModuleScriptTest.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using CoreModule = ModuleScriptTest;

// The components a math object carries, read through its raw view.
constexpr const char *CORE_HELPERS = "function view(v) { return Array.from(new Float32Array(v.underlyingData())).join(','); }"
                             "function bytes(c) { return Array.from(c._data).join(','); }";

TEST_F(CoreModule, MathValuesCarryWhatTheirConstructorFormMade) {
    eval(CORE_HELPERS);
    expectAll({
        {"view(new jsb.Vec2())", "0,0"},
        {"view(new jsb.Vec2(3, 4))", "3,4"},
        {"view(new jsb.Vec3(new Float32Array([1, 2, 3])))", "1,2,3"},
        {"view(new jsb.Vec3(new jsb.Vec3(1, 2, 3)))", "1,2,3"},
        {"view(new jsb.Vec3(new jsb.Vec3(1, 2, 3), new jsb.Vec3(4, 6, 8)))", "3,4,5"},
        {"view(new jsb.Vec4(new Float32Array([9, 1, 2, 3, 4]).subarray(1)))", "1,2,3,4"},
        {"view(new jsb.Vec4(new jsb.Vec4(1, 1, 1, 1), new jsb.Vec4(2, 3, 4, 5)))", "1,2,3,4"},
        {"view(new jsb.Quat())", "0,0,0,1"},
        {"view(new jsb.Mat3())", "1,0,0,0,1,0,0,0,1"},
        {"view(new jsb.Mat3(new jsb.Mat4()))", "1,0,0,0,1,0,0,0,1"},
        {"view(new jsb.Mat4(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15))", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"},
        {"bytes(new jsb.Color(2151686160))", "16,32,64,128"},
        {"bytes(new jsb.Color(300, 0, 0, 255))", "44,0,0,255"},
        {"bytes(new jsb.Color(new jsb.Color(10, 10, 10, 10), new jsb.Color(5, 20, 10, 0)))", "251,10,0,246"},
        {"bytes(new jsb.Color(new Uint8Array([1, 2, 3, 4])))", "1,2,3,4"},
        {"bytes(new jsb.Color(new jsb.JSBNativeDataHolder(new Uint8Array([5, 6, 7, 8]))))", "5,6,7,8"},
    });
}

TEST_F(CoreModule, MathConstructorFailuresNameTheirCandidateAndClass) {
    // A typed array is read without a report; a value falls through the data candidate.
    EXPECT_THAT(logOf("new jsb.Vec3(new Float32Array([1, 2, 3]))"), Not(HasSubstr("Error processing")));
    EXPECT_THAT(logOf("new jsb.Vec3(new jsb.Vec3())"), HasSubstr("Function: js_new_ox_Vec3__SWIG_1"));
    // Data shorter than the value is refused, never read past its end.
    EXPECT_THAT(logOf("new jsb.Vec3(new Float32Array(new ArrayBuffer(8)))"), HasSubstr("Function: js_new_ox_Vec3__SWIG_1"));
    EXPECT_THAT(logOf("new jsb.Mat4(new Float32Array(15))"), HasSubstr("Function: js_new_ox_Mat4__SWIG_1"));
    const auto quat = logOf("new jsb.Quat(1, 2, 3)");
    EXPECT_THAT(quat, HasSubstr("[SE_ERROR]"));
    EXPECT_THAT(quat, HasSubstr("): Illegal arguments for construction of Quat"));
    EXPECT_THAT(logOf("new jsb.Mat4(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)"),
                HasSubstr("Illegal arguments for construction of Mat4"));
}

// A failure line names a member as script knows its class (and a member named by a C++ keyword
// with its infix), while constructors keep the native class's name.
TEST_F(CoreModule, FailureLinesNameMembersByTheirScriptClass) {
    expectLogged({
        {"new jsb.PlistParser().init(true)", "Function: js_ox_PlistParser_init\n"},
        {"new jsb.IInstancedAttributeBlock().views = 5", "Function: js_ox_scene_IInstancedAttributeBlock_views_set\n"},
        {"new jsb.ProgramLib().register(5)", "Function: js_ox_ProgramLib_cpp_keyword_register\n"},
    });
}

TEST_F(CoreModule, RawViewsAliasTheValueAndKeepItAlive) {
    eval(CORE_HELPERS);
    expectAll({
        {"(() => { const v = new jsb.Vec3(1, 2, 3); new Float32Array(v.underlyingData())[1] = 7; return view(v); })()",
         "1,7,3"},
        {"new jsb.Mat4().underlyingData().byteLength", "64"},
        {"new jsb.Quat().underlyingData().byteLength", "16"},
    });
    // The buffer outlives every script reference to its vector.
    eval("var kept = (() => new jsb.Vec3(5, 6, 7).underlyingData())();");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("Array.from(new Float32Array(kept)).join(',')"), "5,6,7");
}

TEST_F(CoreModule, ColourBytesAreCheckedBeforeTheyAreWritten) {
    eval(CORE_HELPERS);
    eval("var c = new jsb.Color(1, 2, 3, 4);");
    EXPECT_THAT(logOf("c._data = new Uint8Array(3)"), HasSubstr("Invalid TypedArray size"));
    EXPECT_THAT(logOf("c._data = [9, 9, 9, 9]"), HasSubstr("It is not a TypeArray"));
    EXPECT_EQ(text("bytes(c)"), "1,2,3,4");
    EXPECT_EQ(text("c._data = new Uint8Array([9, 8, 7, 6]); bytes(c)"), "9,8,7,6");
}

TEST_F(CoreModule, EngineObjectFlagsNamesAndDestruction) {
    expectAll({
        {"(() => { const o = new jsb.OXObject(); o._objFlags = 1; o.hideFlags = 0xFFFFFFFF; return o._objFlags + ':' + o.hideFlags; })()",
         "1561:1560"},
        {"(() => { const o = new jsb.OXObject('a'); const r = [o._destroy(), o._destroy(), o.isValid]; jsb.OXObject.deferredDestroy(); r.push(o.isValid, o._destroy()); return r.join(); })()",
         "true,true,true,false,true"},
        {"(() => { const o = new jsb.OXObject(); o._destroyImmediate(); return o._destroy() + ':' + o.isValid; })()",
         "false:false"},
        {"(() => { const o = new jsb.OXObject('n'); const t = o.toString(); o.destruct(); return t + '|' + o.name; })()",
         "|"},
        {"(() => { const o = new jsb.OXObject(); o.name = 12; const a = o._name; o.name = undefined; return a + '|' + o.name; })()",
         "12|"},
    });
    const auto bad = logOf("new jsb.OXObject('x').name = true");
    EXPECT_THAT(bad, HasSubstr("Function: js_ox_OXObject_name_set"));
    EXPECT_THAT(bad, HasSubstr("Error processing arguments"));
    const auto count = logOf("new jsb.OXObject().toString(1)");
    EXPECT_THAT(count, HasSubstr("): wrong number of arguments: 1, was expecting 0"));
    EXPECT_THAT(count, HasSubstr("[ERROR] Failed to invoke js_ox_OXObject_toString"));
    EXPECT_THAT(logOf("new jsb.OXObject({})"), HasSubstr("Function: js_new_ox_OXObject__SWIG_0"));
}

TEST_F(CoreModule, DataHoldersOwnACopyAndFreeItOnce) {
    eval(CORE_HELPERS);
    expectAll({
        // The holder copied the bytes: changing the source later changes nothing.
        {"(() => { const a = new Uint8Array([1, 2, 3, 4]); const h = new jsb.JSBNativeDataHolder(a); a[0] = 9;"
         " return bytes(new jsb.Color(h)); })()",
         "1,2,3,4"},
        {"(() => { const h = new jsb.JSBNativeDataHolder(); h.destroy(); h.destroy(); return 'ok'; })()", "ok"},
    });
    const auto bad = logOf("new jsb.JSBNativeDataHolder(5)");
    EXPECT_THAT(bad, HasSubstr("Function: js_new_ox_JSBNativeDataHolder__SWIG_1"));
    EXPECT_THAT(bad, HasSubstr("Illegal arguments for construction of JSBNativeDataHolder"));
}

TEST_F(CoreModule, CanvasDrawsFromScriptAndHandsItsPixelsBack) {
    EXPECT_EQ(text(R"((() => {
        const c = new jsb.CanvasRenderingContext2D(4, 4);
        c.fillStyle = '#ff0000';
        c.fillRect(0, 0, 4, 4, {});
        let px = 'none';
        c._setCanvasBufferUpdatedCallback(d => { px = Array.from(d.subarray(0, 4)).join(','); });
        c.fetchData();
        return px + '|' + String(c.fillStyle);
    })())"),
              "255,0,0,255|undefined");
    expectAll({
        {"(() => { const c = new jsb.CanvasRenderingContext2D(2, 2); c._lineWidth = 3; c._font = 12; return c._lineWidth + c._font; })()",
         "312"},
        {"(() => { const c = new jsb.CanvasRenderingContext2D(2, 2); c._font = null; return '[' + c._font + ']'; })()", "[]"},
        {"new jsb.CanvasGradient(1, 2, 3) instanceof jsb.ICanvasGradient", "true"},
    });
    const auto font = logOf("var c2 = new jsb.CanvasRenderingContext2D(2, 2); c2._font = true;");
    EXPECT_THAT(font, HasSubstr("Function: js_ox_CanvasRenderingContext2D__font_set"));
    EXPECT_EQ(text("'[' + c2._font + ']'"), "[]");
    EXPECT_THAT(logOf("new jsb.CanvasRenderingContext2D(2)"), HasSubstr("wrong number of arguments: 1, was expecting 2"));
    EXPECT_THAT(logOf("c2.fillImageData([1, 2], 1, 1, 0, 0)"), HasSubstr("Convert parameter to Data failed!"));
    // The hand-written canvas functions take no other class's object for a context.
    EXPECT_THAT(logOf("jsb.ICanvasRenderingContext2D.prototype.fillRect.call(new jsb.Vec3(), 0, 0, 1, 1, {})"),
                HasSubstr("Invalid Native Object"));
}

TEST_F(CoreModule, DeviceAndWindowRecords) {
    expectAll({
        {"(() => { const a = jsb.Device.getSafeAreaEdge(), b = jsb.Device.getSafeAreaEdge();"
         " return (a !== b) + ':' + (a instanceof jsb.Vec4); })()",
         "true:true"},
        {"jsb.Device.getDeviceMotionValue() === jsb.Device.getDeviceMotionValue()", "true"},
        {"jsb.Device.getDeviceMotionValue().length", "9"},
        {"(() => { const i = new jsb.ISystemWindowInfo(); return [i.title, i.x, i.y, i.width, i.height, i.flags, i.externalHandle].join('|'); })()",
         "|-1|-1|-1|-1|-1|"},
    });
    // A handle is the id native code issued for it, a Number or a BigInt, and reads back as a
    // BigInt; a number native code never issued, an object and null are no window handles.
    static int window = 0;
    const uint64_t id = issueHandle(&window);
    eval("var issued = " + std::to_string(id) + "; var info = new jsb.ISystemWindowInfo(); info.externalHandle = issued;"
         " info.title = 'kept';");
    EXPECT_EQ(text("typeof info.externalHandle + (info.externalHandle === BigInt(issued))"), "biginttrue");
    EXPECT_EQ(text("info.externalHandle = 0; info.externalHandle = BigInt(issued); String(info.externalHandle == issued)"), "true");
    for (const char *refused : {"info.externalHandle = issued + 1000", "info.externalHandle = 2n ** 64n - 1n",
                                "info.externalHandle = new jsb.Vec2()", "info.externalHandle = null"}) {
        const auto log = logOf(refused);
        EXPECT_THAT(log, HasSubstr("[warn] failed to convert to void *")) << refused;
        EXPECT_THAT(log, HasSubstr("Function: js_ox_ISystemWindowInfo_externalHandle_set")) << refused;
    }
    EXPECT_THAT(logOf("info.title = true;"), HasSubstr("Function: js_ox_ISystemWindowInfo_title_set"));
    EXPECT_EQ(text("(info.externalHandle == issued) + '[' + info.title + ']'"), "true[]");
    revokeHandle(&window);
}

TEST_F(CoreModule, FileUtilsFromScript) {
    const std::string file = write("a.txt", "hello");
    eval("var fu = jsb.FileUtils.getInstance(); var dir = '" + dir.string() + "';");
    expectAll({
        {"fu === jsb.FileUtils.getInstance()", "true"},
        {"fu.getStringFromFile(dir + '/a.txt')", "hello"},
        {"fu.getDataFromFile(dir + '/missing').byteLength", "0"},
        {"fu.writeStringToFile('x', dir + '/b.txt') && fu.renameFile(dir + '/b.txt', dir + '/c.txt') && fu.renameFile(dir + '/', 'c.txt', 'd.txt')",
         "true"},
        {"fu.isFileExist(dir + '/d.txt')", "true"},
        {"(() => { const b = new Uint32Array([7]); return fu.getFileDataFromZip(dir + '/a.txt', 'x', b) + ':' + b[0]; })()",
         "null:0"},
        {"typeof fu.readTextFile", "function"},
    });
    EXPECT_THAT(logOf("fu.addSearchPath('a', true, 1)"), HasSubstr("): wrong number of arguments: 3"));
    EXPECT_THAT(logOf("fu.getFileDataFromZip('a', 'b', 4)"), HasSubstr("Function: js_ox_FileUtils_getFileDataFromZip"));
    // A size buffer must hold the four bytes written into it.
    EXPECT_THAT(logOf("fu.getFileDataFromZip('a', 'b', new Uint8Array(2))"), HasSubstr("Error processing arguments"));
    // The native never reads more data than the string holds.
    EXPECT_THAT(logOf("fu.getValueMapFromData('<plist/>', 1000)"), HasSubstr("Function: js_ox_FileUtils_getValueMapFromData"));
    eval("var before = fu.getSearchPaths().length;");
    EXPECT_THAT(logOf("fu.setSearchPaths(5)"), HasSubstr("failed to convert to oxstd::vector"));
    EXPECT_EQ(text("fu.getSearchPaths().length === before"), "true");
}

// Values that hold themselves or nest without end fail their conversion with a line, and nothing
// is written; a value that only shares an object converts.
TEST_F(CoreModule, FileWritesRefuseValuesHoldingThemselvesOrNestedWithoutEnd) {
    eval("var fu = jsb.FileUtils.getInstance(); var dir = '" + dir.string() + "';"
         "var deep = {}; for (let i = 0, o = deep; i < 30000; ++i) o = o.next = {};");
    struct WriteCase {
        const char *script;
        const char *line; // empty: written
    } cases[] = {
        {"var o = {}; o.self = o; fu.writeToFile(o, dir + '/w.plist')", "script value that contains itself"},
        {"var a = [1]; a.push([a]); fu.writeValueVectorToFile(a, dir + '/w.plist')", "script value that contains itself"},
        {"var m = {list: [0]}; m.list.push({up: m}); fu.writeValueMapToFile(m, dir + '/w.plist')",
         "script value that contains itself"},
        {"fu.writeToFile(deep, dir + '/w.plist')", "script value nested deeper than 128 levels"},
        {"fu.writeValueVectorToFile([deep], dir + '/w.plist')", "script value nested deeper than 128 levels"},
        {"var s = {k: 1}; fu.writeToFile({a: s, b: [s, s]}, dir + '/w.plist')", ""},
    };
    for (const WriteCase &c : cases) {
        std::filesystem::remove(dir / "w.plist");
        const std::string log = logOf(c.script);
        if (*c.line) {
            EXPECT_THAT(log, HasSubstr(c.line)) << c.script;
            EXPECT_FALSE(std::filesystem::exists(dir / "w.plist")) << c.script;
        } else {
            EXPECT_THAT(log, Not(HasSubstr("script value"))) << c.script;
            EXPECT_TRUE(std::filesystem::exists(dir / "w.plist")) << c.script;
        }
    }
}

TEST_F(CoreModule, LocalStorageKeepsItemsInItsStoreAcrossEngineStarts) {
    expectAll({
        {"sys.localStorage.clear(); sys.localStorage.setItem('a', 5); sys.localStorage.getItem('a')", "5"},
        {"sys.localStorage.getItem('missing') === null", "true"},
        {"sys.localStorage.setItem('b', true); sys.localStorage.length", "2"},
        {"sys.localStorage.key(1) + '|' + sys.localStorage.key(-1) + '|'", "b||"},
    });
    EXPECT_THAT(logOf("sys.localStorage.getItem()"), HasSubstr("Invalid number of arguments"));
    engine.reset();
    engine = std::make_unique<se::ScriptEngine>();
    start();
    expectAll({
        {"sys.localStorage.getItem('b')", "true"},
        {"sys.localStorage.removeItem('a'); sys.localStorage.length", "1"},
        {"sys.localStorage.clear(); sys.localStorage.length", "0"},
    });
}

// A store that cannot be written (its folder cannot be made) throws what it did not keep.
TEST_F(CoreModule, LocalStorageWritesItCannotKeepThrow) {
    std::ofstream(dir / "file") << "not a folder";
    engine.reset();
    FileUtils::getInstance()->setWritablePath((dir / "file" / "data").string() + "/");
    engine = std::make_unique<se::ScriptEngine>();
    start();
    eval("function thrown(f) { try { f(); return 'no throw'; } catch (e) { return e.message; } }");
    expectAll({
        {"thrown(() => sys.localStorage.setItem('save', 1))", "localStorage.setItem: nothing was stored: unable to open database file"},
        {"thrown(() => sys.localStorage.removeItem('save'))", "localStorage.removeItem: nothing was stored: unable to open database file"},
        {"thrown(() => sys.localStorage.clear())", "localStorage.clear: nothing was stored: unable to open database file"},
        {"sys.localStorage.getItem('save') === null", "true"},
    });
}

TEST_F(CoreModule, PlistTextBecomesAnObject) {
    eval("var parse = (t) => JSON.stringify(jsb.PlistParser.getInstance().parse(t));");
    expectAll({
        {"parse('<plist><dict><key>a</key><integer>1</integer><key>b</key><array><string>x</string><true/></array></dict></plist>')",
         R"({"a":1,"b":["x",true]})"},
        {"parse('<plist><array>\\n  <array/>\\n  <dict><key>r</key><real>-2.5e3</real></dict><dict/></array></plist>')",
         R"([[],{"r":-2500},{}])"},
        {"parse('<plist><dict><key>s</key><string>two\\nlines</string><key>f</key><false/></dict></plist>')",
         R"({"s":"two lines","f":false})"},
        // Quotes and backslashes stay text; numbers that are not numbers become null.
        {"parse('<plist><dict><key>q\"k</key><string>a\"b\\\\c</string><key>n</key><integer>1,\"x\":2</integer></dict></plist>')",
         R"({"q\"k":"a\"b\\c","n":null})"},
        // A date has no JSON form, so the text does not parse.
        {"parse('<plist><dict><key>d</key><date>2020</date><key>e</key><true/></dict></plist>')", "null"},
        {"jsb.PlistParser.getInstance() === jsb.PlistParser.getInstance()", "true"},
        // Numbers of any length are checked in one pass (a recursive check overflowed the stack).
        {"const big = (tag, digits) => jsb.PlistParser.getInstance().parse("
         "  '<plist><dict><key>n</key><' + tag + '>' + digits + '</' + tag + '></dict></plist>').n;"
         "[big('integer', '9'.repeat(200000)), big('real', '1.' + '0'.repeat(200000)),"
         " big('real', '-' + '2'.repeat(200000) + 'e+3'), big('integer', '1'.repeat(200000) + 'x')].join()",
         "Infinity,1,-Infinity,"},
    });
    EXPECT_THAT(logOf("jsb.PlistParser.getInstance().parse()"),
                HasSubstr("js_PlistParser_parse : wrong number of arguments: 0, was expecting 1"));
}

TEST_F(CoreModule, OnErrorReceivesScriptErrors) {
    EXPECT_THAT(logOf("jsb.onError('x')"), HasSubstr("expect 1 arguments of Function type, 1 provided"));
    eval("var seen = []; jsb.onError(function (loc, msg) { seen.push('first'); });"
         "jsb.onError(function (loc, msg, stack) { seen.push(typeof loc + ':' + msg); });");
    logLines([&] { eval("throw new Error('boom')"); });
    EXPECT_THAT(text("seen.join()"), HasSubstr("string:"));
    EXPECT_THAT(text("seen.join()"), HasSubstr("boom"));
    EXPECT_THAT(text("seen.join()"), Not(HasSubstr("first")));
}

} // namespace
} // namespace ox::test
