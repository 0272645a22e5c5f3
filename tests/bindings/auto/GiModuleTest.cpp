// The light-probe binding module from script through the real engine: the probe records, the
// tetrahedraliser, the probe data with its queries, and the settings with their resource.
#include <memory>

#include <gmock/gmock.h>

#include "bindings/auto/ModuleScriptTest.h"
#include "core/scene-graph/Scene.h"
#include "gi/light-probe/LightProbe.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// view(v): the numbers of a math object, read through its raw view; set(v, i, x) writes one.
// UNIT: the probes of the unit tetrahedron; corners(t): a cell's probe indices.
constexpr const char *GI_HELPERS =
    "function view(v) { return Array.from(new Float32Array(v.underlyingData())).join(','); }"
    "function set(v, i, x) { new Float32Array(v.underlyingData())[i] = x; }"
    "var UNIT_POINTS = [{x: 0, y: 0, z: 0}, {x: 1, y: 0, z: 0}, {x: 0, y: 1, z: 0}, {x: 0, y: 0, z: 1}];"
    "var UNIT = UNIT_POINTS.map(p => ({position: p}));"
    "function corners(t) { return [t.vertex0, t.vertex1, t.vertex2, t.vertex3].join(' '); }"
    // Unit-tetrahedron data whose probe i has the nine coefficients (i, k, 1), k = 0..8.
    "function bakedData() {"
    "  const d = new jsb.LightProbesData(); d.updateProbes(UNIT_POINTS); d.updateTetrahedrons();"
    "  const probes = d.probes;"
    "  probes.forEach((p, i) => { p.coefficients = Array.from({length: 9}, (_, k) => ({x: i, y: k, z: 1})); });"
    "  d.probes = probes; return d; }";

class GiModule : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        eval(GI_HELPERS);
    }
};

TEST_F(GiModule, RecordsConstructAndReadTheirFields) {
    expectAll({
        {"['Vertex', 'CircumSphere', 'Tetrahedron', 'Delaunay', 'LightProbesData', 'LightProbes', 'LightProbeInfo']"
         ".map(n => jsb[n].__isJSB).join()",
         "true,true,true,true,true,true,true"},
        {"var v = new jsb.Vertex(); [v.coefficients.length, view(v.position), view(v.normal)].join('|')", "0|0,0,0|0,0,0"},
        {"view(new jsb.Vertex(new jsb.Vec3(1, 2, 3)).position)", "1,2,3"},
        {"var v = new jsb.Vertex({x: 4, y: 5, z: 6}); view(v.position) + '|' + view(v.normal)", "4,5,6|0,0,0"},
        {"var c = new jsb.CircumSphere(1, 2); c.radiusSquared + '|' + view(c.center)", "0|0,0,0"},
        {"c.init({x: 1, y: 0, z: 0}, {x: -1, y: 0, z: 0}, {x: 0, y: 1, z: 0}, {x: 0, y: 0, z: 1});"
         "c.radiusSquared + '|' + view(c.center)",
         "1|0,0,0"},
        {"var t = new jsb.Tetrahedron(); [t.invalid, corners(t), t.neighbours.join(), view(t.matrix), view(t.offset),"
         " t.sphere.radiusSquared, t.contain(-1), t.contain(0), t.isOuterCell(), t.isInnerTetrahedron()].join('|')",
         "false|-1 -1 -1 -1|-1,-1,-1,-1|1,0,0,0,1,0,0,0,1|0,0,0|0|true|false|true|false"},
        {"t.vertex3 = 2.7; t.invalid = 1; [t.vertex3, t.invalid, t.isInnerTetrahedron(), t.contain(2)].join()",
         "2,true,true,true"},
        // Missing elements of the neighbour array read as undefined, that is 0.
        {"t.neighbours = [7]; t.neighbours.join()", "7,0,0,0"},
        // A zero sphere holds no point, not even its centre.
        {"new jsb.Tetrahedron().isInCircumSphere({x: 0, y: 0, z: 0})", "false"},
    });
}

