#include "base/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace ox {
namespace {

using T = Value::Type;

TEST(Value, ConstructorsSetTypes) {
    const struct {
        Value value;
        T type;
    } cases[] = {
        {Value(), T::NONE},
        {Value(static_cast<unsigned char>(1)), T::BYTE},
        {Value(1), T::INTEGER},
        {Value(1U), T::UNSIGNED},
        {Value(1.0F), T::FLOAT},
        {Value(1.0), T::DOUBLE},
        {Value(true), T::BOOLEAN},
        {Value("s"), T::STRING},
        {Value(static_cast<const char *>(nullptr)), T::STRING},
        {Value(std::string("s")), T::STRING},
        {Value(ValueVector{}), T::VECTOR},
        {Value(ValueMap{}), T::MAP},
        {Value(ValueMapIntKey{}), T::INT_KEY_MAP},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.getType(), c.type) << static_cast<int>(c.type);
    }
    EXPECT_EQ(Value(static_cast<const char *>(nullptr)).asString(), "");
}

TEST(Value, Conversions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Value("false").asBool());
    EXPECT_TRUE(Value("0").asBool());
    EXPECT_TRUE(Value(nan).asBool());
    EXPECT_FALSE(Value(0.0).asBool());
    EXPECT_FALSE(Value().asBool());

    EXPECT_EQ(Value("12abc").asInt(), 12);
    EXPECT_EQ(Value(-2.7F).asInt(), -2);
    EXPECT_EQ(Value(true).asInt(), 1);
    EXPECT_EQ(Value(4294967295U).asInt(), -1);
    EXPECT_EQ(Value(nan).asInt(), 0); // no integer for NaN, and no undefined conversion

    EXPECT_EQ(Value(-1.0F).asUnsignedInt(), 4294967295U);
    EXPECT_EQ(Value(-1).asUnsignedInt(), 4294967295U);
    EXPECT_EQ(Value("4000000000").asUnsignedInt(), 4000000000U);

    EXPECT_EQ(Value(0x1234).asByte(), 0x34);
    EXPECT_EQ(Value(300.9).asByte(), 44);
    EXPECT_EQ(Value("258").asByte(), 2);

    EXPECT_DOUBLE_EQ(Value("3.14159265358979").asDouble(), 3.1415926); // 7 digits after the point
    EXPECT_DOUBLE_EQ(Value("1e3").asDouble(), 1000.0);
    EXPECT_FLOAT_EQ(Value(-5).asFloat(), -5.0F);
    EXPECT_FLOAT_EQ(Value(4000000000U).asFloat(), 4e9F);
    EXPECT_EQ(Value(ValueVector{Value(1)}).asInt(), 0);
}

TEST(Value, AsStringFormats) {
    const std::pair<Value, std::string> cases[] = {
        {Value(static_cast<unsigned char>(65)), "A"},
        {Value(-7), "-7"},
        {Value(4294967295U), "4294967295"},
        {Value(1.5F), "1.5000000"},
        {Value(0.5), "0.5000000000000000"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value("text"), "text"},
        {Value(), ""},
        {Value(ValueMap{{"a", Value(1)}}), ""},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(value.asString(), text);
    }
}

TEST(Value, EqualityRules) {
    EXPECT_EQ(Value(0.1F), Value(0.1000001F));
    EXPECT_NE(Value(0.1F), Value(0.1));
    EXPECT_NE(Value(0.1F), Value(0.1002F));
    EXPECT_EQ(Value(0.1), Value(0.1 + 1e-17));
    EXPECT_NE(Value(1), Value(1U));
    EXPECT_EQ(Value(), Value());
    EXPECT_EQ(Value("ab"), Value(std::string("ab")));
    EXPECT_NE(Value("ab"), Value("abc"));
    EXPECT_EQ(Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value(1), Value("x")}));
    EXPECT_NE(Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(2)}));
}

