// Render-common records to and from script objects through a running V8, with hostile values:
// proxies, throwing getters, NaN and huge numbers, objects of the wrong class.

#include <gtest/gtest.h>

#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/SeTestSupport.h"
#include "core/ArrayBuffer.h"
#include "renderer/pipeline/render-graph/LayoutFixture.h"
#include "bindings/auto-render/jsb_render_common.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "scene/ReflectionProbe.h"

namespace ox::render {
namespace {

se::Class *gLightClass = nullptr;
se::Class *gProbeClass = nullptr;
se::Class *gOtherClass = nullptr;

bool js_finalize(se::State & /*s*/) { return true; }
SE_BIND_FINALIZE_FUNC(js_finalize)
bool js_ctor(se::State & /*s*/) { return true; }
SE_BIND_CTOR(js_ctor, gLightClass, js_finalize)

struct Unrelated {
    int value{0};
};

bool registerClasses(se::Object *global) {
    for (auto [cls, name] : {std::pair{&gLightClass, "Light"}, {&gProbeClass, "ReflectionProbe"}, {&gOtherClass, "Other"}}) {
        *cls = se::Class::create(name, global, nullptr, SE_ENTRY(js_ctor));
        (*cls)->defineFinalizeFunction(SE_ENTRY(js_finalize));
        (*cls)->install();
    }
    JSBClassType::registerClass<scene::Light>(gLightClass);
    JSBClassType::registerClass<scene::ReflectionProbe>(gProbeClass);
    JSBClassType::registerClass<Unrelated>(gOtherClass);
    return true;
}

class ConversionTest : public se::test::EngineTest {
protected:
    se::ScriptEngine::RegisterCallback registrar() override { return registerClasses; }
    void TearDown() override {
        JSBClassType::jsbClassTypeMap.clear();
        EngineTest::TearDown();
    }
    se::Value eval(const std::string &expr) {
        se::test::ScriptResult r = se::test::runScript(expr);
        EXPECT_TRUE(r.ok) << expr << ": " << r.error;
        return r.value;
    }
    void setGlobal(const char *name, const se::Value &v) { engine->getGlobalObject()->setProperty(name, v); }

    template <class R>
    std::pair<bool, std::vector<std::string>> convert(const std::string &expr, R *to) {
        const se::Value value = eval(expr);
        bool ok = false;
        auto lines = se::test::logLines([&] { ok = sevalue_to_native(value, to, nullptr); });
        return {ok, lines};
    }