TEST_F(GiModule, RecordFieldsAreViewsAndListsAreCopies) {
    expectAll({
        {"var v = new jsb.Vertex(); var p = v.position; set(p, 0, 5); [p === v.position, view(v.position)].join('|')",
         "true|5,0,0"},
        {"v.coefficients = [{x: 1, y: 2, z: 3}, new jsb.Vec3(4, 5, 6)]; set(v.coefficients[0], 0, 9);"
         "[v.coefficients.length, view(v.coefficients[0]), view(v.coefficients[1]), v.coefficients[0] instanceof jsb.Vec3]"
         ".join('|')",
         "2|1,2,3|4,5,6|true"},
        {"var t = new jsb.Tetrahedron(); var s = t.sphere; s.radiusSquared = 4;"
         "[s === t.sphere, s instanceof jsb.CircumSphere, t.sphere.radiusSquared, t.isInCircumSphere({x: 1, y: 0, z: 0})]"
         ".join()",
         "true,true,4,true"},
        {"set(t.matrix, 4, 3); set(t.offset, 2, -1); view(t.matrix) + '|' + view(t.offset)", "1,0,0,0,3,0,0,0,1|0,0,-1"},
        // Object literals and bound records fill a record field; another class is refused.
        {"t.sphere = {radiusSquared: 2, center: {x: 1, y: 2, z: 3}}; t.sphere.radiusSquared + '|' + view(t.sphere.center)",
         "2|1,2,3"},
        {"var other = new jsb.CircumSphere(); other.radiusSquared = 8; t.sphere = other; t.sphere.radiusSquared", "8"},
        {"t.sphere = new jsb.Vec3(1, 1, 1); t.sphere.radiusSquared", "8"},
        {"var n = t.neighbours; n[0] = 42; t.neighbours[0]", "-1"},
    });
    // A view keeps its record alive after the record's own object is collected.
    eval("var kept = new jsb.Tetrahedron().sphere;");
    engine->garbageCollect();
    EXPECT_EQ(text("kept.radiusSquared = 3; kept.radiusSquared"), "3");
}

