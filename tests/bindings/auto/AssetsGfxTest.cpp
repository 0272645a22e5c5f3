// The assets binding module over a graphics device: meshes built and read from script, views
// that end with the storage they view, and a 2D texture uploaded from script and read back.
#include <gmock/gmock.h>

#include <algorithm>

#include "bindings/auto/GfxScriptTest.h"
#include "layers/metal/LayerValidation.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// TRIANGLE: a skinned triangle: joint 0 moves vertices 0 and 1, joint 1 vertex 2.
constexpr const char *TRIANGLE = R"(
    var geometry = () => ({positions: [0, 0, 0, 1, 0, 0, 0, 1, 0], indices: [0, 1, 2],
        minPos: {x: 0, y: 0, z: 0}, maxPos: {x: 1, y: 1, z: 0},
        customAttributes: [
            {attr: {name: 'a_joints', format: 44}, values: [0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0]},
            {attr: {name: 'a_weights', format: 44}, values: [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]}]});
    var list = a => Array.from(a).join();
)";

using AssetsGfx = GfxScriptTest;

TEST_F(AssetsGfx, MeshesFromGeometryReadTheirAttributesAndIndices) {
    eval(TRIANGLE);
    expectAll({
        {"var mesh = jsb.MeshUtils.createMesh(geometry()); mesh instanceof jsb.Mesh", "true"},
        {"list(mesh.readAttribute(0, 'a_position'))", "0,0,0,1,0,0,0,1,0"},
        {"list(mesh.readIndices(0))", "0,1,2"},
        {"const out = new Uint16Array(3); [mesh.copyIndices(0, out), list(out)].join('|')", "true|0,1,2"},
        {"[mesh.readIndices(7), mesh.readAttribute(0, 'a_none')].join('|')", "|"},
        // A format reads as a gfx record of its own: writing it leaves the format table alone.
        {"const fmt = mesh.readAttributeFormat(0, 'a_position'); fmt.size = 99;"
         "const again = mesh.readAttributeFormat(0, 'a_position');"
         "[fmt instanceof gfx.FormatInfo, again.name, again.size, String(mesh.readAttributeFormat(0, 'a_none'))].join()",
         "true,RGB32F,12,null"},
        // An index list takes a typed array's elements.
        {"list(jsb.MeshUtils.createMesh({positions: [0, 0, 0, 1, 0, 0, 0, 1, 0],"
         " indices: new Uint32Array([2, 1, 0])}).readIndices(0))",
         "2,1,0"},
        {"jsb.MeshUtils.createMesh(geometry(), mesh) === mesh", "true"},
        {"const rs = mesh.renderingSubMeshes; [rs.length, rs[0] === mesh.renderingSubMeshes[0]].join()", "1,true"},
        // Bone-space bounds: each joint's box holds the vertices it moves, in its bind space.
        {"const sk = new jsb.Skeleton(); sk.joints = ['a', 'b'];"
         "sk._setBindposes([new jsb.Mat4(), new jsb.Mat4(1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1)]);"
         "mesh.getBoneSpaceBounds(sk).map(b => b instanceof ns.AABB).join()",
         "true,true"},
    });
    // The dynamic layout's boxes have no script form: each reads as undefined with one line.
    eval("var ds = new jsb.Mesh.IDynamicStruct(); ds.bounds = [{center: {x: 1, y: 2, z: 3}}, null];");
    std::string boxes;
    const auto dropped = logLines([&] { boxes = text("ds.bounds.map(b => b === undefined).join()"); });
    EXPECT_EQ(boxes, "true,true");
    EXPECT_EQ(std::count_if(dropped.begin(), dropped.end(),
                            [](const std::string &l) { return l.find("E/ should not convert oxstd::any") != std::string::npos; }),
              2)
        << joined(dropped);
    EXPECT_EQ(logOf("new jsb.Mesh.IDynamicStruct().bounds.length"), "");
    EXPECT_THAT(logOf("jsb.MeshUtils.createMesh(geometry(), 1, 2, 3)"), HasSubstr("wrong number of arguments: 4"));
    EXPECT_THAT(logOf("jsb.MeshUtils.createMesh(geometry(), new jsb.Material())"),
                HasSubstr("js_ox_MeshUtils_createMesh_static__SWIG_1"));
    // A plain array longer than any list script may hand over: the message names the argument,
    // its field and the limit instead of leaving only the count message.
    const std::string tooLong = logOf("jsb.MeshUtils.createMesh({positions: new Array(1048577).fill(0)})");
    EXPECT_THAT(tooLong, HasSubstr("js_ox_MeshUtils_createMesh_static__SWIG_2: argument 1 (field positions) is a list of "
                                   "1048577 elements, more than the 1048576 a list may have"));
    EXPECT_THAT(tooLong, HasSubstr("wrong number of arguments: 1"));
}

