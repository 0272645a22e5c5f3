#include <gtest/gtest.h>

#include <cmath>

#include "shading/programs/PassUtils.h"

namespace ox {
namespace {

using T = gfx::Type;

TEST(PassUtils, TablesHoldExactlyTheElevenConvertibleTypes) {
    const std::vector<T> types{T::UNKNOWN, T::INT, T::INT2, T::INT3, T::INT4, T::FLOAT,
                               T::FLOAT2, T::FLOAT3, T::FLOAT4, T::MAT3, T::MAT4};
    EXPECT_EQ(type2reader.size(), types.size());
    EXPECT_EQ(type2writer.size(), types.size());
    EXPECT_EQ(type2validator.size(), types.size());
    for (T t : types) {
        EXPECT_TRUE(type2reader.count(t) && type2writer.count(t) && type2validator.count(t));
    }
    EXPECT_FALSE(type2reader.count(T::MAT2));
    EXPECT_FALSE(type2writer.count(T::SAMPLER2D));
}

TEST(PassUtils, ReadersProduceTheTypedValue) {
    const float a[] = {9.F, 2.7F, -2.7F, 3.F, 4.F, NAN, 1e20F};
    MaterialProperty p = IntrusivePtr<gfx::Texture>{};
    type2reader.at(T::INT)(a, p, 1);
    EXPECT_EQ(std::get<int32_t>(p), 2);
    type2reader.at(T::INT)(a, p, 2);
    EXPECT_EQ(std::get<int32_t>(p), -2);
    type2reader.at(T::INT)(a, p, 5);
    EXPECT_EQ(std::get<int32_t>(p), 0) << "NaN has no integer value";
    type2reader.at(T::INT)(a, p, 6);
    EXPECT_EQ(std::get<int32_t>(p), 2147483647);
    type2reader.at(T::INT2)(a, p, 3);
    ASSERT_TRUE(std::holds_alternative<Vec2>(p));
    EXPECT_EQ(std::get<Vec2>(p).y, 4.F);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    type2reader.at(T::MAT3)(m, p, 0);
    EXPECT_EQ(std::get<Mat3>(p).m[8], 8.F);
    type2reader.at(T::MAT4)(m, p, 0);
    EXPECT_EQ(std::get<Mat4>(p).m[15], 15.F);
}

TEST(PassUtils, WritersStoreOnlyAlternativesTheyHandle) {
    struct Case {
        const char *name;
        T type;
        MaterialProperty value;
        std::vector<float> expected;
    };
    const std::vector<Case> cases{
        {"float from int", T::FLOAT, int32_t{3}, {3, -1, -1, -1}},
        {"float from vec2", T::FLOAT, Vec2{1, 2}, {-1, -1, -1, -1}},
        {"vec3 from vec4", T::FLOAT3, Vec4{1, 2, 3, 4}, {-1, -1, -1, -1}},
        {"vec4 from colour", T::FLOAT4, Color{255, 0, 0, 255}, {1, 0, 0, 1}},
        {"vec4 from quaternion", T::FLOAT4, Quaternion{1, 2, 3, 4}, {1, 2, 3, 4}},
        {"vec4 from float", T::FLOAT4, 1.F, {-1, -1, -1, -1}},
        {"int from int", T::INT, int32_t{-5}, {-5, -1, -1, -1}},
        {"int2 from float", T::INT2, 1.F, {-1, -1, -1, -1}},
    };
    for (const auto &c : cases) {
        std::vector<float> a(4, -1.F);
        type2writer.at(c.type)(a.data(), c.value, 0);
        EXPECT_EQ(a, c.expected) << c.name;
    }
}

TEST(PassUtils, ValidatorsAndUnknownType) {
    EXPECT_TRUE(type2validator.at(T::FLOAT)(int32_t{1}));
    EXPECT_TRUE(type2validator.at(T::FLOAT4)(Quaternion{}));
    EXPECT_TRUE(type2validator.at(T::FLOAT4)(Color{}));
    EXPECT_FALSE(type2validator.at(T::FLOAT3)(Vec4{}));
    EXPECT_FALSE(type2validator.at(T::UNKNOWN)(1.F));
    float a[1] = {7.F};
    MaterialProperty p = 1.F;
    type2reader.at(T::UNKNOWN)(a, p, 0);
    type2writer.at(T::UNKNOWN)(a, Vec2{}, 0);
    EXPECT_EQ(std::get<float>(p), 1.F);
    EXPECT_EQ(a[0], 7.F);
}

TEST(PassUtils, DefaultsAndTextureNames) {
    EXPECT_EQ(getDefaultFloatArrayFromType(T::FLOAT3), std::vector<float>{0});
    EXPECT_EQ(getDefaultFloatArrayFromType(T::MAT3), std::vector<float>{0});
    EXPECT_EQ(getDefaultFloatArrayFromType(T::INT2), (std::vector<float>{0, 0}));
    EXPECT_EQ(getDefaultFloatArrayFromType(T::MAT4).size(), 16U);
    EXPECT_EQ(getDefaultFloatArrayFromType(T::MAT4)[5], 1.F);
    EXPECT_EQ(&getDefaultFloatArrayFromType(T::FLOAT4), &getDefaultFloatArrayFromType(T::UINT4));
    EXPECT_EQ(getStringFromType(T::SAMPLER), "-unknown");
    EXPECT_EQ(getStringFromType(T::SAMPLER2D_ARRAY), "-array-texture");
    EXPECT_EQ(getDefaultStringFromType(T::SAMPLER2D), "default-texture");
    EXPECT_EQ(getDefaultStringFromType(T::SAMPLER_CUBE), "default-cube-texture");
}

TEST(PassUtils, ToMaterialPropertyPadsShortLists) {
    EXPECT_EQ(toMaterialProperty(T::INT, {1}).index(), 0U);
    EXPECT_EQ(std::get<float>(toMaterialProperty(T::FLOAT, {2})), 2.F);
    // vec3 and mat3 defaults are a single 0: the rest must be zeros, not memory past the list.
    EXPECT_EQ(std::get<Vec3>(toMaterialProperty(T::FLOAT3, getDefaultFloatArrayFromType(T::FLOAT3))), Vec3{});
    const Mat3 m = std::get<Mat3>(toMaterialProperty(T::MAT3, {1}));
    EXPECT_EQ(m.m[0], 1.F);
    EXPECT_EQ(m.m[8], 0.F);
    EXPECT_EQ(std::get<float>(toMaterialProperty(T::FLOAT, {})), 0.F);
}

TEST(PassUtils, MacroFunctions) {
    MacroRecord target{{"A", int32_t{1}}};
    EXPECT_FALSE(overrideMacros(target, {}));
    EXPECT_FALSE(overrideMacros(target, {{"A", int32_t{1}}}));
    EXPECT_TRUE(overrideMacros(target, {{"A", true}}));
    EXPECT_EQ(target["A"], MacroValue{true});
    EXPECT_FALSE(overrideMacros(target, {{"B", MacroValue{}}}));
    EXPECT_EQ(target.count("B"), 1U);

    EXPECT_FALSE(macroRecordAsBool(std::string("True")));
    EXPECT_TRUE(macroRecordAsBool(std::string("true")));
    EXPECT_TRUE(macroRecordAsBool(int32_t{-1}));
    EXPECT_FALSE(macroRecordAsBool(MacroValue{}));
    EXPECT_EQ(macroRecordAsString(false), "0");
    EXPECT_EQ(macroRecordAsString(int32_t{-12}), "-12");
    EXPECT_EQ(macroRecordAsString(MacroValue{}), "");
}

} // namespace
} // namespace ox