    Allocator alloc;
};

bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

TEST_F(ConversionTest, PlainObjectsFillRecordsAndAbsentPropertiesKeepDefaults) {
    CopyPair empty(alloc);
    EXPECT_TRUE(convert("({})", &empty).first);
    EXPECT_EQ(empty.mipLevels, 0xFFFFFFFFU);

    CopyPair onlySource(alloc);
    EXPECT_TRUE(convert("({source: 'color'})", &onlySource).first);
    EXPECT_EQ(view(onlySource.source), "color");
    EXPECT_TRUE(onlySource.target.empty());
    EXPECT_EQ(onlySource.mipLevels, 0xFFFFFFFFU);

    ResolvePair resolve(alloc);
    EXPECT_TRUE(convert("({source: 'ms', target: 'rt', resolveFlags: 6, mode: 3, mode1: 4})", &resolve).first);
    EXPECT_EQ(resolve.resolveFlags, ResolveFlags::DEPTH | ResolveFlags::STENCIL);
    EXPECT_EQ(resolve.mode1, gfx::ResolveMode::MAX);

    MovePair move(alloc);
    EXPECT_TRUE(convert("({source: 'a', target: 'b', mipLevels: null, numSlices: undefined, targetFirstSlice: 2})", &move).first);
    EXPECT_EQ(move.mipLevels, 0xFFFFFFFFU);
    EXPECT_EQ(move.targetFirstSlice, 2U);

    LightInfo info;
    info.culledByLight = true;
    EXPECT_TRUE(convert("({level: '3', culledByLight: null})", &info).first);
    EXPECT_EQ(info.level, 3U);
    EXPECT_TRUE(info.culledByLight) << "null keeps the field";
    EXPECT_TRUE(convert("({culledByLight: 0})", &info).first);
    EXPECT_FALSE(info.culledByLight);
    EXPECT_TRUE(convert("({culledByLight: 2})", &info).first);
    EXPECT_TRUE(info.culledByLight);
}

TEST_F(ConversionTest, ValuesThatAreNoObjectsFailWithTheRecordsMessage) {
    for (const char *value : {"5", "'text'", "null", "undefined"}) {
        SCOPED_TRACE(value);
        LightInfo info;
        auto [okLight, lightLines] = convert(value, &info);
        EXPECT_FALSE(okLight);
        EXPECT_TRUE(hasLine(lightLines, " Convert parameter to LightInfo failed !"));
        CopyPair copy(alloc);
        auto [okCopy, copyLines] = convert(value, &copy);
        EXPECT_FALSE(okCopy);
        EXPECT_TRUE(hasLine(copyLines, "Function: sevalue_to_native"));
        EXPECT_TRUE(hasLine(copyLines, " Convert parameter to CopyPair failed !"));
        UploadPair upload(alloc);
        EXPECT_TRUE(hasLine(convert(value, &upload).second, " Convert parameter to UploadPair failed !"));
        MovePair move(alloc);
        EXPECT_TRUE(hasLine(convert(value, &move).second, " Convert parameter to MovePair failed !"));
        ResolvePair resolve(alloc);
        EXPECT_TRUE(hasLine(convert(value, &resolve).second, " Convert parameter to ResolvePair failed !"));
    }
}

TEST_F(ConversionTest, NumbersFollowToUint32) {
    const std::pair<const char *, uint32_t> cases[] = {
        {"NaN", 0},        {"Infinity", 0}, {"-Infinity", 0}, {"2 ** 53", 0}, {"2 ** 32 + 5", 5},
        {"-1", 0xFFFFFFFF}, {"7.9", 7},     {"true", 1},      {"'12'", 12},   {"10n", 10}};
    for (const auto &[expr, expected] : cases) {
        CopyPair pair(alloc);
        EXPECT_TRUE(convert("({mipLevels: " + std::string(expr) + "})", &pair).first) << expr;
        EXPECT_EQ(pair.mipLevels, expected) << expr;
    }
}

TEST_F(ConversionTest, HostileValuesFailTheConversionAndLeaveTheirFields) {
    struct Case {
        const char *name;
        const char *expr;
        uint32_t expectedMipLevels; // the later number is read in every case
    };
    const Case cases[] = {
        {"a throwing getter", "({get source() { throw new Error('no'); }, mipLevels: 4})", 4},
        {"a number where a name goes", "({source: 12, mipLevels: 4})", 4},
        {"an object where a number goes", "({source: 'kept', numSlices: {valueOf() { return 3; }}, mipLevels: 4})", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CopyPair pair(alloc);
        pair.source = "before";
        pair.numSlices = 9;
        auto [ok, lines] = convert(c.expr, &pair);
        EXPECT_FALSE(ok);
        EXPECT_EQ(pair.mipLevels, c.expectedMipLevels);
        EXPECT_EQ(pair.numSlices, 9U);
        EXPECT_NE(view(pair.source), "12");
    }
    // A throwing getter leaves no pending exception behind.
    EXPECT_EQ(eval("1 + 1").toInt32(), 2);

    // A proxy is read through its target: its traps never run.
    eval("var trapRuns = 0; var proxied = new Proxy({source: 'target-side', mipLevels: 6}, "
         "{get() { ++trapRuns; throw new Error('trap'); }, has() { ++trapRuns; return true; }})");
    CopyPair proxied(alloc);
    EXPECT_TRUE(convert("proxied", &proxied).first);
    EXPECT_EQ(view(proxied.source), "target-side");
    EXPECT_EQ(proxied.mipLevels, 6U);
    EXPECT_EQ(eval("trapRuns").toInt32(), 0);
}

TEST_F(ConversionTest, LightsAndProbesUnwrapOnlyFromTheirOwnClasses) {
    IntrusivePtr<scene::Light> light(new scene::DirectionalLight());
    LightInfo info(light, 2, true);
    se::Value out;
    ASSERT_TRUE(nativevalue_to_se(info, out, nullptr));
    setGlobal("info", out);
    EXPECT_TRUE(eval("info.light instanceof Light && info.level === 2 && info.culledByLight === true && info.probe === null").toBoolean());
    const uint32_t refs = light->getRefCount();

    // Converting the light script holds gives back the very same script object.
    se::Value again;
    ASSERT_TRUE(nativevalue_to_se(info, again, nullptr));
    setGlobal("again", again);
    EXPECT_TRUE(eval("again.light === info.light").toBoolean());

    LightInfo read;
    EXPECT_TRUE(convert("info", &read).first);
    EXPECT_EQ(read.light, light);
    EXPECT_EQ(light->getRefCount(), refs + 1);

    Unrelated unrelated;
    se::Value other;
    ASSERT_TRUE(nativevalue_to_se(&unrelated, &other, nullptr));
    setGlobal("other", other);
    for (const char *expr : {"({light: other})", "({light: {}})", "({light: 5})", "({probe: info.light})"}) {
        SCOPED_TRACE(expr);
        LightInfo kept(light, 1);
        EXPECT_FALSE(convert(expr, &kept).first);
        EXPECT_EQ(kept.light, light);
        EXPECT_EQ(kept.probe, nullptr);
    }
    LightInfo text;
    EXPECT_FALSE(convert("({culledByLight: 'yes', level: 5})", &text).first);
    EXPECT_FALSE(text.culledByLight);
    EXPECT_EQ(text.level, 5U);

    LightInfo none;
    se::Value noneOut;
    ASSERT_TRUE(nativevalue_to_se(none, noneOut, nullptr));
    setGlobal("none", noneOut);
    EXPECT_TRUE(eval("none.light === null && none.probe === null && none.level === 0").toBoolean());

    scene::ReflectionProbe probe(7);
    eval("var probeCtors = 0; ReflectionProbe.prototype._ctor = function () { ++probeCtors; }; 1");
    LightInfo withProbe;
    withProbe.probe = &probe;
    se::Value probeOut;
    ASSERT_TRUE(nativevalue_to_se(withProbe, probeOut, nullptr));
    setGlobal("withProbe", probeOut);
    EXPECT_TRUE(eval("withProbe.probe instanceof ReflectionProbe && probeCtors === 1").toBoolean());
    LightInfo probeRead;
    EXPECT_TRUE(convert("withProbe", &probeRead).first);
    EXPECT_EQ(probeRead.probe, &probe);
}

TEST_F(ConversionTest, UploadBytesComeOnlyFromBuffersAndStayInsideThem) {
    UploadPair fromView(alloc);
    EXPECT_TRUE(convert("({source: new Uint8Array([1, 2, 3, 4, 5, 6]).subarray(2, 5), target: 'tex'})", &fromView).first);
    EXPECT_EQ(fromView.source, (std::vector<uint8_t>{3, 4, 5}));
    UploadPair fromBuffer(alloc);
    EXPECT_TRUE(convert("({source: new Uint16Array([258]).buffer})", &fromBuffer).first);
    EXPECT_EQ(fromBuffer.source, (std::vector<uint8_t>{2, 1}));

    for (const char *source : {"5", "[1, 2, 3]", "'bytes'"}) {
        SCOPED_TRACE(source);
        UploadPair pair(alloc);
        pair.source = {9};
        auto [ok, lines] = convert("({source: " + std::string(source) + ", target: 't', mipLevels: 2})", &pair);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(hasLine(lines, "type error, ArrayBuffer/TypedArray/Array expected!"));
        EXPECT_EQ(pair.source, (std::vector<uint8_t>{9}));
        EXPECT_EQ(pair.mipLevels, 2U) << "properties after the source are still read";
        EXPECT_EQ(view(pair.target), "t");
    }

    UploadPair back(std::vector<uint8_t>{7, 8}, "dst", 1, 1, 0, 0, 0, alloc);
    se::Value out;
    ASSERT_TRUE(nativevalue_to_se(back, out, nullptr));
    setGlobal("upload", out);
    EXPECT_TRUE(eval("upload.source instanceof Uint8Array && upload.source.length === 2 && upload.source[1] === 8 && "
                     "upload.target === 'dst' && upload.numSlices === 1 && upload.targetPlaneSlice === 0")
                    .toBoolean());
}

TEST_F(ConversionTest, RecordsWriteEveryFieldUnderItsName) {
    const CopyPair copy("a", "b", 1, 2, 3, 4, 5, 6, 7, 8, alloc);
    se::Value out;
    ASSERT_TRUE(nativevalue_to_se(copy, out, nullptr));
    setGlobal("copy", out);
    EXPECT_EQ(eval("Object.keys(copy).join()").toString(),
              "source,target,mipLevels,numSlices,sourceMostDetailedMip,sourceFirstSlice,sourcePlaneSlice,"
              "targetMostDetailedMip,targetFirstSlice,targetPlaneSlice");
    CopyPair read(alloc);
    EXPECT_TRUE(convert("copy", &read).first);
    EXPECT_EQ(read.targetPlaneSlice, 8U);
    EXPECT_EQ(view(read.target), "b");
}

TEST_F(ConversionTest, ArrayBufferValuesAreCopiedIntoRenderData) {
    LayoutGraphData layout(alloc);
    test::addNames(layout, {}, {"ox_bytes"});
    RenderData data(alloc);
    const uint8_t bytes[] = {1, 2, 3, 250};
    const ArrayBuffer buffer(bytes, 4);
    setArrayBufferImpl(data, layout, "ox_bytes", buffer);
    const auto &entry = data.constants.at(0);
    EXPECT_EQ(std::vector<uint8_t>(entry.begin(), entry.end()), (std::vector<uint8_t>{1, 2, 3, 250}));
}

} // namespace
} // namespace ox::render