TEST_F(AssetsGfx, ViewsEndWhenTheirStorageIsClearedOrReplaced) {
    eval(TRIANGLE);
    expectAll({
        // The geometric info is rebuilt on request: a view of the old one reads nothing.
        {"var mesh = jsb.MeshUtils.createMesh(geometry()); var sub = mesh.renderingSubMeshes[0];"
         "var info = sub.getGeometricInfo(); var box = info.boundingBox;"
         "[info === sub.getGeometricInfo(), info.positions.length].join()",
         "true,9"},
        {"sub.invalidateGeometricInfo(); [info.positions, box.min, typeof info.doubleSided].join('|')", "||undefined"},
        {"sub.getGeometricInfo().positions.length", "9"},
        // A struct view and the views reached through it end when the struct is replaced.
        {"var st = mesh.getStruct(); var bundle = st.vertexBundles; var minView = st.minPosition;"
         "[st.primitives.length, typeof minView.underlyingData()].join()",
         "1,object"},
        {"mesh.setStruct({primitives: []}); [st.primitives, typeof minView.underlyingData()].join('|')", "|undefined"},
        {"mesh.getStruct().primitives.length", "0"},
        // Unsetting an optional ends the views of what it held.
        {"const sm = new jsb.Mesh.ISubMesh(); sm.indexView = {count: 3}; const iv = sm.indexView;"
         "sm.indexView = null; [iv.count, sm.indexView].join('|')",
         "|"},
        {"const mo = new jsb.Morph(); mo.subMeshMorphs = [{attributes: ['a']}, null]; const smm = mo.subMeshMorphs;"
         "const before = [smm.length, smm[0].attributes.join(), smm[1], smm[0] === mo.subMeshMorphs[0]].join('|');"
         "mo.subMeshMorphs = []; before + '/' + typeof smm[0].attributes",
         "2|a||true/undefined"},
    });
}

TEST_F(AssetsGfx, FlatBuffersAreWrittenAsTheyAreRead) {
    eval(TRIANGLE);
    expectAll({
        {"var sub = jsb.MeshUtils.createMesh(geometry()).renderingSubMeshes[0]; sub.genFlatBuffers();"
         "var fb = sub.flatBuffers; [fb.length > 0, fb[0].count, fb[0].buffer.length === fb[0].stride * 3].join()",
         "true,3,true"},
        // Each read is new objects; the bytes stay the ones script shares with the sub-mesh.
        {"[fb[0] !== sub.flatBuffers[0], fb[0].buffer === sub.flatBuffers[0].buffer].join()", "true,true"},
        {"var bytes = new Uint8Array(8); sub.flatBuffers = [{stride: 4, count: 2, buffer: bytes}, fb[0]];"
         "var back = sub._flatBuffers; [back.length, back[0].stride, back[0].count, back[0].buffer === bytes,"
         " back[1].buffer === fb[0].buffer, back[1].stride === fb[0].stride].join()",
         "2,4,2,true,true,true"},
        {"sub._flatBuffers = null; sub.flatBuffers.length", "0"},
    });
    // Not a list: refused, and the buffers stay. A number for bytes: the entry has none.
    EXPECT_THAT(logOf("sub.flatBuffers = [{count: 1, buffer: new Uint8Array(4)}]; sub.flatBuffers = 5"),
                HasSubstr("js_ox_RenderingSubMesh_flatBuffers_set"));
    EXPECT_EQ(text("sub.flatBuffers.length"), "1");
    EXPECT_THAT(logOf("sub.flatBuffers = [{count: 2, buffer: [1, 2]}, new jsb.Material()]"), HasSubstr("convert error at 1"));
    EXPECT_EQ(text("sub.flatBuffers.map(f => [f.count, f.buffer].join('/')).join()"), "2/,0/");
}

