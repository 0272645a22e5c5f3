#include "ConversionTestSupport.h"
#include "bindings/conversions/jsb_conversions_macros.h"

namespace se::test {
namespace {

TEST_F(ConversionTest, MacroValuesKeepTheirKind) {
    ox::MacroValue v;
    ASSERT_TRUE(sevalue_to_native(eval("3.7"), &v));
    EXPECT_EQ(v, ox::MacroValue{int32_t{3}});
    ASSERT_TRUE(sevalue_to_native(eval("'3'"), &v));
    EXPECT_EQ(v, ox::MacroValue{std::string("3")});
    ASSERT_TRUE(sevalue_to_native(eval("true"), &v));
    EXPECT_EQ(v, ox::MacroValue{true});
    for (const char *refused : {"undefined", "null", "({})", "10n"}) {
        EXPECT_FALSE(sevalue_to_native(eval(refused), &v)) << refused;
        EXPECT_EQ(v, ox::MacroValue{true}) << refused;
    }
}

TEST_F(ConversionTest, MacroRecordListsFillPerElement) {
    std::vector<ox::MacroRecord> list(3);
    list[1] = {{"OLD", int32_t{1}}};
    ASSERT_TRUE(sevalue_to_native(eval("[{USE_A: true, N: 4, X: null}, 5]"), &list));
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].at("USE_A"), ox::MacroValue{true});
    EXPECT_EQ(list[0].at("N"), ox::MacroValue{int32_t{4}});
    EXPECT_EQ(list[0].at("X"), ox::MacroValue{}) << "another kind stores the empty value";
    EXPECT_EQ(list[1].at("OLD"), ox::MacroValue{int32_t{1}}) << "a non-object element keeps its record";

    auto lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("7"), &list)); });
    EXPECT_TRUE(hasLine(lines, "sevalue_to_native(oxstd::vector<ox::MacroRecord>), not an object"));
    EXPECT_EQ(list.size(), 2U);

    // A sparse array's length must not turn into billions of records.
    lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("(() => { const a = []; a.length = 4e9; return a; })()"), &list)); });
    EXPECT_EQ(list.size(), 2U);

    ASSERT_TRUE(sevalue_to_native(Value::Null, &list));
    EXPECT_TRUE(list.empty());
}

TEST_F(ConversionTest, PreCompileValuesFollowTheFirstElement) {
    ox::IPreCompileInfoValueType v = std::vector<int32_t>{9};
    EXPECT_FALSE(sevalue_to_native(eval("[]"), &v));
    EXPECT_EQ(v, ox::IPreCompileInfoValueType{std::vector<bool>{}});
    ASSERT_TRUE(sevalue_to_native(eval("[1, 2.9]"), &v));
    EXPECT_EQ(v, ox::IPreCompileInfoValueType{(std::vector<int32_t>{1, 2})});
    ASSERT_TRUE(sevalue_to_native(eval("['a', 1]"), &v));
    EXPECT_EQ(v, ox::IPreCompileInfoValueType{(std::vector<std::string>{"a", "1"})});
    ASSERT_TRUE(sevalue_to_native(eval("[false, true]"), &v));
    EXPECT_EQ(v, ox::IPreCompileInfoValueType{(std::vector<bool>{false, true})});
    EXPECT_FALSE(sevalue_to_native(eval("[null]"), &v));
    EXPECT_EQ(v, ox::IPreCompileInfoValueType{(std::vector<bool>{false, true})});
    auto lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("({0: 1})"), &v)); });
    EXPECT_TRUE(hasLine(lines, "faild to convert to IPreCompileInfoValueType"));
}

TEST_F(ConversionTest, PropertyDefaultsAndDefineEditorEntries) {
    ox::PropertyValue value;
    ASSERT_TRUE(sevalue_to_native(eval("[1, 'x', 2.5]"), &value));
    EXPECT_EQ(value, ox::PropertyValue{(std::vector<float>{1.F, 0.F, 2.5F})});
    ASSERT_TRUE(sevalue_to_native(eval("'white'"), &value));
    EXPECT_EQ(value, ox::PropertyValue{std::string("white")});
    ASSERT_TRUE(sevalue_to_native(eval("7"), &value));
    EXPECT_EQ(value, ox::PropertyValue{std::string("white")});
    logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("(() => { const a = []; a.length = 4e9; return a; })()"), &value)); });
    EXPECT_EQ(value, ox::PropertyValue{std::string("white")});

    ox::DefineEditorValue entry = std::string("old");
    ASSERT_TRUE(sevalue_to_native(eval("true"), &entry));
    EXPECT_EQ(entry, ox::DefineEditorValue{true});
    ASSERT_TRUE(sevalue_to_native(eval("3"), &entry));
    EXPECT_EQ(entry, ox::DefineEditorValue{true});
    ASSERT_TRUE(sevalue_to_native(eval("'tip'"), &entry));
    EXPECT_EQ(entry, ox::DefineEditorValue{std::string("tip")});
}

TEST_F(ConversionTest, PropertyEditorEntriesTakeTheKindTheyAreGiven) {
    struct Case {
        const char *script;
        ox::PropertyEditorValue expected;
    };
    const Case cases[] = {
        {"2.5", 2.5F},
        {"false", false},
        {"'slider'", std::string("slider")},
        {"[1.5, '2']", std::vector<float>{1.5F, 2.0F}},
        {"new Float32Array([0.5, 3])", std::vector<float>{0.5F, 3.0F}},
        {"null", std::monostate{}},
        {"undefined", std::monostate{}},
    };
    for (const Case &c : cases) {
        ox::PropertyEditorValue entry = std::string("old");
        EXPECT_TRUE(sevalue_to_native(eval(c.script), &entry)) << c.script;
        EXPECT_EQ(entry, c.expected) << c.script;
    }
}

} // namespace
} // namespace se::test
