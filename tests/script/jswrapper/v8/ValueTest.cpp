// Script values, the argument pool and the tagged log line.
#include <cmath>
#include <limits>

#include "SeTestSupport.h"

namespace se {
namespace {

using Type = Value::Type;

TEST(SeValue, ConstructorsAndSettersPickTheType) {
    const std::string text = "abc";
    struct Case {
        const char *name;
        Value value;
        Type type;
    } cases[] = {
        {"default", Value(), Type::Undefined},
        {"bool", Value(true), Type::Boolean},
        {"int", Value(-3), Type::Number},
        {"unsigned int", Value(7U), Type::Number},
        {"float", Value(1.5F), Type::Number},
        {"long long", Value(5LL), Type::BigInt},
        {"unsigned long long", Value(5ULL), Type::BigInt},
        {"null C string", Value(static_cast<const char *>(nullptr)), Type::Null},
        {"std::string", Value(text), Type::String},
        {"null object", Value(static_cast<Object *>(nullptr)), Type::Null},
        {"type Object", Value(Type::Object), Type::Object},
        {"type String", Value(Type::String), Type::String},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.getType(), c.type) << c.name;
        EXPECT_FALSE(c.value.isAutoRooted()) << c.name;
    }
    EXPECT_EQ(Value(Type::Object).toObject(), nullptr);
    EXPECT_EQ(Value(Type::String).toString(), "");

    Value v;
    v.setLong(-2);
    EXPECT_TRUE(v.isNumber());
    v.setUint64(std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(v.isBigInt());
    EXPECT_EQ(v.toUint64(), std::numeric_limits<uint64_t>::max());
    v.setString(static_cast<const char *>(nullptr));
    EXPECT_TRUE(v.isNull());
    v.setString(std::string_view("ab\0cd", 5));
    EXPECT_EQ(v.toString(), "ab");
    v.setObject(static_cast<Object *>(nullptr));
    EXPECT_TRUE(v.isNull());
}

TEST(SeValue, NumericConversions) {
    struct Case {
        const char *name;
        Value value;
        int32_t int32;
        uint8_t uint8;
        int8_t int8;
        double number;
    } cases[] = {
        {"string with tail", Value("12.9abc"), 12, 12, 12, 12.9},
        {"string with blanks", Value("  -4.5"), -4, 252, -4, -4.5},
        {"string without number", Value("abc"), 0, 0, 0, 0.0},
        {"true", Value(true), 1, 1, 1, 1.0},
        {"null", Value(Type::Null), 0, 0, 0, 0.0},
        {"undefined", Value(), 0, 0, 0, 0.0},
        {"minus one", Value(-1.0), -1, 255, -1, -1.0},
        {"two hundred", Value(200.0), 200, 200, -56, 200.0},
        {"bigint", Value(-5LL), -5, 251, -5, -5.0},
        {"NaN", Value(std::numeric_limits<double>::quiet_NaN()), 0, 0, 0, std::numeric_limits<double>::quiet_NaN()},
        // Past the signed 32-bit range either way: the lowest value, and its low bits for the bytes.
        {"2^31", Value(2147483648.0), INT32_MIN, 0, 0, 2147483648.0},
        {"2^32 + 1", Value(4294967297.0), INT32_MIN, 1, 0, 4294967297.0},
        {"-2^31 - 1", Value(-2147483649.0), INT32_MIN, 255, 0, -2147483649.0},
        {"largest in range", Value(2147483647.9), INT32_MAX, 255, -1, 2147483647.9},
        {"lowest in range", Value(-2147483648.9), INT32_MIN, 0, 0, -2147483648.9},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.toInt32(), c.int32) << c.name;
        EXPECT_EQ(c.value.toUint8(), c.uint8) << c.name;
        EXPECT_EQ(c.value.toInt8(), c.int8) << c.name;
        if (!std::isnan(c.number)) {
            EXPECT_DOUBLE_EQ(c.value.toNumber(), c.number) << c.name;
        }
    }
    EXPECT_EQ(Value(-1.0).toUint16(), 65535);
    EXPECT_EQ(Value(-1.0).toUint32(), 4294967295U);
    EXPECT_FLOAT_EQ(Value(0.1).toFloat(), 0.1F);
    // Out-of-range doubles give a fixed value instead of being undefined behaviour.
    EXPECT_EQ(Value(1e300).toInt32(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Value(-1e300).toInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Value("1e999").toInt32(), std::numeric_limits<int32_t>::min());
    // A BigInt keeps all 64 bits for the 64-bit readers only.
    const long long big = (1LL << 62) + 1;
    EXPECT_EQ(Value(big).toInt64(), big);
    EXPECT_EQ(Value(big).toLong(), static_cast<long>(static_cast<double>(big)));
}

TEST(SeValue, TextForm) {
    struct Case {
        Value value;
        const char *text;
    } cases[] = {
        {Value(), "undefined"},          {Value(Type::Null), "null"},
        {Value(0.1), "0.10000000000000001"}, {Value(true), "true"},
        {Value(-5LL), "-5"},             {Value("x y"), "x y"},
        {Value(3), "3"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.toStringForce(), c.text);
    }
}

TEST(SeValue, CopyAndMove) {
    Value a("text");
    Value b(a);
    EXPECT_EQ(b.toString(), "text");
    Value c(std::move(a));
    EXPECT_TRUE(a.isUndefined());
    EXPECT_EQ(c.toString(), "text");
    b = Value(2.5);
    EXPECT_EQ(b.toNumber(), 2.5);
    b = b;
    EXPECT_EQ(b.toNumber(), 2.5);
    c = std::move(b);
    EXPECT_TRUE(b.isUndefined());
    EXPECT_EQ(c.toNumber(), 2.5);
}

TEST(SeValueArrayPool, NestedCallsUsePooledListsUntilDepthFive) {
    ValueArrayPool pool;
    bool needDelete = true;
    ValueList *lists[6];
    for (uint32_t depth = 0; depth < 6; ++depth) {
        pool.depth = depth;
        lists[depth] = pool.get(3, needDelete);
        ASSERT_NE(lists[depth], nullptr);
        EXPECT_EQ(lists[depth]->size(), 3U);
        EXPECT_EQ(needDelete, depth >= 5) << depth;
    }
    for (uint32_t i = 0; i < 5; ++i) {
        for (uint32_t j = i + 1; j < 5; ++j) EXPECT_NE(lists[i], lists[j]);
    }
    delete lists[5];

    pool.depth = 0;
    ValueList *wide = pool.get(21, needDelete);
    EXPECT_TRUE(needDelete);
    EXPECT_EQ(wide->size(), 21U);
    delete wide;
    EXPECT_EQ(pool.get(20, needDelete)->size(), 20U);
    EXPECT_FALSE(needDelete);
    EXPECT_TRUE(pool.get(0, needDelete)->empty());
}

TEST(SeLogWithTag, CutsTheMessageAt511Characters) {
    const std::string longText(600, 'x');
    auto lines = test::logLines([&] { logWithTag(ox::LogLevel::ERROR, "[SE_ERROR]", "%s", longText.c_str()); });
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0], "[ERROR]: [SE_ERROR] " + std::string(511, 'x'));

