#include <cstring>

#include "ConversionTestSupport.h"

namespace se::test {
namespace {

bool isIdentity(const ox::Mat3 &m) { return std::memcmp(m.m, ox::Mat3::IDENTITY.m, sizeof(m.m)) == 0; }

TEST_F(ConversionTest, PlainObjectIsReadMemberByMember) {
    ox::Vec3 v(0, 0, 7);
    Value obj = eval("({x: 1, y: 2})");
    auto lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(obj, &v)); });
    EXPECT_EQ(v, ox::Vec3(1, 2, 7));
    EXPECT_EQ(countLines(lines, "Property 'z' is not set"), 1U);
    EXPECT_TRUE(hasLine(lines, "jsb: ERROR: File "));
    EXPECT_TRUE(hasLine(lines, "Function: set_member_field"));

    ox::Color c;
    EXPECT_TRUE(sevalue_to_native(eval("({r: 255, g: 256, b: -1, a: 128.9})"), &c));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 128);

    ox::gfx::Rect r;
    EXPECT_TRUE(sevalue_to_native(eval("({x: -3, y: 4.7, width: 10, height: 4294967295})"), &r));
    EXPECT_EQ(r, (ox::gfx::Rect{-3, 4, 10, 4294967295U}));

    ox::Quaternion q;
    EXPECT_TRUE(sevalue_to_native(eval("({x: 0.5, y: 0, z: 0, w: 0.5})"), &q));
    EXPECT_FLOAT_EQ(q.x, 0.5F);
    ox::Size size;
    EXPECT_TRUE(sevalue_to_native(eval("({width: 3, height: 4})"), &size));
    EXPECT_EQ(size.width, 3);
    EXPECT_EQ(size.height, 4);
}

TEST_F(ConversionTest, BoundInstanceIsCopiedWholeOnlyWhenItHoldsTheTargetType) {
    ox::Vec3 v;
    auto lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("var b = new Vec3(1, 2, 3); b.x = 99; b"), &v)); });
    EXPECT_EQ(v, ox::Vec3(1, 2, 3));
    EXPECT_TRUE(lines.empty());

    // An instance bound for another type is an ordinary object here.
    v = ox::Vec3(0, 0, 0);
    lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("var o = new Other(); o.x = 4; o"), &v)); });
    EXPECT_EQ(v, ox::Vec3(4, 0, 0));
    EXPECT_TRUE(hasLine(lines, "Property 'y' is not set"));
}

TEST_F(ConversionTest, NonObjectsFailByKind) {
    struct Case {
        const char *word;
        bool (*convert)(const Value &);
    } cases[] = {
        {"Vec2", [](const Value &v) { ox::Vec2 t(1, 1); return sevalue_to_native(v, &t) || t != ox::Vec2(1, 1); }},
        {"Vec3", [](const Value &v) { ox::Vec3 t(1, 1, 1); return sevalue_to_native(v, &t) || t != ox::Vec3(1, 1, 1); }},
        {"Vec4", [](const Value &v) { ox::Vec4 t; return sevalue_to_native(v, &t); }},
        {"Quaternion", [](const Value &v) { ox::Quaternion t; return sevalue_to_native(v, &t); }},
        {"Color", [](const Value &v) { ox::Color t; return sevalue_to_native(v, &t); }},
        {"Size", [](const Value &v) { ox::Size t; return sevalue_to_native(v, &t); }},
        {"Rect", [](const Value &v) { ox::Rect t; return sevalue_to_native(v, &t); }},
        {"Matrix3", [](const Value &v) { ox::Mat3 t; return sevalue_to_native(v, &t); }},
        {"Matrix4", [](const Value &v) { ox::Mat4 t; return sevalue_to_native(v, &t); }},
    };
    for (const Value &input : {Value(3.0), Value("x"), Value::Null, Value::Undefined}) {
        for (const Case &c : cases) {
            auto lines = logLines([&] { EXPECT_FALSE(c.convert(input)) << c.word; });
            EXPECT_TRUE(hasLine(lines, std::string("Convert parameter to ") + c.word + " failed!")) << c.word;
            EXPECT_TRUE(hasLine(lines, "Function: sevalue_to_native")) << c.word;
        }
    }
}

TEST_F(ConversionTest, MatrixFromProperties) {
    ox::Mat3 m3;
    m3.m[0] = 5;
    auto lines = logLines([&] {
        EXPECT_FALSE(sevalue_to_native(eval("({m00: 1, m01: 2, m02: 3, m03: 4, m04: 5, m05: 6, m06: 7, m07: 8})"), &m3));
    });
    EXPECT_TRUE(isIdentity(m3));
    EXPECT_FALSE(hasLine(lines, "[SE_ERROR]"));

    lines = logLines([&] {
        EXPECT_FALSE(sevalue_to_native(eval("({m00: 1, m01: 2, m02: 3, m03: '4', m04: 5, m05: 6, m06: 7, m07: 8, m08: 9})"),
                                       &m3));
    });
    EXPECT_TRUE(isIdentity(m3));
    EXPECT_TRUE(hasLine(lines, "3, not supported type in matrix"));

    ox::Mat4 m4;
    ASSERT_TRUE(sevalue_to_native(eval("var m = {}; for (let i = 0; i < 16; ++i) m['m' + String(i).padStart(2, '0')] = i + 1; m"),
                                  &m4));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m4.m[i], static_cast<float>(i + 1));
}

TEST_F(ConversionTest, MatrixFromTypedArrayNeedsEnoughFloats) {
    ox::Mat4 m4;
    ASSERT_TRUE(sevalue_to_native(eval("var f = new Float32Array(20).map((_, i) => i * 2); f.m00 = 100; f"), &m4));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m4.m[i], static_cast<float>(i * 2));

    ox::Mat3 m3;
    EXPECT_TRUE(sevalue_to_native(eval("new Float32Array(9).fill(3)"), &m3));
    EXPECT_EQ(m3.m[8], 3.0F);

    for (const char *bad : {"new Float32Array(15)", "new Int32Array(16)", "new Float64Array(16)",
                            "new Float32Array(new ArrayBuffer(68), 8, 15)"}) {
        m4 = ox::Mat4::IDENTITY;
        m4.m[1] = 42;
        auto lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval(bad), &m4)) << bad; });
        EXPECT_EQ(m4.m[1], 42.0F) << bad;
        EXPECT_TRUE(hasLine(lines, "Convert parameter to Matrix4 failed!")) << bad;
    }
}

TEST_F(ConversionTest, BoundMatrixIsNotMistakenForAnotherType) {
    // A Vec3 instance converted to a matrix is read through its (absent) properties.
    ox::Mat4 m4;
    m4.m[0] = 9;
    EXPECT_FALSE(sevalue_to_native(eval("new Vec3(1, 2, 3)"), &m4));
    EXPECT_EQ(m4, ox::Mat4::IDENTITY);
}

} // namespace
} // namespace se::test
