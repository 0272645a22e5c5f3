// The rules every binding reads script values by, each once, as a table over the kinds of native
// value it serves and the ways script hands a value over: a generated field or argument, an
// object literal, the engine-wide conversions and the hand-written bindings. A cell is what reads
// back, with " !" when the binding refused the value (its conversion-failure or vector warning
// line) and " ~" when an element of a list was refused (its element line).
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"

namespace ox::test {
namespace {

// One way a native value of some kind is reached: `write` takes the value as `v` and returns the
// text that reads back (setup runs once, before).
struct Entry {
    const char *name;
    const char *write;
};

// A value as script source, and what each entry of the rule's table reads back for it.
struct Row {
    const char *value;
    std::vector<const char *> expected;
};

class ConversionRules : public GfxScriptTest {
protected:
    std::string cell(const Entry &entry, const char *value) {
        std::string got;
        const std::string log = logOf(("var cellResult = String((function (v) { " + std::string(entry.write) + " })(" +
                                       value + "));")
                                          .c_str());
        got = text("cellResult");
        const bool refused = log.find("Error processing arguments") != std::string::npos ||
                             log.find("failed to convert") != std::string::npos;
        const bool elementFailed = log.find("convert error at") != std::string::npos;
        return got + (refused ? " !" : "") + (elementFailed ? " ~" : "");
    }
    void expectTable(const std::vector<Entry> &entries, const std::vector<Row> &rows) {
        for (const Row &row : rows) {
            ASSERT_EQ(row.expected.size(), entries.size()) << row.value;
            for (size_t i = 0; i < entries.size(); ++i) {
                EXPECT_EQ(cell(entries[i], row.value), row.expected[i]) << entries[i].name << " <- " << row.value;
            }
        }
    }
};

// Numbers never fail: integers are truncated toward zero and keep their low bits (a signed one past
// its range reads as its lowest value), unsigned ones read back unsigned, enumerations and flags
// signed; texts are read as decimal numbers.
TEST_F(ConversionRules, Numbers) {
    const std::vector<Entry> entries{
        {"int32 field", "const r = new gfx.DrawInfo(); r.vertexOffset = v; return r.vertexOffset;"},
        {"uint32 field", "const r = new gfx.BufferInfo(); r.size = v; return r.size;"},
        {"uint16 field", "const r = new n2d.RenderDrawInfo(); r.bufferId = v; return r.bufferId;"},
        {"uint8 field", "const r = new n2d.RenderDrawInfo(); r.stride = v; return r.stride;"},
        {"float field", "const r = new gfx.Viewport(); r.minDepth = v; return r.minDepth;"},
        {"double field", "const r = new jsb.AudioProfile(); r.minDelay = v; return r.minDelay;"},
        {"enumeration", "const r = new gfx.BufferInfo(); r.usage = v; return r.usage;"},
        {"uint64 field", "const r = new gfx.TextureBarrierInfo(); r.discardContents = v; return r.discardContents;"},
        {"literal key", "const r = new gfx.BufferInfo(); r.copy({size: v}); return r.size;"},
        {"argument", "const r = new jsb.ImageAsset(); r.setWidth(v); return r.getWidth();"},
    };
    expectTable(entries, {
        {"7", {"7", "7", "7", "7", "7", "7", "7", "7", "7", "7"}},
        {"-1", {"-1", "4294967295", "65535", "255", "-1", "-1", "-1", "18446744073709551615", "4294967295", "4294967295"}},
        {"2.9", {"2", "2", "2", "2", "2.9000000953674316", "2.9", "2", "2", "2", "2"}},
        {"-2.9", {"-2", "4294967294", "65534", "254", "-2.9000000953674316", "-2.9", "-2", "18446744073709551614", "4294967294", "4294967294"}},
        {"'12'", {"12", "12", "12", "12", "12", "12", "12", "12", "12", "12"}},
        {"'x'", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {"true", {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}},
        {"null", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {"undefined", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {"4294967297", {"-2147483648", "1", "1", "1", "4294967296", "4294967297", "1", "4294967297", "1", "1"}},
        {"NaN", {"0", "0", "0", "0", "NaN", "NaN", "0", "0", "0", "0"}},
    });
}


// Integers read back by the kind their member declares: a size and a 64-bit field keep every bit
// up to 2^53 (a size as a number, a 64-bit field as a big integer), a 16-bit field its low 16 bits,
// an enumeration code kept unsigned reads back signed.
TEST_F(ConversionRules, IntegerKinds) {
    const std::vector<Entry> entries{
        {"size field", "const r = new jsb.IBlockRef(); r.count = v; return r.count;"},
        {"size property", "const a = new spine.BoundingBoxAttachment('b'); a.worldVerticesLength = v; return a.worldVerticesLength;"},
        {"uint64 field", "const r = new gfx.BufferBarrierInfo(); r.discardContents = v; return r.discardContents;"},
        {"uint16 property", "const r = new n2d.RenderDrawInfo(); r.bufferId = v; return r.bufferId;"},
        {"enumeration code", "const r = new jsb.ITexture2DCreateInfo(); r.format = v; return r.format;"},
    };
    expectTable(entries, {
        {"-1", {"18446744073709552000", "18446744073709552000", "18446744073709551615", "65535", "-1"}},
        {"2 ** 31", {"2147483648", "2147483648", "2147483648", "0", "-2147483648"}},
        {"2 ** 32 + 5", {"4294967301", "4294967301", "4294967301", "5", "5"}},
        {"2 ** 53", {"9007199254740992", "9007199254740992", "9007199254740992", "0", "0"}},
    });
}

// Flags: undefined and null are false, a number is true unless it is 0, anything else is script truth.
TEST_F(ConversionRules, Flags) {
    const std::vector<Entry> entries{
        {"bool field", "const r = new gfx.QueryPoolInfo(); r.forceWait = v; return r.forceWait;"},
        {"optional bool", "const r = new jsb.IGeometry(); r.doubleSided = v; return r.doubleSided;"},
        {"shared byte", "const r = new n2d.RenderDrawInfo(); r.vertDirty = v; return r.vertDirty;"},
        {"literal key", "const r = new gfx.QueryPoolInfo(); r.copy({forceWait: v}); return r.forceWait;"},
        {"argument", "const r = new jsb.NativeDep(v, 'u', 'e'); return r.__isNative__;"},
        {"list element", "const fx = new jsb.EffectAsset(); fx.combinations = [{A: [true, v]}]; return fx.combinations[0].A[1];"},
    };
    expectTable(entries, {
        {"0", {"false", "false", "false", "false", "false", "false"}},
        {"NaN", {"true", "true", "true", "true", "true", "true"}},
        {"2", {"true", "true", "true", "true", "true", "true"}},
        {"'a'", {"true", "true", "true", "true", "true", "true"}},
        {"''", {"false", "false", "false", "false", "false", "false"}},
        {"null", {"false", "undefined", "false", "true", "false", "false"}},
        {"undefined", {"false", "undefined", "false", "true", "false", "false"}},
        {"{}", {"true", "true", "true", "true", "true", "true"}},
        {"true", {"true", "true", "true", "true", "true", "true"}},
        {"false", {"false", "false", "false", "false", "false", "false"}},
        {"10n", {"true", "true", "true", "true", "true", "true"}},
        {"0n", {"false", "false", "false", "false", "false", "false"}},
    });
}

// Texts: a string as it is, a number as its text, undefined and null empty; anything else is refused (and empties).
TEST_F(ConversionRules, Texts) {
    const std::vector<Entry> entries{
        {"string field", "const r = new gfx.Uniform(); r.name = 'old'; r.name = v; return JSON.stringify(r.name);"},
        {"optional string", "const r = new jsb.IRenderTextureCreateInfo(); r.name = 'old'; r.name = v; return JSON.stringify(r.name);"},
        {"literal key", "const r = new gfx.Uniform(); r.name = 'old'; r.copy({name: v}); return JSON.stringify(r.name);"},
        {"argument", "const d = new jsb.NativeDep(true, v, 'e'); return JSON.stringify(d.uuid);"},
        {"list element", "const b = new jsb.IBlockInfo(); b.defines = [v]; return JSON.stringify(b.defines[0]);"},
        {"engine-wide list", "const fu = jsb.FileUtils.getInstance(); const keep = fu.getSearchPaths(); fu.setSearchPaths([v]); const got = fu.getSearchPaths(); fu.setSearchPaths(keep); return JSON.stringify(got.length ? got[0].split('/').filter(Boolean).pop() : null);"},
        {"hand-written", "return jsb.AudioEngine.getPCMHeader(v) === undefined;"},
    };
    expectTable(entries, {
        {"'s'", {"\"s\"", "\"s\"", "\"s\"", "\"s\"", "\"s\"", "\"s\"", "false"}},
        {"12", {"\"12\"", "\"12\"", "\"12\"", "\"12\"", "\"12\"", "\"12\"", "false"}},
        {"0.1", {"\"0.10000000000000001\"", "\"0.10000000000000001\"", "\"0.10000000000000001\"", "\"0.10000000000000001\"", "\"0.10000000000000001\"", "\"0.10000000000000001\"", "false"}},
        {"null", {"\"\"", "undefined", "\"\"", "\"\"", "\"\"", "undefined", "false"}},
        {"undefined", {"\"\"", "undefined", "\"\"", "\"\"", "\"\"", "undefined", "false"}},
        {"true", {"\"\" !", "\"\" !", "\"old\" !", "undefined !", "\"\" ~", "undefined ~", "true !"}},
        {"{}", {"\"\" !", "\"\" !", "\"old\" !", "undefined !", "\"\" ~", "undefined ~", "true !"}},
        {"10n", {"\"\" !", "\"\" !", "\"old\" !", "undefined !", "\"\" ~", "undefined ~", "true !"}},
    });
}

// Lists: undefined and null empty them, an array (or a proxy of one) gives its elements, a typed array a list of numbers; anything else is refused with the vector warning.
TEST_F(ConversionRules, Lists) {
    const std::vector<Entry> entries{
        {"floats", "const r = new jsb.IGeometry(); r.positions = [9]; r.positions = v; return r.positions.join();"},
        {"signed integers", "const r = new jsb.IDefineInfo(); r.range = [9]; r.range = v; return String(r.range);"},
        {"unsigned integers", "const r = new gfx.SubpassInfo(); r.inputs = [9]; r.inputs = v; return r.inputs.join();"},
        {"strings", "const r = new jsb.IBlockInfo(); r.defines = ['9']; r.defines = v; return r.defines.join();"},
        {"records", "const r = new gfx.DescriptorSetLayoutInfo(); r.bindings = [{count: 9}]; r.bindings = v; return r.bindings.map(b => b.count).join();"},
        {"objects", "const r = new gfx.FramebufferInfo(); r.colorTextures = v; return r.colorTextures.map(t => t && t.width).join();"},
        {"argument", "const m = new jsb.ImageAsset(); m.setMipmapLevelDataSize([9]); m.setMipmapLevelDataSize(v); return m.getMipmapLevelDataSize().join();"},
        {"engine-wide points", "const s = new ns.Spline(); s.setKnots([{x: 9, y: 9, z: 9}]); s.setKnots(v); return s.getKnotCount();"},
    };
    expectTable(entries, {
        {"null", {"", "undefined", "", "", "", "", "", "0"}},
        {"undefined", {"", "undefined", "", "", "", "", "", "0"}},
        {"[1, 2]", {"1,2", "1,2", "1,2", "1,2", "9,0 ~", ", ~", "1,2", "2 ~"}},
        {"new Proxy([1, 2], {})", {"1,2", "1,2", "1,2", "1,2", "9,0 ~", ", ~", "1,2", "2 ~"}},
        {"new Float32Array([1, 2])", {"1,2", "1065353216,1073741824", "1065353216,1073741824", "9 !", "9 !", " !", "1065353216,1073741824", "1 !"}},
        {"new Uint32Array([1, 2])", {"1.401298464324817e-45,2.802596928649634e-45", "1,2", "1,2", "9 !", "9 !", " !", "1,2", "1 !"}},
        {"[{count: 1, x: 1}, 'x']", {"0,0", "0,0", "0,0", ",x ~", "1,0 ~", ", ~", "0,0", "2 ~"}},
        {"{length: 2}", {"9 !", " !", "9 !", "9 !", "9 !", " !", "9 !", "1 !"}},
        {"5", {"9 !", " !", "9 !", "9 !", "9 !", " !", "9 !", "1 !"}},
        {"'ab'", {"9 !", " !", "9 !", "9 !", "9 !", " !", "9 !", "1 !"}},
    });
}

// Maps: every own key of an object whose value reads, converted by the value's rule; a map that merges keeps the keys the object lacks.
TEST_F(ConversionRules, Maps) {
    const std::vector<Entry> entries{
        {"macros (merge)", "const p = new jsb.IPassInfoFull(); p.defines = {old: 1}; p.defines = v; return JSON.stringify(p.defines);"},
        {"macros (fresh)", "const p = new jsb.IPassInfoFull(); p.embeddedMacros = {old: 1}; p.embeddedMacros = v; return JSON.stringify(p.embeddedMacros);"},
        {"statistics", "const b = new jsb.IBuiltins(); b.statistics = {old: 1}; b.statistics = v; return JSON.stringify(b.statistics);"},
        {"property editor", "const pi = new jsb.IPropertyInfo(); pi.editor = {old: 1}; pi.editor = v; return JSON.stringify(pi.editor);"},
        {"define editor", "const d = new jsb.IDefineInfo(); d.editor = {old: 'o'}; d.editor = v; return JSON.stringify(d.editor);"},
        {"properties", "const p = new jsb.IPassInfoFull(); p.properties = {old: {}}; p.properties = v; return JSON.stringify(Object.keys(p.properties || {}));"},
        {"engine-wide header", "const t = new jsb.DownloadTask(); t.header = {old: 'o'}; t.header = v; return JSON.stringify(t.header);"},
    };
    expectTable(entries, {
        {"{a: 1, b: undefined}", {"{\"a\":1,\"old\":1}", "{\"a\":1}", "{\"a\":1,\"old\":1}", "{\"a\":1,\"old\":1}", "{\"a\":\"\"}", "[\"a\"]", "{\"a\":\"1\",\"b\":\"\",\"old\":\"o\"}"}},
        {"{a: 'x', b: true}", {"{\"a\":\"x\",\"b\":true,\"old\":1}", "{\"b\":true,\"a\":\"x\"}", "{\"a\":0,\"b\":1,\"old\":1}", "{\"a\":\"x\",\"b\":true,\"old\":1}", "{\"b\":true,\"a\":\"x\"}", "[\"b\",\"a\"]", "{\"a\":\"x\",\"b\":\"\",\"old\":\"o\"}"}},
        {"{}", {"{\"old\":1}", "{}", "{\"old\":1}", "{\"old\":1}", "{}", "[]", "{\"old\":\"o\"}"}},
        {"null", {"{\"old\":1} !", "undefined", "{\"old\":1} !", "{\"old\":1} !", "undefined", "[]", "{\"old\":\"o\"} !"}},
        {"undefined", {"{\"old\":1} !", "undefined", "{\"old\":1} !", "{\"old\":1} !", "undefined", "[]", "{\"old\":\"o\"} !"}},
        {"5", {"{\"old\":1} !", "{} !", "{\"old\":1} !", "{\"old\":1} !", "{} !", "[] !", "{\"old\":\"o\"} !"}},
        {"[1]", {"{\"0\":1,\"old\":1}", "{\"0\":1}", "{\"0\":1,\"old\":1}", "{\"0\":1,\"old\":1}", "{\"0\":\"\"}", "[\"0\"]", "{\"0\":\"1\",\"old\":\"o\"}"}},
    });
}

// Records: a bound object of the class is copied whole; a plain object fills the fields whose keys it has and are neither undefined nor null.
TEST_F(ConversionRules, Records) {
    const std::vector<Entry> entries{
        {"copy", "const r = new gfx.BufferInfo(); r.size = 5; r.stride = 4; r.copy(v); return [r.size, r.stride, r.usage].join();"},
        {"member in place", "const r = new gfx.TextureCopy(); r.srcOffset = {x: 5, y: 5}; r.srcOffset = v; return [r.srcOffset.x, r.srcOffset.y].join();"},
        {"optional member", "const sm = new jsb.Mesh.ISubMesh(); sm.indexView = {offset: 5, count: 5}; sm.indexView = v; return sm.indexView && [sm.indexView.offset, sm.indexView.count].join();"},
        {"literal in list", "const l = new gfx.DescriptorSetLayoutInfo(); l.bindings = [{count: 5, binding: 5}]; l.bindings = [v]; return [l.bindings[0].count, l.bindings[0].binding].join();"},
        {"argument", "const t = new jsb.Texture2D(); t.reset(v); return [t.width, t.height].join();"},
    };
    expectTable(entries, {
        {"{size: 8, x: 8, width: 8, count: 8}", {"8,1,0", "8,5", "0,8", "8,5", "8,0"}},
        {"new Proxy({size: 8, x: 8, width: 8, count: 8}, {})", {"8,1,0", "8,5", "0,8", "8,5", "8,0"}},
        {"{size: null, stride: undefined, x: null, y: 2, count: null, binding: 2, width: null, height: 2}", {"0,1,0", "5,2", "0,0", "5,2", "0,2"}},
        {"new gfx.BufferInfo()", {"0,1,0", "5,5 !", "0,0 !", "5,5 ~", "1,1 !"}},
        {"new gfx.Offset(3, 3, 3)", {"5,4,0 !", "0,0", "0,0 !", "5,5 ~", "1,1 !"}},
        {"{}", {"0,1,0", "5,5", "0,0", "5,5", "0,0"}},
        {"7", {"5,4,0 !", "5,5 !", "0,0 !", "5,5 ~", "1,1 !"}},
    });
}

// An object of another class never stands for one: refused where a pointer, a record or a list element of a class is
// expected. An object holding no native object (a plain object) stands for none: null where a pointer is expected.
TEST_F(ConversionRules, ObjectsOfAnotherClass) {
    const std::vector<Entry> entries{
        {"pointer field", "const s = new jsb.RenderingSubMesh([], [], 0); s.mesh = v; return s.mesh;"},
        {"pointer argument", "const m = new jsb.Material(); m.copy(v); return 'called';"},
        {"record member", "const r = new gfx.TextureCopy(); r.srcOffset = {x: 5}; r.srcOffset = v; return r.srcOffset.x;"},
        {"record argument", "const t = new jsb.Texture2D(); t.reset(v); return t.width;"},
        {"list element", "const r = new gfx.PipelineLayoutInfo(); r.setLayouts = [v]; return r.setLayouts.length;"},
        {"receiver", "return jsb.Mesh.prototype.getStruct.call(v);"},
    };
    expectTable(entries, {
        {"new jsb.Texture2D()", {"null !", "called !", "5 !", "1 !", "1 ~", "undefined"}},
        {"new gfx.Extent()", {"null !", "called !", "5 !", "1 !", "1 ~", "undefined"}},
        {"{}", {"null", "called", "5", "0", "1", "undefined"}},
        {"5", {"null !", "called !", "5 !", "1 !", "1 ~", "undefined"}},
    });
}

} // namespace
} // namespace ox::test
