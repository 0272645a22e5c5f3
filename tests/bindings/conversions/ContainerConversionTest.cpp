#include "ConversionTestSupport.h"

namespace se::test {
namespace {

TEST_F(ConversionTest, VariantValueFromScript) {
    ox::Value v;
    ASSERT_TRUE(sevalue_to_native(eval("[1, 'a', true, null, {k: [2]}]"), &v));
    ASSERT_EQ(v.getType(), ox::Value::Type::VECTOR);
    const ox::ValueVector &list = v.asValueVector();
    ASSERT_EQ(list.size(), 5U);
    EXPECT_EQ(list[0], ox::Value(1.0));
    EXPECT_EQ(list[1], ox::Value("a"));
    EXPECT_EQ(list[2], ox::Value(true));
    EXPECT_TRUE(list[3].isNull());
    ASSERT_EQ(list[4].getType(), ox::Value::Type::MAP);
    EXPECT_EQ(list[4].asValueMap().at("k"), ox::Value(ox::ValueVector{ox::Value(2.0)}));

    // A big integer is refused and leaves the target as it was; one inside a container empties it.
    v = ox::Value(5);
    auto lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("10n"), &v)); });
    EXPECT_EQ(v, ox::Value(5));
    EXPECT_TRUE(hasLine(lines, "type not supported!"));
    logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("({a: 1, b: 2n})"), &v)); });
    EXPECT_TRUE(v.isNull());

    ox::ValueMap map{{"old", ox::Value(1)}};
    logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("({a: 1, b: 2n})"), &map)); });
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(sevalue_to_native(Value(3), &map));
    EXPECT_TRUE(sevalue_to_native(Value::Undefined, &map));
}

// Every reader that walks script objects into engine values stops at an object that holds itself
// (also through a proxy or a getter), at nesting beyond 128 levels, after 2^18 objects and after
// 64 MiB copied out: the whole conversion fails with one line. Shared objects and nesting up to
// the bounds convert.
TEST_F(ConversionTest, SelfHoldingAndEndlesslyNestedValuesAreRefused) {
    eval("function nest(n) { let o = {}; for (let i = 0; i < n; ++i) o = {d: o}; return o; }"
         "function endless() { return {get next() { return endless(); }}; }"
         // An object whose 64 keys name one 64 KiB string (4 MiB copied out), or whose 1024 keys
         // are 1 KiB long each (about 1 MiB of keys), named n times.
         "function named(n, o) { return {a: new Array(n).fill(o)}; }"
         "var text = 'x'.repeat(1 << 16), textKeys = {}, longKeys = {};"
         "for (let i = 0; i < 64; ++i) textKeys['k' + i] = text;"
         "for (let i = 0; i < 1024; ++i) longKeys[String(i).padStart(1024, 'k')] = 0;");
    const char *copied = "script value copying out more than 67108864 bytes";
    const char *cycle = "script value that contains itself";
    const char *deep = "script value nested deeper than 128 levels";
    struct Case {
        const char *script;
        const char *line; // empty: converts
    } cases[] = {
        {"(() => { const o = {}; o.o = o; return o; })()", cycle},
        {"(() => { const a = []; a[0] = [1, a]; return a; })()", cycle},
        {"(() => { const a = [{}]; a[0].p = new Proxy(a, {}); return a; })()", cycle},
        {"(() => { const o = {get me() { return o; }}; return o; })()", cycle},
        {"nest(128)", deep},
        {"[nest(200)]", deep},
        {"endless()", deep},
        // 2^19 paths through 20 objects: no cycle, but a copy of 2^20 objects.
        {"(() => { let o = {}; for (let i = 0; i < 19; ++i) o = {a: o, b: o}; return o; })()",
         "script value of more than 262144 objects"},
        {"named(17, textKeys)", copied},
        {"named(80, longKeys)", copied},
        {"named(4, textKeys)", ""},
        {"nest(127)", ""},
        {"(() => { const s = [1]; return {a: s, b: [s, {c: s}]}; })()", ""},
    };
    for (const Case &c : cases) {
        const Value from = eval(c.script);
        ox::Value value(5);
        ox::ValueMap map;
        ox::ValueVector vector;
        auto lines = logLines([&] {
            EXPECT_EQ(sevalue_to_native(from, &value), !*c.line) << c.script;
            if (from.toObject()->isArray()) {
                EXPECT_EQ(sevalue_to_native(from, &vector), !*c.line) << c.script;
                EXPECT_EQ(seval_to_ValueVector(from, &vector), !*c.line) << c.script;
            } else {
                EXPECT_EQ(sevalue_to_native(from, &map), !*c.line) << c.script;
            }
        });
        if (*c.line) {
            EXPECT_EQ(countLines(lines, c.line), from.toObject()->isArray() ? 3U : 2U) << c.script;
            EXPECT_TRUE(value.isNull()) << c.script;
        }
    }
}