TEST_F(AssetsGfx, MorphInstancesNameThePatchesTheirShadersNeed) {
    // A triangle with one target moving every vertex along z.
    eval("var floats = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1]);"
         "var morphed = new jsb.Mesh(); morphed.reset({struct: {"
         "  vertexBundles: [{view: {offset: 0, length: 36, count: 3, stride: 12}, attributes: [{name: 'a_position', format: 32}]}],"
         "  primitives: [{vertexBundelIndices: [0]}],"
         "  morph: {subMeshMorphs: [{attributes: ['a_position'],"
         "    targets: [{displacements: [{offset: 36, length: 36, count: 9, stride: 12}]}]}]}},"
         " data: new Uint8Array(floats.buffer)});"
         "morphed.initialize(); var inst = new jsb.StdMorphRendering(morphed, device).createInstance();");
    // The morph description reaches the mesh whole, its sub-mesh morphs included.
    EXPECT_EQ(text("morphed.getStruct().morph.subMeshMorphs.length"), "1");
    expectAll({
        {"var patches = inst.requiredPatches(0); patches.every(p => p instanceof jsb.IMacroPatch)", "true"},
        {"patches.slice(0, 3).map(p => p.name + '=' + p.value).join()",
         "OX_USE_MORPH=true,OX_MORPH_TARGET_COUNT=1,OX_MORPH_TARGET_HAS_POSITION=true"},
        // Copies: each call gives new objects, and changing one changes nothing else.
        {"patches[0].name = 'x'; [inst.requiredPatches(0)[0].name, inst.requiredPatches(0)[0] !== inst.requiredPatches(0)[0]].join()",
         "OX_USE_MORPH,true"},
        {"inst.requiredPatches(7).length", "0"},
        // Without a mesh or a device a rendering morphs nothing: its instances need no patches.
        {"var bare = [new jsb.StdMorphRendering(null, null), new jsb.StdMorphRendering(morphed, null),"
         " new jsb.StdMorphRendering(null, device)];"
         "bare.map(r => { const i = r.createInstance(); i.setWeights(0, [1]); return i.requiredPatches(0).length; }).join()",
         "0,0,0"},
    });
    // Weights come as a list of numbers or a typed array.
    EXPECT_THAT(logOf("inst.setWeights(0, new Float32Array([0.5])); inst.setWeights(0, [1])"), Not(HasSubstr("setWeights")));
    EXPECT_THAT(logOf("inst.requiredPatches()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
}

TEST_F(AssetsGfx, SubMeshKeepsTheMeshScriptGaveIt) {
    eval(TRIANGLE);
    eval("var sub = new jsb.RenderingSubMesh([], [], 0); (function () { sub.mesh = jsb.MeshUtils.createMesh(geometry()); })();");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("list(sub.mesh.readIndices(0))"), "0,1,2");
    EXPECT_THAT(logOf("sub.mesh = new jsb.Texture2D()"), HasSubstr("js_ox_RenderingSubMesh_mesh_set"));
    EXPECT_EQ(text("sub.mesh = null; sub.mesh"), "null");
}

TEST_F(AssetsGfx, DynamicGeometryKeepsItsArraysAndRereadsThem) {
    expectAll({
        {"var pos = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]); var dg = new jsb.IDynamicGeometry();"
         "dg.positions = pos; [dg.positions === pos, dg.normals].join('|')",
         "true|"},
        {"dg.positions = null; dg.positions", "null"},
        {"var mesh = jsb.MeshUtils.createDynamicMesh(0, {positions: pos, indices16: new Uint16Array([0, 1, 2])},"
         " null, {maxSubMeshes: 1, maxSubMeshVertices: 8, maxSubMeshIndices: 8}); mesh instanceof jsb.Mesh",
         "true"},
    });
    EXPECT_THAT(logOf("jsb.MeshUtils.createDynamicMesh(0, {minPos: 5}, null)"),
                HasSubstr("js_ox_MeshUtils_createDynamicMesh_static__SWIG_1"));
    // Positions whose buffer script took away read as empty: the update reads no freed bytes.
    se::Value buffer = eval("var moving = new Float32Array(9); var idx = new Uint16Array([0, 1, 2]);"
                            "var geo = {positions: moving, indices16: idx}; moving.buffer");
    ASSERT_TRUE(buffer.isObject());
    eval("var held = new jsb.IDynamicGeometry(); held.positions = moving; held.indices16 = idx;");
    ASSERT_TRUE(buffer.toObject()->detachArrayBuffer());
    engine->garbageCollect();
    eval("mesh.updateSubMesh(0, held); mesh.updateSubMesh(0, geo);");
    EXPECT_EQ(text("moving.length"), "0");
}

TEST_F(AssetsGfx, UploadsRefuseShortSources) {
    expectAll({
        {"var tex = new jsb.Texture2D(); tex.create(4, 4); tex.getGFXTexture() !== null", "true"},
        {"var info = tex.getGfxTextureCreateInfo(0x10 | 0x1, 35, 1, 0); [info.width, info.height].join()", "4,4"},
    });
    // The source's own length goes with it: 3 bytes never stand for the 64 of level 0.
    EXPECT_THAT(logOf("tex.uploadData(new Uint8Array(3))"), HasSubstr("needs 64 bytes, got 3"));
    EXPECT_THAT(logOf("tex.uploadData(new Uint8Array(new ArrayBuffer(80), 20))"), HasSubstr("needs 64 bytes, got 60"));
    // A gfx buffer is no image and no texture.
    eval("var gbuf = device.createBuffer({usage: 0x8, memUsage: 0x1, size: 16, stride: 16}, false);");
    EXPECT_THAT(logOf("tex.assignImage(gbuf, 0)"), HasSubstr("js_ox_SimpleTexture_assignImage"));
    EXPECT_THAT(logOf("new jsb.Material().setPropertyTextureBase('t', gbuf)"),
                HasSubstr("js_ox_Material_setPropertyTextureBase"));
    // Texture lists take empty entries (the material binds none there); other values stay refused.
    eval("var gtex = device.createTexture({usage: 0x4, format: 35, width: 2, height: 2}, false);");
    // A material without passes has no property t, nor a pass 0 to look it up in.
    const struct {
        const char *call, *line;
    } lists[] = {
        {"new jsb.Material().setPropertyTextureBaseArray('t', [tex, null, undefined])", "illegal property name: t."},
        {"new jsb.Material().setPropertyGFXTextureArray('t', [gtex, null, undefined])", "illegal property name: t."},
        {"new jsb.Material().setPropertyGFXTextureArray('t', [undefined], 0)", "illegal pass index: 0."},
    };
    for (const auto &c : lists) {
        const auto log = logOf(c.call);
        EXPECT_THAT(log, HasSubstr(c.line)) << c.call;
        EXPECT_THAT(log, Not(HasSubstr("convert error"))) << c.call;
    }
    EXPECT_THAT(logOf("new jsb.Material().setPropertyGFXTextureArray('t', [gtex, 5])"), HasSubstr("convert error at 1"));
    EXPECT_THAT(logOf("new jsb.Material().setPropertyTextureBaseArray('t', [gbuf])"), HasSubstr("convert error at 0"));
}

TEST_F(AssetsGfx, RenderTexturesTakeTheirDescriptionAsALiteral) {
    expectAll({
        {"var rt = new jsb.RenderTexture(); [rt instanceof jsb.TextureBase, rt.window].join()", "true,"},
        {"var ri = new jsb.IRenderTextureCreateInfo(); [ri.name, ri.passInfo, ri.width].join('|')", "||0"},
        {"ri.passInfo = {colorAttachments: [{format: 35}]}; const pv = ri.passInfo;"
         "[pv === ri.passInfo, ri.passInfo.colorAttachments.length].join()",
         "true,1"},
        {"ri.name = 5; ri.externalFlag = 4294967295; [ri.name, ri.externalFlag].join()", "5,-1"},
        {"rt.readPixels(0, 0, 4, 4).length", "0"},
    });
    EXPECT_THAT(logOf("rt.initialize({width: 256, height: 256, name: true})"), HasSubstr("js_ox_RenderTexture_initialize"));
    EXPECT_THAT(logOf("rt.initialize(7)"), HasSubstr("js_ox_RenderTexture_initialize"));
    EXPECT_THAT(logOf("rt.initWindow(1, 2)"), HasSubstr("wrong number of arguments: 2"));
    // The form of no arguments is the first: the one taking a description is __SWIG_1.
    const std::string window = logOf("rt.initWindow(5)");
    EXPECT_THAT(window, HasSubstr("Function: js_ox_RenderTexture_initWindow__SWIG_1\n"));
    EXPECT_THAT(window, HasSubstr("wrong number of arguments: 1"));
}

TEST_F(AssetsGfx, MorphRenderingsComeFromTheirMeshAndDevice) {
    eval(TRIANGLE);
    expectAll({
        {"var mesh = jsb.MeshUtils.createMesh(geometry()); var smr = new jsb.StdMorphRendering(mesh, device);"
         "[smr instanceof jsb.MorphRendering, mesh.morphRendering].join()",
         "true,"},
        {"mesh.morphRendering = smr; mesh.morphRendering = null; mesh.morphRendering === smr", "true"},
        {"var inst = smr.createInstance(); inst.setWeights(0, [1, 0.5]); inst instanceof jsb.MorphRenderingInstance",
         "true"},
    });
    EXPECT_THAT(logOf("new jsb.StdMorphRendering(mesh)"), HasSubstr("was expecting 2"));
    EXPECT_THAT(logOf("new jsb.StdMorphRendering(mesh, new jsb.Material())"), HasSubstr("js_new_ox_StdMorphRendering"));
    EXPECT_THAT(logOf("inst.setWeights(0, {})"), HasSubstr("js_ox_MorphRenderingInstance_setWeights"));
    // An object holding no rendering stands for none, which changes nothing, as null does.
    EXPECT_THAT(logOf("mesh.morphRendering = {}; mesh.morphRendering = null"), Not(HasSubstr("js_ox_Mesh_morphRendering_set")));
    EXPECT_EQ(text("mesh.morphRendering === smr"), "true");
}

class AssetsMetal : public GfxScriptTest {
protected:
    void SetUp() override {
        // Also keeps the software driver loaded, so what it holds is not counted as leaked.
        startLayerValidation();
        if (HasFatalFailure()) return;
        useMetal = true;
        GfxScriptTest::SetUp();
    }
};

TEST_F(AssetsMetal, Texture2DUploadedFromScriptReadsBack) {
    expectAll({
        {"var tex = new jsb.Texture2D(); tex.create(4, 4);"
         "var src = new Uint8Array(64).map((_, i) => i * 3); tex.uploadData(src); tex.getGFXTexture() !== null",
         "true"},
        {"var back = new Uint8Array(64); device.copyTextureToBuffers(tex.getGFXTexture(), [back],"
         " [{texExtent: {width: 4, height: 4, depth: 1}, texSubres: {layerCount: 1}}]);"
         "Array.from(back).join() === Array.from(src).join()",
         "true"},
        // Level 1 is 2 x 2: a source of 16 bytes fills it.
        {"tex.create(4, 4, 35, 2); tex.uploadData(new Uint8Array(16).fill(7), 1); var level = new Uint8Array(16);"
         "device.copyTextureToBuffers(tex.getGFXTexture(), [level],"
         " [{texExtent: {width: 2, height: 2, depth: 1}, texSubres: {mipLevel: 1, layerCount: 1}}]);"
         "Array.from(level).every(v => v === 7)",
         "true"},
    });
}

// Pixels script hands an image with setData reach the device's texture byte for byte, from a
// view into the middle of a larger buffer too.
TEST_F(AssetsMetal, ImagePixelsSetFromScriptReadBackFromTheTexture) {
    expectAll({
        {"var img = new jsb.ImageAsset(); img.setWidth(4); img.setHeight(4); img.format = 35;"
         "var whole = new Uint8Array(96).map((_, i) => (i * 7 + 3) & 255); img.setData(new Uint8Array(whole.buffer, 32, 64));"
         "var tex = new jsb.Texture2D(); tex.create(4, 4); tex.assignImage(img, 0); img.getData().length",
         "64"},
        {"var back = new Uint8Array(64); device.copyTextureToBuffers(tex.getGFXTexture(), [back],"
         " [{texExtent: {width: 4, height: 4, depth: 1}, texSubres: {layerCount: 1}}]);"
         "Array.from(back).join() === Array.from(whole.subarray(32)).join()",
         "true"},
    });
}

} // namespace
} // namespace ox::test