TEST(Value, MapEqualityIsSymmetric) {
    const Value small(ValueMap{{"a", Value(1)}});
    const Value large(ValueMap{{"a", Value(1)}, {"b", Value(2)}});
    EXPECT_NE(small, large);
    EXPECT_NE(large, small);
    EXPECT_EQ(small, Value(ValueMap{{"a", Value(1)}}));
    EXPECT_NE(small, Value(ValueMap{{"a", Value(2)}}));

    const Value intSmall(ValueMapIntKey{{1, Value("x")}});
    const Value intLarge(ValueMapIntKey{{1, Value("x")}, {2, Value("y")}});
    EXPECT_NE(intSmall, intLarge);
    EXPECT_NE(intLarge, intSmall);
    EXPECT_EQ(intLarge, Value(ValueMapIntKey{{2, Value("y")}, {1, Value("x")}}));
}

TEST(Value, ResetKeepsSameTypeAndEmptiesOnChange) {
    Value v(ValueVector{Value(1), Value(2)});
    v.reset(T::VECTOR);
    EXPECT_EQ(v.asValueVector().size(), 2U);
    v.reset(T::MAP);
    EXPECT_EQ(v.getType(), T::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    v.reset(T::STRING);
    EXPECT_EQ(v.asString(), "");
    v.reset(T::INTEGER);
    EXPECT_EQ(v.asInt(), 0);
    v.clear();
    EXPECT_TRUE(v.isNull());
}

TEST(Value, AssignmentReusesOrReplacesPayload) {
    Value v("first");
    v = "second";
    EXPECT_EQ(v.asString(), "second");
    v = static_cast<const char *>(nullptr);
    EXPECT_EQ(v.getType(), T::STRING);
    EXPECT_EQ(v.asString(), "");

    v = 5;
    EXPECT_EQ(v.getType(), T::INTEGER);
    v = 2.5F;
    EXPECT_EQ(v.getType(), T::FLOAT);
    EXPECT_FLOAT_EQ(v.asFloat(), 2.5F);

    ValueMap map{{"k", Value(ValueVector{Value(1)})}};
    v = map;
    ValueMap *held = &v.asValueMap();
    v = ValueMap{{"other", Value(true)}};
    EXPECT_EQ(&v.asValueMap(), held); // same container, new content
    EXPECT_EQ(v.asValueMap().count("k"), 0U);
    EXPECT_TRUE(v.asValueMap().at("other").asBool());
}

TEST(Value, CopyIsDeepAndMoveSteals) {
    Value original(ValueMap{{"list", Value(ValueVector{Value(1), Value("two")})}});
    Value copy(original);
    copy.asValueMap()["list"].asValueVector().push_back(Value(3));
    EXPECT_EQ(original.asValueMap().at("list").asValueVector().size(), 2U);
    EXPECT_NE(copy, original);

    Value self = original;
    self = self;
    EXPECT_EQ(self, original);

    const ValueMap *held = &original.asValueMap();
    Value moved(std::move(original));
    EXPECT_EQ(&moved.asValueMap(), held);
    EXPECT_TRUE(original.isNull());

    Value target("will be replaced");
    target = std::move(moved);
    EXPECT_EQ(&target.asValueMap(), held);
    EXPECT_TRUE(moved.isNull());
}

TEST(Value, Description) {
    EXPECT_EQ(Value(5).getDescription(), "\n5\n");
    const Value nested(ValueMap{{"a", Value(ValueVector{Value(1)})}});
    EXPECT_EQ(nested.getDescription(), "\n{\n\ta: \n\t[\n\t\t0: 1\n\t]\n}\n");
    const Value intKeys(ValueMapIntKey{{7, Value("x")}});
    EXPECT_EQ(intKeys.getDescription(), "\n{\n\t7: x\n}\n");
    EXPECT_EQ(Value(ValueVector{}).getDescription(), "\n[\n]\n");
}

} // namespace
} // namespace ox