TEST_F(ConversionTest, IntKeyMapTakesOnlyDecimalKeysThatFit) {
    ox::ValueMapIntKey map;
    ASSERT_TRUE(sevalue_to_native(eval("({'1': 5, x: 6, '12a': 7, '99999999999': 8, '2147483647': 9})"), &map));
    ASSERT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at(1), ox::Value(5.0));
    EXPECT_EQ(map.at(2147483647), ox::Value(9.0));
}

TEST_F(ConversionTest, IndexLikeKeysKeepTheirText) {
    ox::ValueMap map;
    ASSERT_TRUE(sevalue_to_native(eval("({'3000000000': 1, '4294967294': 2, '7': 3, x: 4})"), &map));
    EXPECT_EQ(map, (ox::ValueMap{{"3000000000", ox::Value(1.0)}, {"4294967294", ox::Value(2.0)},
                                 {"7", ox::Value(3.0)}, {"x", ox::Value(4.0)}}));
    ox::Value v;
    ASSERT_TRUE(sevalue_to_native(eval("({'2147483648': 'a'})"), &v));
    EXPECT_EQ(v.asValueMap().at("2147483648"), ox::Value("a"));
}

TEST_F(ConversionTest, ListLengthsBeyondTheHeldElementsAreRefused) {
    // Every list reader, on an array whose length script set far beyond what it holds: refused
    // at once, without allocating or visiting the length.
    eval("var sparse = [1, 2, 3]; sparse.length = 4294967295; var holey = new Array(100000); holey[5] = 1;");
    for (const char *name : {"sparse", "holey"}) {
        Value array = eval(name);
        std::vector<int32_t> ints{7};
        std::vector<std::string> strings;
        std::vector<bool> flags;
        std::vector<uint8_t> bytes;
        ox::ValueVector values;
        ox::Value value;
        auto lines = logLines([&] {
            EXPECT_FALSE(sevalue_to_native(array, &ints)) << name;
            EXPECT_FALSE(sevalue_to_native(array, &strings)) << name;
            EXPECT_FALSE(sevalue_to_native(array, &flags)) << name;
            EXPECT_FALSE(sevalue_to_native(array, &bytes)) << name;
            EXPECT_FALSE(sevalue_to_native(array, &values)) << name;
            EXPECT_FALSE(sevalue_to_native(array, &value)) << name;
        });
        EXPECT_TRUE(ints.empty() && strings.empty() && flags.empty() && bytes.empty() && values.empty()) << name;
        EXPECT_GE(countLines(lines, "does not hold all its elements: not converted"), 6U) << name;
    }
    // Long arrays that hold every element, and short ones with holes, still convert.
    std::vector<int32_t> ints;
    ASSERT_TRUE(sevalue_to_native(eval("Array.from({length: 5000}, (_, i) => i)"), &ints));
    ASSERT_EQ(ints.size(), 5000U);
    EXPECT_EQ(ints[4999], 4999);
    logLines([&] { ASSERT_TRUE(sevalue_to_native(eval("[1, , 3]"), &ints)); });
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 0, 3}));
}

