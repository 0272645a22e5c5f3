#include <gtest/gtest.h>

#include "shading/programs/ProgramUtils.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

IDefineInfo define(const std::string &name, const std::string &type, std::optional<std::vector<int32_t>> range = {},
                   std::optional<std::vector<std::string>> options = {}) {
    IDefineInfo d;
    d.name = name;
    d.type = type;
    d.range = std::move(range);
    d.options = std::move(options);
    return d;
}

IProgramInfo programOf(std::vector<IDefineInfo> defines, uint32_t hash = 123) {
    IShaderInfo info;
    info.name = "standard";
    info.hash = hash;
    info.defines = std::move(defines);
    IProgramInfo tmpl;
    tmpl.copyFrom(info);
    EXPECT_TRUE(populateMacros(tmpl));
    return tmpl;
}

TEST(ProgramUtils, PopulateAssignsOffsetsWidthsAndUber) {
    IProgramInfo t = programOf({define("A", "boolean"), define("B", "boolean"), define("C", "boolean"),
                                define("N", "number", std::vector<int32_t>{0, 4}),
                                define("S", "string", {}, std::vector<std::string>{"a", "b", "c"}),
                                define("F", "number", std::vector<int32_t>{5, 5})});
    const std::vector<int32_t> offsets{0, 1, 2, 3, 6, 8};
    for (size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(t.defines[i].offset, offsets[i]) << t.defines[i].name;
    EXPECT_EQ(t.defines[4].map(std::string("b")), 1);
    EXPECT_EQ(t.defines[4].map(std::string("z")), 0);
    EXPECT_EQ(t.defines[5].map(int32_t{5}), 0);
    EXPECT_FALSE(t.uber);

    std::vector<IDefineInfo> wide(31, define("X", "boolean"));
    EXPECT_FALSE(programOf(wide).uber);
    wide.push_back(define("Y", "boolean"));
    EXPECT_TRUE(programOf(wide).uber);
}

TEST(ProgramUtils, MissingRangeOrOptionsIsLoggedNotThrown) {
    for (const auto &bad : {define("N", "number"), define("S", "string")}) {
        IShaderInfo info;
        info.defines = {define("A", "boolean"), bad};
        IProgramInfo t;
        t.copyFrom(info);
        bool ok = true;
        const std::string out = ox::test::captureStdout([&] { ok = populateMacros(t); });
        EXPECT_FALSE(ok);
        EXPECT_NE(out.find("Attempted to access the value of an uninitialized optional object."), std::string::npos);
    }
    std::optional<std::vector<IMacroInfo>> macros;
    IDefineRecord noRange;
    noRange.name = "N";
    noRange.type = "number";
    const std::string out = ox::test::captureStdout([&] { macros = prepareDefines({}, {noRange}); });
    EXPECT_FALSE(macros.has_value());
    EXPECT_NE(out.find("uninitialized optional"), std::string::npos);
    EXPECT_TRUE(prepareDefines({{"N", int32_t{2}}}, {noRange}).has_value()) << "present values need no default";
}

TEST(ProgramUtils, VariantKeys) {
    const IProgramInfo bools = programOf({define("A", "boolean"), define("B", "boolean")});
    EXPECT_EQ(getVariantKey(bools, {{"A", true}, {"B", int32_t{1}}}), "3|123");
    EXPECT_EQ(getVariantKey(bools, {}), "0|123");

    std::vector<IDefineInfo> uberDefs(12, define("P", "boolean"));
    uberDefs.push_back(define("U", "number", std::vector<int32_t>{0, 3}));
    uberDefs.push_back(define("V", "number", std::vector<int32_t>{0, 1 << 20}));
    uberDefs[0].name = "A";
    IProgramInfo uber = programOf(uberDefs, 7);
    ASSERT_TRUE(uber.uber);
    EXPECT_EQ(getVariantKey(uber, {{"A", true}, {"U", int32_t{3}}}), "0:1|12:3|7");
}

// Define sets with different macro lines must never share a cache key.
TEST(ProgramUtils, DifferentMacroLinesNeverShareAKey) {
    // P at bit 0, A at bits 1-11, B at bits 12-15, then padding past 31 bits.
    std::vector<IDefineInfo> uberDefs{define("P", "boolean"), define("A", "number", std::vector<int32_t>{0, 2047}),
                                      define("B", "number", std::vector<int32_t>{0, 15})};
    for (int i = 0; i < 20; ++i) uberDefs.push_back(define("PAD" + std::to_string(i), "boolean"));
    const IProgramInfo uber = programOf(uberDefs, 9);
    const IProgramInfo plain = programOf({define("F", "boolean"), define("N", "number", std::vector<int32_t>{0, 3}),
                                          define("S", "string", {}, std::vector<std::string>{"a", "b"})});
    struct Pair {
        const char *name;
        const IProgramInfo *tmpl;
        MacroRecord a, b;
    };
    const std::vector<Pair> pairs{
        {"boolean string false vs true", &plain, {{"F", std::string("false")}}, {{"F", true}}},
        {"number out of range vs 0", &plain, {{"N", int32_t{4}}}, {{"N", int32_t{0}}}},
        {"number as text vs 0", &plain, {{"N", std::string("2")}}, {{"N", int32_t{0}}}},
        {"unknown option vs first", &plain, {{"S", std::string("z")}}, {{"S", std::string("a")}}},
        {"none vs 0", &plain, {{"N", MacroValue{}}}, {{"N", int32_t{0}}}},
        {"uber 1:23 vs 12:3", &uber, {{"A", int32_t{23}}}, {{"B", int32_t{3}}}},
        {"uber texts", &uber, {{"A", std::string("1|12:3")}}, {{"A", std::string("1")}, {"B", int32_t{3}}}},
    };
    for (const auto &p : pairs) {
        EXPECT_NE(getVariantKey(*p.tmpl, p.a), getVariantKey(*p.tmpl, p.b)) << p.name;
    }
    // Same macro lines still share: boolean true and 1 both write "1".
    EXPECT_EQ(getVariantKey(plain, {{"F", true}}), getVariantKey(plain, {{"F", int32_t{7}}}));
}

// Names and values become "#define NAME VALUE" lines of the shader source: anything that would
// add a line of its own (or join the next) is refused with an error line, never written.
TEST(ProgramUtils, DefinesThatWouldAddShaderLinesAreRefused) {
    const struct {
        const char *what;
        IDefineInfo def;
        std::vector<std::pair<std::string, int32_t>> statistics;
        bool ok;
    } templates[] = {
        {"identifier", define("USE_x9", "boolean"), {}, true},
        {"name with a line", define("A 1\n#define B", "boolean"), {}, false},
        {"name with a space", define("A B", "boolean"), {}, false},
        {"name starting with a digit", define("9A", "boolean"), {}, false},
        {"empty name", define("", "boolean"), {}, false},
        {"option with a line", define("S", "string", {}, std::vector<std::string>{"a", "b\nvoid main(){}"}), {}, false},
        {"option joining the next line", define("S", "string", {}, std::vector<std::string>{"a\\"}), {}, false},
        {"statistics name with a line", define("A", "boolean"), {{"N 1\n#define M", 2}}, false},
    };
    for (const auto &c : templates) {
        SCOPED_TRACE(c.what);
        IShaderInfo info;
        info.name = "fx";
        info.defines = {c.def};
        IProgramInfo t;
        t.copyFrom(info);
        for (const auto &[name, value] : c.statistics) t.builtins.statistics[name] = value;
        bool ok = false;
        const std::string out = ox::test::captureStdout([&] { ok = populateMacros(t); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(out.find("ERROR") != std::string::npos, !c.ok) << out;
    }

    IDefineRecord text;
    text.name = "S";
    text.type = "string";
    text.options = std::vector<std::string>{"a"};
    const struct {
        const char *what;
        std::string value;
        bool ok;
    } values[] = {
        {"plain", "b c", true},  {"tab", "b\tc", true},          {"LF", "b\n#define X 1", false},
        {"CR", "b\rc", false},   {"NUL", std::string("b\0c", 3), false}, {"backslash", "b\\", false},
    };
    for (const auto &c : values) {
        SCOPED_TRACE(c.what);
        std::optional<std::vector<IMacroInfo>> macros;
        const std::string out = ox::test::captureStdout([&] { macros = prepareDefines({{"S", c.value}}, {text}); });
        EXPECT_EQ(macros.has_value(), c.ok);
        EXPECT_EQ(out.find("holds a line break or control character") != std::string::npos, !c.ok) << out;
    }
}

TEST(ProgramUtils, PrepareDefinesAndInstanceName) {
    std::vector<IDefineRecord> infos(5);
    const char *types[] = {"boolean", "number", "string", "string", "weird"};
    for (int i = 0; i < 5; ++i) {
        infos[i].name = std::string(1, static_cast<char>('A' + i));
        infos[i].type = types[i];
    }
    infos[1].range = std::vector<int32_t>{-2, 5};
    infos[2].options = std::vector<std::string>{"x", "y"};
    infos[3].options = std::vector<std::string>{"0"};
    const auto macros = prepareDefines({{"A", std::string("true")}, {"D", std::string("0")}}, infos);
    ASSERT_TRUE(macros);
    const std::vector<std::pair<std::string, bool>> expected{{"1", false}, {"-2", true}, {"x", true}, {"0", true},
                                                             {"-1", true}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*macros)[i].value, expected[i].first) << i;
        EXPECT_EQ((*macros)[i].isDefault, expected[i].second) << i;
    }
    EXPECT_EQ(getShaderInstanceName("standard", {{"A", "1", false}, {"B", "0", true}}), "standard|A1");
}

TEST(ProgramUtils, ActiveAttributesHandlesAndConstantMacros) {
    IShaderInfo info;
    info.attributes.resize(3);
    info.attributes[1].defines = {"!USE_INSTANCING"};
    info.attributes[2].defines = {"USE_COLOR"};
    IProgramInfo t;
    t.copyFrom(info);
    std::vector<gfx::Attribute> gfxAttrs(3);
    for (uint32_t i = 0; i < 3; ++i) gfxAttrs[i].location = i;
    auto active = getActiveAttributes(t, gfxAttrs, {{"USE_INSTANCING", false}, {"USE_COLOR", std::string("true")}});
    ASSERT_EQ(active.size(), 2U);
    EXPECT_EQ(active[1].location, 2U);
    EXPECT_EQ(getActiveAttributes(t, {gfxAttrs[0]}, {}).size(), 1U) << "a short gfx list stays in bounds";

    t.blocks.resize(1);
    t.blocks[0].binding = 3;
    t.blocks[0].members = {{"a", gfx::Type::FLOAT4, 2}, {"b", gfx::Type::MAT4, 1}, {"tex", gfx::Type::FLOAT, 1}};
    t.samplerTextures.resize(1);
    t.samplerTextures[0].name = "tex";
    t.samplerTextures[0].binding = 4;
    t.samplerTextures[0].type = gfx::Type::SAMPLER2D;
    t.samplerTextures[0].count = 1;
    const HandleMap handles = genHandles(t);
    EXPECT_EQ(handles.at("a"), (16U << 26) | (3U << 20) | (2U << 12));
    EXPECT_EQ(handles.at("b"), (25U << 26) | (3U << 20) | (1U << 12) | 8U);
    EXPECT_EQ(handles.at("tex"), (28U << 26) | (4U << 20) | (1U << 12)) << "sampler replaces the member";

    t.builtins.statistics = {{"CC_EFFECT_USED_VERTEX_UNIFORM_VECTORS", 4}};
    ASSERT_TRUE(populateMacros(t));
    EXPECT_EQ(t.constantMacros, "#define CC_EFFECT_USED_VERTEX_UNIFORM_VECTORS 4\n");
}

TEST(ProgramUtils, BorrowedPropertiesFollowPropertyIndex) {
    std::vector<ITechniqueInfo> techs(1);
    techs[0].passes.resize(4);
    techs[0].passes[0].properties = IPropertyInfoMap{{"mainColor", IPropertyInfo{}}};
    techs[0].passes[1].propertyIndex = 0;
    techs[0].passes[2].propertyIndex = 3; // borrows from a later pass that borrows itself
    techs[0].passes[3].propertyIndex = 99;
    addEffectDefaultProperties(techs);
    EXPECT_EQ(techs[0].passes[1].properties->count("mainColor"), 1U);
    EXPECT_FALSE(techs[0].passes[2].properties.has_value());
    EXPECT_FALSE(techs[0].passes[3].properties.has_value());
}

} // namespace
} // namespace ox::render