TEST_F(GiModule, ConstructorsRefuseWhatDoesNotConvert) {
    const std::string vertex = logOf("var bad = new jsb.Vertex(5); typeof bad.position");
    EXPECT_THAT(vertex, HasSubstr("js_new_ox_gi_Vertex__SWIG_1"));
    EXPECT_THAT(vertex, HasSubstr("Illegal arguments for construction of Vertex"));
    EXPECT_EQ(text("typeof bad.position"), "undefined");
    const std::string twoArgs = logOf("new jsb.Vertex({x: 1}, {x: 2})");
    EXPECT_THAT(twoArgs, HasSubstr("Illegal arguments for construction of Vertex"));
    EXPECT_THAT(twoArgs, Not(HasSubstr("Error processing arguments")));

    EXPECT_THAT(logOf("new jsb.Tetrahedron(1, 2)"), HasSubstr("Illegal arguments for construction of Tetrahedron"));
    // A first argument of another class is no Delaunay.
    const std::string foreign = logOf("new jsb.Tetrahedron(new jsb.Vec3(), 0, 1, 2)");
    EXPECT_THAT(foreign, HasSubstr("js_new_ox_gi_Tetrahedron__SWIG_1"));
    EXPECT_THAT(foreign, HasSubstr("Illegal arguments for construction of Tetrahedron"));

    const std::string delaunay = logOf("var nd = new jsb.Delaunay({length: 3});");
    EXPECT_THAT(delaunay, HasSubstr("[warn] failed to convert to oxstd::vector"));
    EXPECT_THAT(delaunay, HasSubstr("js_new_ox_gi_Delaunay"));
    EXPECT_EQ(text("typeof nd.build()"), "undefined");
    EXPECT_THAT(logOf("new jsb.Delaunay()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    // A sparse array of four billion elements is refused before anything is allocated.
    EXPECT_THAT(logOf("var huge = []; huge.length = 4e9; new jsb.Delaunay(huge)"),
                HasSubstr("[warn] failed to convert to oxstd::vector"));
}

TEST_F(GiModule, DelaunayBuildsCellsAndRefusesDegenerateSets) {
    expectAll({
        {"var d = new jsb.Delaunay(UNIT); var a = d.build(), b = d.build();"
         "[a.length, a !== b, a.map(corners).join('|') === b.map(corners).join('|'),"
         " a.filter(t => t.isInnerTetrahedron()).length, a[0] instanceof jsb.Tetrahedron].join()",
         "5,true,true,1,true"},
        {"var inner = a.find(t => t.isInnerTetrahedron()); [inner.vertex0, inner.vertex1, inner.vertex2, inner.vertex3]"
         ".sort().join() + '|' + inner.neighbours.filter(n => n >= 0).length",
         "0,1,2,3|4"},
        {"var t3 = new jsb.Tetrahedron(d, 0, 1, 2); corners(t3) + '|' + t3.sphere.radiusSquared", "0 1 2 -1|0"},
        {"var t4 = new jsb.Tetrahedron(d, 0, 1, 2, 3); t4.sphere.radiusSquared.toFixed(4) + '|' + view(t4.sphere.center)",
         "0.7500|0.5,0.5,0.5"},
        {"new jsb.Delaunay(null).build().length", "0"},
    });
    // Indices past the probe list, and no Delaunay at all, give a cell without a sphere.
    expectAll({
        {"new jsb.Tetrahedron(d, 0, 1, 2, 99).sphere.radiusSquared", "0"},
        {"new jsb.Tetrahedron(d, -5, 1, 2, 3).sphere.radiusSquared", "0"},
        {"new jsb.Tetrahedron(null, 0, 1, 2, 3).sphere.radiusSquared", "0"},
    });
    // Sets TetGen cannot take give no cells; the process lives on.
    const char *degenerate =
        "var p = (x, y, z) => ({position: {x, y, z}});"
        "[[], [p(0,0,0), p(1,0,0), p(0,1,0)],"
        " [p(0,0,0), p(1,0,0), p(0,1,0), p(1,1,0)],"
        " [p(0,0,0), p(1,0,1), p(0,1,1), p(1,1,2), p(2,3,5)],"
        " [p(0,0,0), p(1,1,1), p(2,2,2), p(3,3,3), p(4,4,4)],"
        " [p(0,0,0), p(1,0,0), p(0,1,0), p(0,0,NaN)],"
        " [p(0,0,0), p(1,0,0), p(0,1,0), p(0,0,Infinity)],"
        " [p(1,1,1), p(1,1,1), p(1,1,1), p(1,1,1)]]"
        ".map(set => new jsb.Delaunay(set).build().length).join()";
    EXPECT_EQ(text(degenerate), "0,0,0,0,0,0,0,0");
    EXPECT_EQ(text("new jsb.Delaunay(UNIT.concat(UNIT)).build().filter(t => t.isInnerTetrahedron()).length"), "1");
}

TEST_F(GiModule, ProbeListsConvertElementByElement) {
    eval("var d = new jsb.LightProbesData();");
    const std::string partial = logOf("d.probes = [{position: {x: 1, y: 0, z: 0}}, {}, {position: 5}, null];");
    EXPECT_THAT(partial, HasSubstr("convert error at 2"));
    EXPECT_EQ(text("d.probes.length + '|' + view(d.probes[0].position) + '|' + view(d.probes[2].position)"),
              "4|1,0,0|0,0,0");
    // Not an array, or an array too long to be real: the list stays as it was.
    EXPECT_THAT(logOf("d.probes = {length: 2};"), HasSubstr("[warn] failed to convert to oxstd::vector"));
    EXPECT_THAT(logOf("var huge = []; huge.length = 4e9; d._probes = huge;"),
                HasSubstr("[warn] failed to convert to oxstd::vector"));
    expectAll({
        {"d.probes.length", "4"},
        {"d._probes = new Proxy([{position: {x: 0, y: 2, z: 0}}, {}], {}); d.probes.length + '|' + view(d.probes[0].position)",
         "2|0,2,0"},
        // `_probes` converts in place (a partial element keeps what it had); `probes` starts fresh.
        {"d._probes = [{normal: {x: 0, y: 0, z: 1}}]; view(d.probes[0].position) + '|' + view(d.probes[0].normal)",
         "0,2,0|0,0,1"},
        {"d.probes = [{normal: {x: 1, y: 0, z: 0}}]; view(d.probes[0].position)", "0,0,0"},
        {"d.tetrahedrons = [{vertex0: 1, neighbours: [3, 4]}, new jsb.Tetrahedron()];"
         "d.tetrahedrons.map(t => corners(t) + ':' + t.neighbours.join()).join('|')",
         "1 -1 -1 -1:3,4,0,0|-1 -1 -1 -1:-1,-1,-1,-1"},
    });
    // A record of another class is no probe: it is logged and the element keeps its default.
    EXPECT_THAT(logOf("d.probes = [new jsb.Tetrahedron()];"), HasSubstr("convert error at 0"));
    EXPECT_THAT(logOf("d.updateProbes(huge)"), HasSubstr("does not hold all its elements"));
}

TEST_F(GiModule, ProbeDataStateAndInterpolation) {
    expectAll({
        {"var d = new jsb.LightProbesData(); [d.empty(), d.hasCoefficients()].join()", "true,false"},
        {"d.updateProbes(UNIT_POINTS); [d.empty(), d.probes.length, d.tetrahedrons.length].join()", "true,4,0"},
        {"d.updateTetrahedrons(); [d.empty(), d.tetrahedrons.length, d.hasCoefficients()].join()", "false,5,false"},
        {"var w = new jsb.Vec4(1, 2, 3, 4); var out = [1, 2]; d.getInterpolationSHCoefficients(0, w, out) + '|' + out",
         "false|1,2"},
        {"d.reset(); [d.empty(), d.probes.length, d.tetrahedrons.length].join()", "true,0,0"},
    });
    // The walk's cell and whether coefficients were made come back as results; the weights, the
    // coefficients and the objects script passed for them stay as they were.
    eval("var baked = bakedData(); var inner = baked.tetrahedrons.findIndex(t => t.isInnerTetrahedron());"
         "var w = new jsb.Vec4(1, 2, 3, 4); var cell = baked.getInterpolationWeights({x: 0.1, y: 0.2, z: 0.3}, 0, w);");
    expectAll({
        {"[cell === inner, view(w)].join('|')", "true|1,2,3,4"},
        {"var pw = {x: 7}; [baked.getInterpolationWeights({x: 0.1, y: 0.1, z: 0.1}, inner, pw) === inner,"
         " JSON.stringify(pw)].join('|')",
         "true|{\"x\":7}"},
        {"var v0 = new jsb.Vec3(); var out = [v0, 5]; var ok = baked.getInterpolationSHCoefficients(cell, w, out);"
         "[ok, out.length, out[0] === v0, view(v0), out[1]].join('|')",
         "true|2|true|0,0,0|5"},
        {"var plain = [{}]; baked.getInterpolationSHCoefficients(cell, w, plain); [plain.length, JSON.stringify(plain[0])].join()",
         "1,{}"},
    });
}

TEST_F(GiModule, HostileIndicesAndCoordinatesStayInsideTheLists) {
    eval("var baked = bakedData(); var inner = baked.tetrahedrons.findIndex(t => t.isInnerTetrahedron());"
         "var w = new jsb.Vec4(); var at = {x: 0.1, y: 0.2, z: 0.3};");
    expectAll({
        // A start cell outside the list starts from cell 0.
        {"[1e10, -5, 2147483647, NaN].map(i => baked.getInterpolationWeights(at, i, w) === inner).join()",
         "true,true,true,true"},
        {"var r = baked.getInterpolationWeights({x: NaN, y: 0, z: Infinity}, 0, w); r >= 0 && r < 5", "true"},
        {"[99, -1, 5].map(i => baked.getInterpolationSHCoefficients(i, w, [])).join()", "false,false,false"},
        // Cells set by script may name probes and neighbours that do not exist.
        {"baked.tetrahedrons = [{vertex0: 0, vertex1: 1, vertex2: 2, vertex3: 1000, neighbours: [5000, -7, 2e9, 3]},"
         " {vertex0: -3, vertex1: 1, vertex2: 2, vertex3: -1, neighbours: [0, 0, 0, 0]}];"
         "[baked.getInterpolationWeights(at, 0, w) < 2, baked.getInterpolationWeights(at, 1, w) < 2,"
         " baked.getInterpolationSHCoefficients(0, w, []), baked.getInterpolationSHCoefficients(1, w, [])].join()",
         "true,true,false,false"},
    });
    EXPECT_THAT(logOf("baked.getInterpolationWeights(5, 0, w)"), HasSubstr("js_ox_gi_LightProbesData_getInterpolationWeights"));
    EXPECT_THAT(logOf("baked.getInterpolationSHCoefficients(0, w, {})"), HasSubstr("Error processing arguments"));
}

TEST_F(GiModule, SettingsDefaultsAndDataFields) {
    const char *defaults = "[o.giScale, o.lightProbeSphereVolume, o.giSamples, o.bounces, o.reduceRinging, "
                           "o.showProbe, o.showWireframe, o.showConvex, o.data, o._giScale, o._data].join('|')";
    for (const char *make : {"var o = new jsb.LightProbes(1, 2);", "var o = new jsb.LightProbeInfo();"}) {
        EXPECT_EQ(text(std::string(make) + defaults), "1|1|1024|2|0|true|true|false||1|") << make;
        expectAll({
            {"o.giSamples = -1; o._bounces = 3.9; o.showProbe = 0; o._reduceRinging = 0.5;"
             "[o._giSamples, o.bounces, o._showProbe, o.reduceRinging].join()",
             "4294967295,3,false,0.5"},
            {"var d = new jsb.LightProbesData(); o.data = d; [o.data === d, o._data === d].join()", "true,true"},
            {"o._data = null; o.data === d", "true"},
            {"o.data = null; String(o.data)", "null"},
            {"o._data = d; o._data === d", "true"},
            {"o._data = new jsb.LightProbes(); o._data === d", "true"},
        });
    }
    expectAll({
        {"var lp = new jsb.LightProbes(); lp.empty()", "true"},
        {"var pd = new jsb.LightProbesData(); pd.updateProbes(UNIT_POINTS); lp.data = pd; lp.empty()", "true"},
        {"pd.updateTetrahedrons(); lp.empty()", "false"},
    });
}

// Data made natively reaches script through `data` with the class's script "_ctor" run, through
// `_data` without it.
TEST_F(GiModule, OnlyTheDataAccessorRunsTheScriptCtor) {
    eval("jsb.LightProbesData.prototype._ctor = function () { this.tagged = true; };");
    expectAll({
        {"var i1 = new jsb.LightProbeInfo(); i1.update(); String(i1._data.tagged)", "undefined"},
        {"var i2 = new jsb.LightProbeInfo(); i2.update(); String(i2.data.tagged)", "true"},
        {"i2._data === i2.data", "true"},
    });
}

TEST_F(GiModule, ActivatedSettingsForwardChangedValues) {
    eval("var info = new jsb.LightProbeInfo(); var res = new jsb.LightProbes(); info._bounces = 7;"
         "info.activate(null, res);");
    expectAll({
        {"res.bounces", "7"},
        {"info.giScale = 2; var a = res.giScale; info._giScale = 3; var b = res.giScale; info.giScale = 3;"
         "[a, b, res.giScale].join()",
         "2,2,2"},
        {"res.showConvex = true; info.showConvex = false; res.showConvex", "true"},
        {"info.giScale = NaN; isNaN(res.giScale)", "true"},
        {"var d = new jsb.LightProbesData(); info.data = d; res.data === d", "true"},
        {"info.data = null; String(res.data)", "null"},
        {"info._data = d; String(res.data)", "null"},
        {"var copy = new jsb.LightProbes(); copy.initialize(info); [copy.bounces, copy.data === d].join()", "7,true"},
    });
    EXPECT_THAT(logOf("copy.initialize(null)"), HasSubstr("no settings to copy"));
    EXPECT_EQ(text("copy.bounces"), "7");
}

// Script may drop the scene and the resource it activated with; the settings keep them alive
// while they are bound, so a later setter never writes into a freed resource.
TEST_F(GiModule, ActivationKeepsTheSceneAndResourceAlive) {
    auto *scene = static_cast<Scene *>(eval("globalThis.sc = new jsb.Scene(); sc").toObject()->getPrivateData());
    ASSERT_NE(scene, nullptr);
    IntrusivePtr<Scene> watch(scene);
    se::Value res = eval("globalThis.res = new jsb.LightProbes(); res");
    auto *holder = static_cast<se::SharedPtrPrivateObject<gi::LightProbes> *>(res.toObject()->getPrivateObject());
    std::weak_ptr<gi::LightProbes> resource = holder->getSharedPtr();
    res.setUndefined();
    eval("globalThis.info = new jsb.LightProbeInfo(); info.activate(sc, res); sc = null; res = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_FALSE(resource.expired());
    EXPECT_EQ(scene->getRefCount(), 2U);
    eval("info.giScale = 5; info.onProbeBakeFinished();");
    EXPECT_EQ(resource.lock()->giScale, 5.0F);

    // Another activation lets them go.
    eval("info.activate(null, null);");
    engine->garbageCollect();
    EXPECT_TRUE(resource.expired());
    EXPECT_EQ(scene->getRefCount(), 1U);
    // Only a LightProbes made by script is a resource.
    EXPECT_THAT(logOf("info.activate(null, new jsb.LightProbeInfo())"), HasSubstr("js_ox_gi_LightProbeInfo_activate"));
}

TEST_F(GiModule, NodesContributeProbes) {
    eval("var info = new jsb.LightProbeInfo(); var n1 = new jsb.Node(), n2 = new jsb.Node();");
    expectAll({
        {"info.isUniqueNode()", "false"},
        {"[info.addNode(n1), info.addNode(n1), info.isUniqueNode()].join()", "true,false,true"},
        {"[info.addNode(n2), info.isUniqueNode()].join()", "true,false"},
        {"[info.removeNode(n2), info.removeNode(n2), info.addNode(null), info.removeNode(null)].join()",
         "true,false,false,false"},
        {"info.syncData(n1, UNIT_POINTS); info.update(); [info.data.probes.length, info.data.tetrahedrons.length].join()",
         "4,5"},
        {"info.update(false); info.update(true); info.data.tetrahedrons.length", "5"},
        {"info.syncData(n1, UNIT_POINTS.slice(1)); info.update(); [info.data.probes.length, info.data.empty()].join()",
         "0,true"},
    });
    EXPECT_THAT(logOf("info.update(true, 2)"), HasSubstr("wrong number of arguments: 2"));
    EXPECT_THAT(logOf("info.update(true, 2)"), Not(HasSubstr("was expecting")));
    EXPECT_THAT(logOf("info.syncData(n1, {})"), HasSubstr("Error processing arguments"));
    EXPECT_THAT(logOf("info.addNode(new jsb.Vec3())"), HasSubstr("js_ox_gi_LightProbeInfo_addNode"));
}

TEST_F(GiModule, ReceiversOfAnotherClassAreIgnored) {
    expectAll({
        {"typeof jsb.LightProbeInfo.prototype.isUniqueNode.call(new jsb.Vec3())", "undefined"},
        {"typeof Object.getOwnPropertyDescriptor(jsb.Vertex.prototype, 'position').get.call(new jsb.Tetrahedron())",
         "undefined"},
        {"typeof jsb.LightProbesData.prototype.getInterpolationWeights.call(new jsb.LightProbes(), {x: 0, y: 0, z: 0},"
         " 0, new jsb.Vec4())",
         "undefined"},
        {"typeof jsb.Delaunay.prototype.build.call(new jsb.LightProbesData())", "undefined"},
        {"var t = new jsb.Tetrahedron(); Object.getOwnPropertyDescriptor(jsb.CircumSphere.prototype, 'radiusSquared')"
         ".set.call(t, 9); t.sphere.radiusSquared",
         "0"},
        {"typeof jsb.Tetrahedron.prototype.contain.call({}, -1)", "undefined"},
    });
}

} // namespace
} // namespace ox::test