TEST_F(ConversionTest, GenericLists) {
    std::vector<std::string> strings;
    auto lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("['a', 2, undefined, {}]"), &strings)); });
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "2", "", ""}));
    EXPECT_EQ(countLines(lines, "convert error at"), 1U);
    EXPECT_TRUE(hasLine(lines, "convert error at 3"));

    std::vector<float> floats;
    ASSERT_TRUE(sevalue_to_native(eval("new Float32Array([1.5, 2, 3])"), &floats));
    EXPECT_EQ(floats, (std::vector<float>{1.5F, 2, 3}));

    std::vector<int32_t> ints;
    ASSERT_TRUE(sevalue_to_native(eval("new Int8Array([1, 0, 0, 0, 2, 0, 0, 0, 9])"), &ints));
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 2}));
    ASSERT_TRUE(sevalue_to_native(eval("new Proxy([1, 2], {})"), &ints));
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 2}));
    ASSERT_TRUE(sevalue_to_native(Value::Null, &ints));
    EXPECT_TRUE(ints.empty());

    lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(Value(4), &ints)); });
    EXPECT_TRUE(hasLine(lines, "[warn] failed to convert to oxstd::vector"));
    lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("new Float32Array(2)"), &strings)); });
    EXPECT_TRUE(hasLine(lines, "[warn] failed to convert to oxstd::vector"));

    std::vector<ox::Vec3> points;
    ASSERT_TRUE(sevalue_to_native(eval("[{x: 1, y: 2, z: 3}, new Vec3(4, 5, 6)]"), &points));
    EXPECT_EQ(points, (std::vector<ox::Vec3>{{1, 2, 3}, {4, 5, 6}}));

    std::vector<bool> flags;
    ASSERT_TRUE(sevalue_to_native(eval("[1, 0, 'x', '', null, true, {}, NaN, 0.5]"), &flags));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false, false, true, true, true, true})); // NaN is not 0
    EXPECT_FALSE(sevalue_to_native(Value(1), &flags));
    EXPECT_FALSE(sevalue_to_native(eval("({length: 2})"), &flags));
}

TEST_F(ConversionTest, BytesAndData) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(sevalue_to_native(eval("new Uint16Array(new Uint8Array([1, 2, 3, 4, 5, 6]).buffer, 2, 1)"), &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 4}));
    ASSERT_TRUE(sevalue_to_native(eval("new Uint8Array([7, 8]).buffer"), &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 8}));
    ASSERT_TRUE(sevalue_to_native(eval("[1, 257, -1]"), &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 1, 255}));
    auto lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(Value("ab"), &bytes)); });
    EXPECT_TRUE(hasLine(lines, "type error, ArrayBuffer/TypedArray/Array expected!"));

    ox::Data data;
    ASSERT_TRUE(sevalue_to_native(eval("new Uint8Array([9, 8, 7]).subarray(1)"), &data));
    ASSERT_EQ(data.getSize(), 2U);
    EXPECT_EQ(data.getBytes()[0], 8);
    lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("[1, 2]"), &data)); });
    EXPECT_TRUE(hasLine(lines, "Convert parameter to Data failed!"));

    Value out;
    ASSERT_TRUE(nativevalue_to_se(data, &out));
    engine->getGlobalObject()->setProperty("d", out);
    EXPECT_EQ(eval("d instanceof Uint8Array && d.join()").toString(), "8,7");
    ASSERT_TRUE(nativevalue_to_se_arraybuffer(data, &out));
    engine->getGlobalObject()->setProperty("d", out);
    EXPECT_EQ(eval("d instanceof ArrayBuffer && new Uint8Array(d).join()").toString(), "8,7");

    ox::Data empty;
    ASSERT_TRUE(nativevalue_to_se(empty, &out));
    EXPECT_TRUE(out.isNull());
    ASSERT_TRUE(nativevalue_to_se_arraybuffer(empty, &out));
    ASSERT_TRUE(out.isObject());
    EXPECT_TRUE(out.toObject()->isArrayBuffer());
}

TEST_F(ConversionTest, VariantValuesToScript) {
    ox::ValueMap map{{"n", ox::Value(3)},
                     {"u", ox::Value(4294967295U)},
                     {"s", ox::Value("t")},
                     {"b", ox::Value(false)},
                     {"none", ox::Value()},
                     {"", ox::Value(1)},
                     {"list", ox::Value(ox::ValueVector{ox::Value(1.5F), ox::Value(2.25)})},
                     {"ik", ox::Value(ox::ValueMapIntKey{{7, ox::Value("seven")}})}};
    Value out;
    ASSERT_TRUE(nativevalue_to_se(map, &out));
    engine->getGlobalObject()->setProperty("o", out);
    EXPECT_EQ(eval("JSON.stringify([o.n, o.u, o.s, o.b, o.none, o.list, o.ik[7], Object.keys(o).length])").toString(),
              "[3,4294967295,\"t\",false,null,[1.5,2.25],\"seven\",7]");

    ox::ValueMap back;
    ASSERT_TRUE(sevalue_to_native(out, &back));
    EXPECT_EQ(back.at("s"), ox::Value("t"));
    EXPECT_EQ(back.at("list").asValueVector()[1], ox::Value(2.25));

    // A byte value cannot be written: it fails alone, but not the list around it.
    auto lines = logLines([&] { EXPECT_FALSE(nativevalue_to_se(ox::Value(static_cast<unsigned char>(3)), &out)); });
    EXPECT_TRUE(hasLine(lines, "Could not the way to convert ox::Value::Type (1) type!"));
    ox::ValueVector mixed{ox::Value(1), ox::Value(static_cast<unsigned char>(3)), ox::Value(2)};
    logLines([&] { ASSERT_TRUE(nativevalue_to_se(mixed, &out)); });
    engine->getGlobalObject()->setProperty("a", out);
    EXPECT_EQ(eval("JSON.stringify([a.length, a[0], a[1], a[2]])").toString(), "[3,1,null,2]");
    logLines([&] { EXPECT_FALSE(nativevalue_to_se_strict(mixed, &out)); });
    EXPECT_TRUE(out.isUndefined());
    logLines([&] { EXPECT_FALSE(nativevalue_to_se(ox::ValueMap{{"x", mixed[1]}}, &out)); });
    EXPECT_TRUE(out.isUndefined());
    logLines([&] { EXPECT_FALSE(nativevalue_to_se_strict(ox::ValueMapIntKey{{1, mixed[1]}}, &out)); });
    EXPECT_TRUE(out.isUndefined());
}

