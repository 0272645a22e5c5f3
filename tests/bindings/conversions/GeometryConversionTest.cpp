#include <memory>

#include "ConversionTestSupport.h"

namespace se::test {
namespace {

using namespace ox::geometry; // NOLINT(google-build-using-namespace)

// "Sphere" instances hold a native sphere; "Frustum" instances a native orthographic frustum.
Class *gSphereClass = nullptr;
Class *gFrustumClass = nullptr;

bool js_shape_finalize(State & /*s*/) { return true; }
SE_BIND_FINALIZE_FUNC(js_shape_finalize)

bool js_Sphere_ctor(State &s) {
    s.receiver()->setPrivateObject(new SharedPtrPrivateObject<Sphere>(std::make_shared<Sphere>(1, 2, 3, 4)));
    return true;
}
SE_BIND_CTOR(js_Sphere_ctor, gSphereClass, js_shape_finalize)

bool js_Frustum_ctor(State &s) {
    auto frustum = std::make_shared<Frustum>();
    Frustum::createOrthographic(frustum.get(), 2, 2, 1, 3, ox::Mat4::IDENTITY);
    s.receiver()->setPrivateObject(new SharedPtrPrivateObject<Frustum>(frustum));
    return true;
}
SE_BIND_CTOR(js_Frustum_ctor, gFrustumClass, js_shape_finalize)

bool registerShapeClasses(Object *global) {
    registerConversionClasses(global);
    gSphereClass = Class::create("Sphere", global, nullptr, SE_ENTRY(js_Sphere_ctor));
    gSphereClass->defineFinalizeFunction(SE_ENTRY(js_shape_finalize));
    gSphereClass->install();
    JSBClassType::registerClass<Sphere>(gSphereClass);
    gFrustumClass = Class::create("Frustum", global, nullptr, SE_ENTRY(js_Frustum_ctor));
    gFrustumClass->defineFinalizeFunction(SE_ENTRY(js_shape_finalize));
    gFrustumClass->install();
    JSBClassType::registerClass<Frustum>(gFrustumClass);
    return true;
}

class GeometryConversionTest : public ConversionTest {
protected:
    ScriptEngine::RegisterCallback registrar() override { return registerShapeClasses; }
};

TEST_F(GeometryConversionTest, PlainObjectsAreReadMemberByMember) {
    AABB box;
    EXPECT_TRUE(sevalue_to_native(eval("({center: {x: 1, y: 2, z: 3}, halfExtents: new Vec3(4, 5, 6)})"), &box));
    EXPECT_EQ(box.center, ox::Vec3(1, 2, 3));
    EXPECT_EQ(box.halfExtents, ox::Vec3(4, 5, 6));

    Capsule capsule;
    capsule.ellipseCenter0 = ox::Vec3(9, 9, 9);
    EXPECT_TRUE(sevalue_to_native(eval("({radius: 2, halfHeight: 3, axis: 2.9})"), &capsule));
    EXPECT_EQ(capsule.radius, 2);
    EXPECT_EQ(capsule.halfHeight, 3);
    EXPECT_EQ(capsule.axis, 2);
    EXPECT_EQ(capsule.ellipseCenter0, ox::Vec3(9, 9, 9)); // nothing else changes

    Line line;
    EXPECT_TRUE(sevalue_to_native(eval("({s: {x: 1, y: 0, z: 0}, e: {x: 0, y: 1, z: 0}})"), &line));
    EXPECT_EQ(line.e, ox::Vec3(0, 1, 0));
    Ray ray;
    EXPECT_TRUE(sevalue_to_native(eval("({o: {x: 1, y: 2, z: 3}, d: {x: 0, y: 0, z: 1}})"), &ray));
    EXPECT_EQ(ray.o, ox::Vec3(1, 2, 3));
    Sphere sphere;
    EXPECT_TRUE(sevalue_to_native(eval("({radius: 5, center: {x: 1, y: 1, z: 1}})"), &sphere));
    EXPECT_EQ(sphere._radius, 5);
    EXPECT_EQ(sphere._center, ox::Vec3(1, 1, 1));
    Triangle tri;
    EXPECT_TRUE(sevalue_to_native(eval("({a: {x: 1, y: 0, z: 0}, b: {x: 2, y: 0, z: 0}, c: {x: 3, y: 0, z: 0}})"), &tri));
    EXPECT_EQ(tri.c, ox::Vec3(3, 0, 0));
    Plane plane;
    EXPECT_TRUE(sevalue_to_native(eval("({n: {x: 1, y: 0, z: 0}, d: 7})"), &plane));
    EXPECT_EQ(plane.n, ox::Vec3(1, 0, 0));
    EXPECT_EQ(plane.d, 7);

    Spline spline(SplineMode::LINEAR, {ox::Vec3()});
    EXPECT_TRUE(sevalue_to_native(eval("({_mode: 1, _knots: [{x: 1, y: 0, z: 0}, {x: 2, y: 0, z: 0}]})"), &spline));
    EXPECT_EQ(spline.getMode(), SplineMode::BEZIER);
    EXPECT_EQ(spline.getKnots(), (std::vector<ox::Vec3>{{1, 0, 0}, {2, 0, 0}}));
}

TEST_F(GeometryConversionTest, MissingAndFailedMembersAreReportedAndKept) {
    Sphere sphere(0, 0, 0, 3);
    auto lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("({center: 5})"), &sphere)); });
    EXPECT_EQ(sphere._radius, 3);
    EXPECT_TRUE(hasLine(lines, "Property 'radius' is not set"));
    EXPECT_TRUE(hasLine(lines, "Convert parameter to Vec3 failed!"));
    EXPECT_TRUE(hasLine(lines, "Convert property 'center' failed"));
    EXPECT_TRUE(hasLine(lines, "Function: set_member_field"));

    const struct {
        const char *word;
        bool (*convert)(const Value &);
    } cases[] = {
        {"AABB", [](const Value &v) { AABB t; return sevalue_to_native(v, &t); }},
        {"Capsule", [](const Value &v) { Capsule t; return sevalue_to_native(v, &t); }},
        {"Line", [](const Value &v) { Line t; return sevalue_to_native(v, &t); }},
        {"Ray", [](const Value &v) { Ray t; return sevalue_to_native(v, &t); }},
        {"Sphere", [](const Value &v) { Sphere t; return sevalue_to_native(v, &t); }},
        {"Triangle", [](const Value &v) { Triangle t; return sevalue_to_native(v, &t); }},
        {"Plane", [](const Value &v) { Plane t; return sevalue_to_native(v, &t); }},
        {"Frustum", [](const Value &v) { Frustum t; return sevalue_to_native(v, &t); }},
        {"Spline", [](const Value &v) { Spline t; return sevalue_to_native(v, &t); }},
    };
    for (const auto &c : cases) {
        lines = logLines([&] { EXPECT_FALSE(c.convert(Value(3.0))) << c.word; });
        EXPECT_TRUE(hasLine(lines, std::string("Convert parameter to ") + c.word + " failed!")) << c.word;
        EXPECT_TRUE(hasLine(lines, "Function: sevalue_to_native")) << c.word;
    }

    Plane *none = nullptr;
    lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("({n: {x: 1, y: 0, z: 0}, d: 7})"), &none)); });
    EXPECT_TRUE(hasLine(lines, "Convert parameter to Plane failed!"));
    Plane target;
    Plane *pointer = &target;
    EXPECT_TRUE(sevalue_to_native(eval("({n: {x: 1, y: 0, z: 0}, d: 7})"), &pointer));
    EXPECT_EQ(target.d, 7);
}

