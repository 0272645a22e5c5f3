#include <cstring>
#include <sstream>

#include "ConversionTestSupport.h"
#include "bindings/conversions/jsb_conversions_geometry.h"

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

// What a conversion gave: whether it succeeded and the floats it wrote.
template <typename T, size_t N>
std::string converted(const Value &v, const float (&defaults)[N], float *(*fields)(T &)) {
    T t;
    std::memcpy(fields(t), defaults, sizeof(defaults));
    const bool ok = sevalue_to_native(v, &t);
    std::ostringstream text;
    text << (ok ? "ok" : "failed");
    for (size_t i = 0; i < N; ++i) text << ' ' << fields(t)[i];
    return text.str();
}

// Plain objects passed to a binding are read straight from the call's handles, without an Object
// made for them; each converts exactly as the same object held by native code does: the same
// result, log lines, and getters and proxy traps run in the same order.
TEST_F(ConversionTest, ArgumentsConvertAsHeldObjectsDo) {
    using Convert = std::string (*)(const Value &);
    static const float SEVEN[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    const Convert vec4 = [](const Value &v) {
        return converted<ox::Vec4, 4>(v, {7, 7, 7, 7}, [](ox::Vec4 &t) { return &t.x; });
    };
    const Convert vec3 = [](const Value &v) {
        return converted<ox::Vec3, 3>(v, {7, 7, 7}, [](ox::Vec3 &t) { return &t.x; });
    };
    const Convert mat4 = [](const Value &v) {
        return converted<ox::Mat4, 16>(v, SEVEN, [](ox::Mat4 &t) { return t.m; });
    };
    const Convert aabb = [](const Value &v) {
        return converted<ox::geometry::AABB, 6>(v, {7, 7, 7, 7, 7, 7},
                                                [](ox::geometry::AABB &t) { return &t.center.x; });
    };
    const char *const traced = "new Proxy({x: 1, y: 2, z: 3, w: 4, m00: 1}, {"
                               "has(t, k) { traps.push('has ' + k); return k in t; },"
                               "get(t, k) { traps.push('get ' + String(k)); return t[k]; }})";
    struct Case {
        const char *script;
        Convert convert;
        bool borrowed; // read in place
    } cases[] = {
        {"({x: 1, y: 2, z: 3, w: 4})", vec4, true},
        {"({x: 1, y: 2})", vec3, true},
        {"({w: 4, z: '3', y: null, x: {}})", vec4, true},
        {"Object.create({x: 1, y: 2, z: 3, w: 4})", vec4, true},
        {"({x: 1, get y() { traps.push('y'); return 2; }, z: 3, w: 4})", vec4, true},
        {"({x: 1, get y() { traps.push('y'); throw new Error('no'); }, z: 3, w: 4})", vec4, true},
        {traced, vec4, true},
        {traced, mat4, true},
        {"[1, 2, 3]", vec3, true},
        {"(function () {})", vec3, true},
        {"new Vec3(1, 2, 3)", vec3, false},
        {"new Float32Array(16).map((_, i) => i)", mat4, true},
        {"new Float32Array(new ArrayBuffer(72), 8, 16).fill(2)", mat4, true},
        {"new Float32Array(15)", mat4, true},
        {"new Int32Array(16)", mat4, true},
        {"({center: {x: 1, y: 2, z: 3}, halfExtents: {x: 4, y: 5}})", aabb, true},
    };
    eval("var traps = []");
    for (const Case &c : cases) {
        std::string inPlace;
        std::string held;
        std::vector<std::string> inPlaceLog;
        std::vector<std::string> heldLog;
        std::string inPlaceTraps;
        std::string heldTraps;
        bool borrowed = false;
        argumentCheck = [&](const Value &arg) {
            v8::Isolate *isolate = engine->getIsolate();
            borrowed = arg.isBorrowed();
            {
                v8::TryCatch thrown(isolate);
                inPlaceLog = logLines([&] { inPlace = c.convert(arg); });
            }
            inPlaceTraps = runScript("traps.splice(0).join()").value.toString();
            const Value copy = arg; // an ordinary value holding its own Object
            {
                v8::TryCatch thrown(isolate);
                heldLog = logLines([&] { held = c.convert(copy); });
            }
            heldTraps = runScript("traps.splice(0).join()").value.toString();
        };
        eval(std::string("asArgument(") + c.script + ")");
        EXPECT_EQ(borrowed, c.borrowed) << c.script;
        EXPECT_EQ(inPlace, held) << c.script;
        EXPECT_EQ(inPlaceLog, heldLog) << c.script;
        EXPECT_EQ(inPlaceTraps, heldTraps) << c.script;
    }
    // The table reaches the reads that differ: members, traps, views.
    argumentCheck = [&](const Value &arg) { EXPECT_EQ(vec4(arg), "ok 1 2 3 4"); };
    eval(std::string("asArgument(") + traced + ")");
    EXPECT_EQ(runScript("traps.join()").value.toString(), "has x,get x,has y,get y,has z,get z,has w,get w");
}

} // namespace
} // namespace se::test
