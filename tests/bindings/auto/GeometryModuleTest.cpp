// The geometry binding module from script through the real engine.
#include <gmock/gmock.h>

#include "bindings/auto/AutoTestSupport.h"
#include "bindings/manual/ScriptEnvFixture.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

struct Case {
    const char *script;
    const char *expected;
};

// view(v): the components of a math object, read through its raw view; set(v, i, x) writes one.
constexpr const char *GEOMETRY_HELPERS = "function view(v) { return Array.from(new Float32Array(v.underlyingData())).join(','); }"
                                "function set(v, i, x) { new Float32Array(v.underlyingData())[i] = x; }";

class GeometryModule : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        eval(GEOMETRY_HELPERS);
    }
    void expectAll(const std::vector<Case> &cases) {
        for (const auto &c : cases) EXPECT_EQ(text(c.script), c.expected) << c.script;
    }
    std::string logOf(const char *script) {
        return joined(logLines([&] { eval(script); }));
    }
};

TEST_F(GeometryModule, ConstructorsFillDefaultsByArgumentCount) {
    expectAll({
        {"[ns.ShapeBase, ns.AABB, ns.Line, ns.Plane, ns.Frustum, ns.Capsule, ns.Sphere, ns.Triangle, ns.Ray, ns.Spline]"
         ".map(c => typeof c).join()",
         "function,function,function,function,function,function,function,function,function,function"},
        {"[new ns.Ray(), new ns.Line(), new ns.Sphere(), new ns.AABB(), new ns.Plane(), new ns.Triangle(),"
         " new ns.Frustum(), new ns.Capsule(), new ns.Spline(), new ns.ShapeBase(16)].map(s => s._type).join()",
         "1,2,4,8,32,64,128,512,1024,16"},
        {"new ns.AABB() instanceof ns.ShapeBase", "true"},
        {"var l = new ns.Line(1, 2, 3); view(l.s) + '|' + view(l.e)", "1,2,3|0,0,-1"},
        {"view(new ns.Ray().d)", "0,0,-1"},
        {"var t = new ns.Triangle(1, 2, 3, 4); view(t.b) + '|' + view(t.c)", "4,0,0|0,1,0"},
        {"var c = new ns.Capsule(2, 3); [c.radius, c.halfHeight, c.axis, view(c.ellipseCenter0), view(c.ellipseCenter1)].join('|')",
         "2|3|1|0,3,0|0,-3,0"},
        {"view(new ns.Capsule(1, 2, 0).ellipseCenter0)", "2,0,0"},
        {"view(new ns.Capsule().rotation)", "0,0,0,1"},
        {"var s = new ns.Sphere(); s._radius + '|' + new ns.Sphere(1, 2, 3, 4)._radius", "1|4"},
        {"var b = new ns.AABB(1, 2, 3, 4, 5, 6); view(b.center) + '|' + view(b.halfExtents)", "1,2,3|4,5,6"},
        {"var p = new ns.Plane(); view(p.n) + '|' + p.d", "0,1,0|0"},
        {"var sp = new ns.Spline(0, [{x: 1, y: 2, z: 3}]); sp.getMode() + '|' + sp.getKnotCount()", "0|1"},
    });
    const std::string log = logOf("var bad = new ns.AABB(1, 2, 3); bad._type");
    EXPECT_THAT(log, HasSubstr("Illegal arguments for construction of AABB"));
    EXPECT_THAT(logOf("new ns.ShapeBase()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
}

TEST_F(GeometryModule, MembersAreWrappersIntoTheirShape) {
    expectAll({
        {"var box = new ns.AABB(); var c = box.center; c === box.center", "true"},
        {"set(c, 0, 5); view(box.center)", "5,0,0"},
        {"box.center = {x: 1, y: 2, z: 3}; view(c)", "1,2,3"},
        {"box._type = 256; box._type", "256"},
        // The wrapper keeps its shape alive after the shape's own script object is gone.
        {"var kept = new ns.Sphere(1, 2, 3, 4)._center; view(kept)", "1,2,3"},
        {"var cap = new ns.Capsule(); cap.rotation = new jsb.Quat(0, 0, 1, 0); view(cap.rotation)", "0,0,1,0"},
    });
    engine->garbageCollect();
    EXPECT_EQ(text("view(kept)"), "1,2,3");
}

TEST_F(GeometryModule, FrustumArraysAndBuilders) {
    expectAll({
        {"var f = new ns.Frustum(); f.createOrthographic(2, 2, 1, 3, new jsb.Mat4()); view(f.vertices[0]) + '|' + view(f.vertices[6])",
         "1,1,-1|-1,-1,-3"},
        {"var v1 = f.vertices, v2 = f.vertices; (v1 !== v2) + '|' + (v1[3] === v2[3]) + '|' + v1.length", "true|true|8"},
        {"set(v1[6], 0, 9); view(f.vertices[6])", "9,-1,-3"},
        {"f.vertices = [{x: 7, y: 7, z: 7}, 5]; view(f.vertices[0]) + '|' + view(f.vertices[1])", "7,7,7|-1,1,-1"},
        {"var ps = f.planes; ps.length + '|' + (ps[4] instanceof ns.Plane) + '|' + ps[4].d + '|' + (ps[4] === f.planes[4])", "6|true|1|true"},
        {"f.planes = [0, 1, 2, 3, 4, 5].map(i => ({n: {x: 0, y: 0, z: 1}, d: i * 10})); ps[5].d", "50"},
        {"var copy = new ns.Frustum(f); copy.planes[5].d + '|' + (copy.planes[5] !== ps[5])", "50|true"},
        {"var g = new ns.Frustum(); ns.Frustum.createPerspective(g, Math.PI / 2, 1, 1, 10, new jsb.Mat4()); view(g.vertices[4])",
         "10,10,-10"},
        {"var h = new ns.Frustum(); h.createOrthographic(h, 4, 4, 1, 2, new jsb.Mat4()); view(h.vertices[0])", "2,2,-1"},
    });
    EXPECT_THAT(logOf("f.createOrthographic(1, 2, 3, 4)"), HasSubstr("wrong number of arguments: 4"));
    // The form of six arguments calls the static native function and is named so.
    EXPECT_THAT(logOf("f.createOrthographic(null, 2, 2, 1, 3, new jsb.Mat4())"),
                HasSubstr("Function: js_ox_geometry_Frustum_createOrthographic_static__SWIG_0\n"));
    // A missing or foreign target is refused; nothing is written anywhere.
    for (const char *call : {"ns.Frustum.createPerspective(null, 1, 1, 1, 10, new jsb.Mat4())",
                             "ns.Frustum.createPerspective(new ns.Sphere(), 1, 1, 1, 10, new jsb.Mat4())",
                             "f.createOrthographic(undefined, 2, 2, 1, 3, new jsb.Mat4())",
                             "f.createOrthographic(new ns.Plane(), 2, 2, 1, 3, new jsb.Mat4())"}) {
        EXPECT_THAT(logOf(call), HasSubstr("Error processing arguments")) << call;
    }
    EXPECT_EQ(text("view(f.vertices[0])"), "7,7,7");
}

TEST_F(GeometryModule, SphereIntersectPicksTheFormByArgument) {
    eval("var o = new ns.Frustum(); o.createOrthographic(2, 2, 1, 3, new jsb.Mat4());");
    expectAll({
        {"new ns.Sphere(0, 0, -2, 0.5).intersect(o)", "true"},
        {"new ns.Sphere(5, 0, -2, 0.5).intersect(o)", "false"},
        {"new ns.Sphere(0, 5, 0, 1).intersect(new ns.Plane(0, 1, 0, 1))", "0"},
        // A plain object takes the frustum form, whatever keys it has.
        {"typeof new ns.Sphere(0, 1.5, 0, 1).intersect({n: {x: 0, y: 1, z: 0}, d: 1})", "boolean"},
        {"new ns.Sphere(0, -5, 0, 1).intersect(o.planes[2])", "-1"},
        // A plain object converts to a frustum: the first form takes it, whatever its keys.
        {"new ns.Sphere(0, 0, -2, 0.5).intersect({planes: o.planes, vertices: o.vertices})", "true"},
        {"typeof new ns.Sphere(0, 1.5, 0, 1).intersect({n: {x: 0, y: 1, z: 0}, d: 1})", "boolean"},
    });
    // Neither form takes a number: each names its candidate, then the count line.
    const std::string log = logOf("new ns.Sphere().intersect(5)");
    EXPECT_THAT(log, HasSubstr("Function: js_ox_geometry_Sphere_intersect__SWIG_0\n"));
    EXPECT_THAT(log, HasSubstr("Function: js_ox_geometry_Sphere_intersect__SWIG_1\n"));
    EXPECT_THAT(log, HasSubstr("): wrong number of arguments: 1"));
}

TEST_F(GeometryModule, SplineKnotsAndSamples) {
    expectAll({
        {"var s = new ns.Spline(0, [{x: 0, y: 0, z: 0}, {x: 10, y: 0, z: 0}]); view(s.getPoint(0.25))", "2.5,0,0"},
        {"s.getPoints(3).map(view).join('|')", "0,0,0|5,0,0|10,0,0"},
        {"s.getPoint(0.5, 0) instanceof jsb.Vec3", "true"},
        {"var copies = s.getKnots(); set(copies[0], 0, 99); view(s.getPoint(0))", "0,0,0"},
        {"var t = new ns.Spline(); (ns.Spline.copy(t, s) === t) + '|' + t.getKnotCount() + '|' + t.getMode()", "true|2|0"},
        {"var c = ns.Spline.create(1); (c instanceof ns.Spline) + '|' + c.getMode() + '|' + c.getKnotCount()", "true|1|0"},
        {"var d = ns.Spline.clone(s); d.addKnot({x: 20, y: 0, z: 0}); d.getKnotCount() + '|' + s.getKnotCount()", "3|2"},
        {"s.insertKnot(100, {x: 30, y: 0, z: 0}); s.removeKnot(0); s.getKnots().map(view).join('|')", "10,0,0|30,0,0"},
    });
    // One wrapper per knot while it lives, reading and writing the stored knot; a change that moves
    // the list (growing past its room, replacing it) or drops the knot ends the old wrapper, whose
    // bytes are then detached and which has no native object left.
    expectAll({
        {"[s.getKnot(0) === s.getKnot(0), s.getKnot(0) === s.getKnot(1)].join()", "true,false"},
        {"var k = s.getKnot(1); set(k, 1, 4); set(k, 2, 5); view(k) + '|' + s.getKnots().map(view).join('|')", "30,4,5|10,0,0|30,4,5"},
        {"s.setKnot(0, k); view(s.getKnots()[0]) + '|' + (k === s.getKnot(1))", "30,4,5|true"},
        {"var bytes = new Float32Array(k.underlyingData()); for (var i = 0; i < 200; ++i) s.addKnot({x: i, y: 1, z: 0});"
         "[bytes.length, String(k.underlyingData()), view(s.getKnots()[1]), s.getKnot(1) !== k, view(s.getKnot(1))].join('|')",
         "0|undefined|30,4,5|true|30,4,5"},
        {"var last = s.getKnot(201); s.removeKnot(0); [String(last.underlyingData()), view(s.getKnot(0))].join('|')",
         "undefined|30,4,5"},
        {"var first = s.getKnot(0); s.setModeAndKnots(0, [{x: 4, y: 5, z: 6}, {x: 7, y: 8, z: 9}]);"
         "String(first.underlyingData()) + '|' + view(s.getKnots()[0])",
         "undefined|4,5,6"},
    });
    // The wrapper keeps the spline alive.
    eval("var kept = s.getKnot(0); s = null;");
    ASSERT_TRUE(engine->garbageCollect());
    expectAll({
        {"set(kept, 2, 1); view(kept)", "4,5,1"},
        {"var s = ns.Spline.clone(new ns.Spline(0, [{x: 1, y: 2, z: 3}])); k = s.getKnot(0); s.clearKnots();"
         "String(k.underlyingData()) + '|' + s.getKnotCount()",
         "undefined|0"},
    });
    EXPECT_THAT(logOf("s.addKnot(k); s.getKnotCount()"), HasSubstr("Property 'x' is not set"));
    for (const char *call : {"s.setKnot(5, {x: 1, y: 1, z: 1})", "s.removeKnot(4294967295)"}) {
        EXPECT_THAT(logOf(call), HasSubstr("out of range")) << call;
    }
    // A lookup past the knots finds none.
    expectAll({{"String(s.getKnot(5))", "null"}, {"String(s.getKnot(-1))", "null"}});
    EXPECT_EQ(text("s.getKnotCount()"), "1");
    for (const char *call : {"ns.Spline.copy(null, s)", "ns.Spline.copy(new ns.Sphere(), s)"}) {
        EXPECT_THAT(logOf(call), HasSubstr("Error processing arguments")) << call;
    }
    EXPECT_THAT(logOf("s.getPoints(4000000000)"), HasSubstr("at most"));
    const std::string bezier = logOf("var z = new ns.Spline(1, [{x: 1, y: 1, z: 1}, {x: 2, y: 2, z: 2}, {x: 3, y: 3, z: 3}]);"
                                     "var zp = view(z.getPoint(0.5));");
    EXPECT_THAT(bezier, HasSubstr("Spline error: less than 4 knots or not a multiple of 4."));
    EXPECT_EQ(text("zp"), "0,0,0");
}

} // namespace
} // namespace ox::test