    const int32_t saved = ox::Log::slogLevel;
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::FATAL);
    EXPECT_TRUE(test::logLines([] { logWithTag(ox::LogLevel::ERROR, "E/", "hidden"); }).empty());
    ox::Log::slogLevel = saved;
}

class SeValueObjectTest : public test::EngineTest {};

TEST_F(SeValueObjectTest, AutoRootFollowsTheFlagAndCopies) {
    Object *obj = Object::createPlainObject();
    {
        Value v(obj);
        EXPECT_EQ(obj->getRootCount(), 0U);
        EXPECT_EQ(obj->getRefCount(), 2U);
        v.setObject(obj, true);
        EXPECT_EQ(obj->getRootCount(), 1U);
        v.setObject(obj, true);
        EXPECT_EQ(obj->getRootCount(), 1U);
        {
            Value copy(v);
            EXPECT_TRUE(copy.isAutoRooted());
            EXPECT_EQ(obj->getRootCount(), 2U);
            Value moved(std::move(copy));
            EXPECT_EQ(obj->getRootCount(), 2U);
            EXPECT_EQ(obj->getRefCount(), 3U);
        }
        EXPECT_EQ(obj->getRootCount(), 1U);
        v.setObject(obj, false);
        EXPECT_EQ(obj->getRootCount(), 0U);
        v.setObject(obj, true);
    }
    EXPECT_EQ(obj->getRootCount(), 0U);
    EXPECT_EQ(obj->getRefCount(), 1U);
    EXPECT_EQ(Value(obj).toStringForce(), "[object Object]");
    obj->decRef();
}

// Script strings reach native code as UTF-8 whatever V8 keeps them as: one byte per character
// (ASCII, or Latin-1 that needs two bytes in UTF-8), two bytes, or a rope of both kinds.
TEST_F(SeValueObjectTest, ScriptStringsArriveAsUtf8) {
    struct Case {
        const char *script;
        const char *utf8;
    } cases[] = {
        {"''", ""},
        {"'ox_uniform_value_0'", "ox_uniform_value_0"},
        {"'\\u00e9t\\u00e9'", "\xc3\xa9t\xc3\xa9"},
        {"'a\\u00ff'.repeat(3)", "a\xc3\xbf" "a\xc3\xbf" "a\xc3\xbf"},
        {"'\\u65e5\\u672c'", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"'name_' + 'x'.repeat(20) + '\\u00e9'", "name_xxxxxxxxxxxxxxxxxxxx\xc3\xa9"},
        {"'\\ud800'", "\xef\xbf\xbd"}, // a lone surrogate is replaced
    };
    for (const auto &c : cases) {
        test::ScriptResult r = test::runScript(c.script);
        ASSERT_TRUE(r.ok) << c.script << ": " << r.error;
        ASSERT_TRUE(r.value.isString()) << c.script;
        EXPECT_EQ(r.value.toString(), c.utf8) << c.script;
    }
}

} // namespace
} // namespace se