TEST_F(GeometryConversionTest, BoundInstancesAreCopiedOnlyForTheirOwnType) {
    Sphere sphere;
    auto lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("var s = new Sphere(); s.radius = 99; s"), &sphere)); });
    EXPECT_EQ(sphere._radius, 4);
    EXPECT_EQ(sphere._center, ox::Vec3(1, 2, 3));
    EXPECT_EQ(sphere.getType(), ShapeEnum::SHAPE_SPHERE);
    EXPECT_TRUE(lines.empty());

    // A sphere instance handed where a box is expected is only an object with properties.
    AABB box;
    lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("new Sphere()"), &box)); });
    EXPECT_EQ(box.halfExtents, ox::Vec3(1, 1, 1));
    EXPECT_TRUE(hasLine(lines, "Property 'halfExtents' is not set"));

    Frustum frustum;
    Plane *const ownPlane = frustum.planes[4];
    EXPECT_TRUE(sevalue_to_native(eval("new Frustum()"), &frustum));
    EXPECT_EQ(frustum.vertices[6], ox::Vec3(-1, -1, -3));
    EXPECT_EQ(frustum.planes[4], ownPlane);
    EXPECT_FLOAT_EQ(frustum.planes[4]->d, 1);
}

TEST_F(GeometryConversionTest, FrustumPlanesAndVerticesByIndex) {
    Frustum frustum;
    frustum.planes[5]->d = 55;
    const char *four = "({planes: [0, 1, 2, 3].map(i => ({n: {x: i, y: 0, z: 0}, d: i})),"
                       " vertices: [{x: 1, y: 2, z: 3}]})";
    auto lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval(four), &frustum)); });
    EXPECT_EQ(frustum.planes[3]->d, 3);
    EXPECT_EQ(frustum.planes[3]->n, ox::Vec3(3, 0, 0));
    EXPECT_EQ(frustum.planes[5]->d, 55); // elements 4 and 5 read as undefined
    EXPECT_EQ(countLines(lines, "Convert parameter to Plane failed!"), 2U);
    EXPECT_EQ(frustum.vertices[0], ox::Vec3(1, 2, 3));
    EXPECT_EQ(countLines(lines, "Convert parameter to Vec3 failed!"), 7U);

    lines = logLines([&] { EXPECT_TRUE(sevalue_to_native(eval("({planes: 1, vertices: null})"), &frustum)); });
    EXPECT_TRUE(hasLine(lines, "Convert property 'planes' failed"));
    EXPECT_TRUE(hasLine(lines, "Convert property 'vertices' failed"));
}

} // namespace
} // namespace se::test