TEST_F(ConversionTest, AllOrNothingReaders) {
    ox::ValueVector list;
    ASSERT_TRUE(seval_to_ValueVector(eval("[1, 'x']"), &list));
    EXPECT_EQ(list.size(), 2U);
    logLines([&] { EXPECT_FALSE(seval_to_ValueVector(eval("[1, 2n, 3]"), &list)); });
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(seval_to_ValueVector(eval("({0: 1})"), &list));

    ValueList args{Value(1), Value("a")};
    ASSERT_TRUE(sevalue_to_native(args, &list));
    EXPECT_EQ(list, (ox::ValueVector{ox::Value(1.0), ox::Value("a")}));
    Value big;
    big.setInt64(5);
    args.push_back(big);
    logLines([&] { EXPECT_FALSE(sevalue_to_native(args, &list)); });
    EXPECT_TRUE(list.empty());
}

TEST_F(ConversionTest, RecordsToScript) {
    Value out;
    const ox::gfx::FormatInfo info{"RGBA8", 4, 4, ox::gfx::FormatType::UNORM, true, false, false, false};
    ASSERT_TRUE(nativevalue_to_se(&info, &out));
    engine->getGlobalObject()->setProperty("f", out);
    EXPECT_EQ(eval("JSON.stringify(f)").toString(),
              "{\"name\":\"RGBA8\",\"size\":4,\"count\":4,\"type\":" +
                  std::to_string(static_cast<int>(ox::gfx::FormatType::UNORM)) +
                  ",\"hasAlpha\":true,\"hasDepth\":false,\"hasStencil\":false,\"isCompressed\":false}");
    ASSERT_TRUE(nativevalue_to_se(static_cast<const ox::gfx::FormatInfo *>(nullptr), &out));
    EXPECT_TRUE(out.isNull());

    ASSERT_TRUE(nativevalue_to_se(ox::gfx::Rect{-1, 2, 3, 4}, &out));
    engine->getGlobalObject()->setProperty("r", out);
    EXPECT_EQ(eval("JSON.stringify(r)").toString(), "{\"x\":-1,\"y\":2,\"width\":3,\"height\":4}");
    ASSERT_TRUE(nativevalue_to_se_point(ox::Vec2(0.5F, 2), &out));
    engine->getGlobalObject()->setProperty("p", out);
    EXPECT_EQ(eval("JSON.stringify(p)").toString(), "{\"x\":0.5,\"y\":2}");
    EXPECT_FALSE(nativevalue_to_se(ox::Value(1), nullptr));

    ASSERT_TRUE(nativevalue_to_se(ox::NativeDep{"u-1", ".bin", true, true}, &out));
    engine->getGlobalObject()->setProperty("d", out);
    EXPECT_EQ(eval("JSON.stringify(d)").toString(), "{\"uuid\":\"u-1\",\"ext\":\".bin\",\"__isNative__\":true}");
    ASSERT_TRUE(nativevalue_to_se(ox::NativeDep{}, &out));
    engine->getGlobalObject()->setProperty("e", out);
    EXPECT_EQ(eval("JSON.stringify(e)").toString(), "{\"uuid\":\"\",\"ext\":\"\",\"__isNative__\":false}");
}

} // namespace
} // namespace se::test
