// The assets binding module from script through the real engine: registration, the record
// rules, textures, effects, materials and meshes.
#include <gmock/gmock.h>

#include "bindings/auto/ModuleScriptTest.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/ImageAsset.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using AssetsModule = ModuleScriptTest;

// view(v): a math object's numbers through its raw view.
// mat4(): a plain identity matrix that material values take.
constexpr const char *ASSETS_HELPERS = "function view(v) { return Array.from(new Float32Array(v.underlyingData())).join(','); }"
                             "function set(v, i, x) { new Float32Array(v.underlyingData())[i] = x; }"
                             "function mat4() { const o = {};"
                             "  for (let i = 0; i < 16; i++) o['m' + String(i).padStart(2, '0')] = i % 5 === 0 ? 1 : 0;"
                             "  return o; }";

TEST_F(AssetsModule, RegistersItsClassesInOrderWithTheirParents) {
    expectAll({
        // The module's own classes come after the core module's on the namespace.
        {"const own = Object.keys(jsb).filter(k => jsb[k] && jsb[k].__isJSB);"
         "['Error', 'BoundingBox', 'NativeDep', 'Asset', 'Texture2D', 'EffectAsset', 'Material', 'Mesh', 'MeshUtils']"
         ".map(n => own.indexOf(n) >= 0).join()",
         "true,true,true,true,true,true,true,true,true"},
        // The module's classes in the order they register, parents first (nested ones on Mesh).
        {"own.slice(own.indexOf('Error'), own.indexOf('MeshUtils') + 1).join()",
         "Error,BoundingBox,VertexIdChannel,NativeDep,IGeometryOptions,CustomAttribute,IGeometry,"
         "DynamicCustomAttribute,IDynamicGeometry,Asset,TextureBase,SimpleTexture,"
         "ITexture2DSerializeData,ITexture2DCreateInfo,Texture2D,ITextureCubeMipmap,"
         "ITextureCubeSerializeMipmapData,MipmapAtlasLayoutInfo,TextureCubeMipmapAtlasInfo,"
         "TextureCubeSerializeData,TextureCube,IRenderTextureCreateInfo,RenderTexture,BufferAsset,"
         "IPropertyInfo,RasterizerStateInfo,DepthStencilStateInfo,BlendTargetInfo,BlendStateInfo,"
         "IPassStates,IPassInfoFull,ITechniqueInfo,IBlockInfo,ISamplerTextureInfo,ITextureInfo,"
         "ISamplerInfo,IBufferInfo,IImageInfo,IInputAttachmentInfo,IAttributeInfo,IDefineInfo,"
         "IBuiltin,IBuiltinInfo,IBuiltins,IDescriptorInfo,IShaderSource,IShaderInfo,EffectAsset,"
         "IMemoryImageSource,ImageAsset,SceneAsset,TextAsset,IMaterialInfo,Material,IGeometricInfo,"
         "IFlatBuffer,RenderingSubMesh,BuiltinResMgr,IMeshBufferView,MorphTarget,SubMeshMorph,Morph,"
         "MorphRenderingInstance,MorphRendering,StdMorphRendering,Mesh,Skeleton,ICreateMeshOptions,"
         "ICreateDynamicMeshOptions,MeshUtils"},
        {"const t = new jsb.Texture2D(); [t instanceof jsb.SimpleTexture, t instanceof jsb.TextureBase,"
         " t instanceof jsb.Asset, t instanceof jsb.OXObject].join()",
         "true,true,true,true"},
        {"['IVertexBundle', 'IMeshCluster', 'ISubMesh', 'IDynamicInfo', 'IDynamicStruct', 'IStruct', 'ICreateInfo']"
         ".map(n => typeof jsb.Mesh[n] === 'function' && jsb.Mesh[n].__isJSB && !(n in jsb)).join()",
         "true,true,true,true,true,true,true"},
        {"new jsb.Material() instanceof jsb.Asset && new jsb.Skeleton() instanceof jsb.Asset", "true"},
    });
}

TEST_F(AssetsModule, RecordsFollowTheFieldRules) {
    eval(ASSETS_HELPERS);
    expectAll({
        {"const d = new jsb.NativeDep(true, 'u', 7); [d.isValid(), d.uuid, d.ext, d.__isNative__].join()", "true,u,7,true"},
        {"new jsb.NativeDep().isValid()", "false"},
        {"const e = new jsb.Error(); const a = e.msg; e.msg = 'x'; const b = e.msg; e.msg = null; [a, b, e.msg].join('|')",
         "|x|"},
        {"const c = new jsb.VertexIdChannel(); c.stream = '7'; c.index = -1; c.stream + ',' + c.index", "7,4294967295"},
        {"const bb = new jsb.BoundingBox(); const m = bb.min; set(m, 0, 3); [m === bb.min, view(bb.min)].join('|')",
         "true|3,0,0"},
        // Optionals: undefined while unset, null unsets, a value sets; a pixel format reads back signed.
        {"const ci = new jsb.ITexture2DCreateInfo(); const f0 = ci.format; ci.format = 4294967295; const f1 = ci.format;"
         "ci.format = null; [f0, f1, ci.format, ci.width].join('|')",
         "|-1||0"},
        {"const g = new jsb.IGeometry(); [g.positions.length, g.normals, g.minPos].join('|')", "0||"},
        {"g.normals = [1, 2]; g.normals.push(3); g.normals.join()", "1,2"},
        {"g.minPos = {x: 1}; const mp = g.minPos; set(mp, 1, 2); view(g.minPos)", "1,2,0"},
        // Unsetting ends the view and detaches its windows.
        {"const win = new Float32Array(mp.underlyingData()); g.minPos = null; [win.length, g.minPos].join('|')", "0|"},
        {"new jsb.IGeometryOptions().includeNormal && new jsb.IGeometryOptions().includeUV", "true"},
        // An unsigned field stores the unsigned value; the enum getter reads it signed.
        {"const tb = new jsb.TextureBase(); tb._format = 4294967295; [tb._format, tb.getPixelFormat()].join()", "-1,-1"},
        {"tb.width = 12; tb._width", "12"},
    });
}

TEST_F(AssetsModule, AssetMembersAndTheirFailures) {
    expectAll({
        {"const a = new jsb.Asset(1, 2); a.addAssetRef(); a.addAssetRef(); a.decAssetRef(); a.getAssetRefCount()", "1"},
        {"a._native = 5; a._native", "5"},
        {"a._uuid = 'u1'; a._uuid = {}; a.uuid", "u1"},
        {"const nd = a._nativeDep; [nd.uuid, nd.ext, nd.__isNative__, nd !== a._nativeDep].join()", "u1,5,true,true"},
        {"a.initDefault('abc'); [a._uuid, a.isDefault].join()", "abc,true"},
    });
    EXPECT_THAT(logOf("a._native = true"), HasSubstr("js_ox_Asset__native_set"));
    EXPECT_EQ(text("a._native"), "");
    EXPECT_THAT(logOf("a.getNativeAsset()"), HasSubstr("should not convert oxstd::any"));
    // A value of no convertible type: one refusal, one pair of conversion lines.
    const std::string any = logOf("a.setNativeAsset(1)");
    EXPECT_THAT(any, HasSubstr("Can not convert any to specific types"));
    EXPECT_EQ(countOf(any, "Error processing arguments"), 1U);
    EXPECT_THAT(logOf("a.decAssetRef(1, 2)"), HasSubstr("wrong number of arguments: 2"));
}

} // namespace
} // namespace ox::test

namespace ox::test {
namespace {

TEST_F(AssetsModule, PassDescriptionsMergeListsAndReplaceStates) {
    eval("function sorted(o) { return Object.keys(o).sort().map(k => k + '=' + o[k]).join(); }");
    expectAll({
        {"const p = new jsb.IPassInfoFull(); [p.priority, p.program, p.passIndex, p.subpassID,"
         " JSON.stringify(p.defines), p.switch].join('|')",
         "||0|4294967295|{}|"},
        {"const st = new jsb.IPassStates({priority: 10, pass: 'x', phase: 'p'}); [st.priority, st.phase, st.pass].join()",
         "10,p,"},
        {"st.overrides({priority: 3, pass: 'q'}); [st.priority, st.phase, st.pass].join()", "3,p,"},
        // A nested state record is replaced whole; a view changes only what it sets.
        {"p.rasterizerState = {cullMode: 2, lineWidth: 2}; p.rasterizerState = {cullMode: 1};"
         "[p.rasterizerState.cullMode, p.rasterizerState.lineWidth].join()",
         "1,"},
        {"p.rasterizerState.lineWidth = 4; [p.rasterizerState.cullMode, p.rasterizerState.lineWidth].join()", "1,4"},
        {"p.defines = {A: 1, B: true}; p.defines = {A: 's'}; sorted(p.defines)", "A=s,B=true"},
        {"p.embeddedMacros = {A: 1}; p.embeddedMacros = {B: 2.9}; JSON.stringify(p.embeddedMacros)", "{\"B\":2}"},
        {"p.switch = 'S'; p.switch", "S"},
        // List elements are converted in place: a partial element keeps what it lacks.
        {"const t = new jsb.ITechniqueInfo(); t.passes = [{program: 'a'}, {program: 'b'}]; t.passes = [{priority: 1}];"
         "[t.passes.length, t.passes[0].program, t.passes[0].priority].join()",
         "1,a,1"},
        {"t.passes[0].program = 'z'; t.passes[0].program", "a"},
        {"const b = new jsb.IBlockInfo(); b.binding = -1; b.stageFlags = 4294967295; b.defines = ['a', 2, null];"
         "[b.binding, b.stageFlags, b.defines.join('/')].join()",
         "4294967295,-1,a/2/"},
        {"const sh = new jsb.IShaderInfo(); [sh.hash, sh.glsl4.compute, sh.getSource('glsl3') === sh.glsl3,"
         " sh.getSource('glsl2')].join()",
         "4294967295,,true,"},
        {"sh.builtins.statistics = {a: 1}; sh.builtins.statistics = {b: 2}; sorted(sh.builtins.statistics)", "a=1,b=2"},
        {"const pi = new jsb.IPropertyInfo(); pi.handleInfo = ['n', 3, 13]; pi.value = [1, 2]; pi.editor = {k: true};"
         "[pi.handleInfo.join('/'), pi.value.join('/'), pi.editor.k].join()",
         "n/3/13,1/2,true"},
        // Editor values merge into the map; a property whose value is undefined names none.
        {"pi.editor = {j: 'x'}; sorted(pi.editor)", "j=x,k=true"},
        // An object is a list of floats: an array element by element, a typed array from its data.
        {"pi.editor = {l: [1.5, '2'], t: new Float32Array([0.5, 3])};"
         "[pi.editor.l.join('/'), typeof pi.editor.l[1], pi.editor.t.join('/'), Array.isArray(pi.editor.t)].join()",
         "1.5/2,number,0.5/3,true"},
        {"pi.editor = {o: {length: 2}}; [pi.editor.o.length, pi.editor.j].join()", "0,x"},
        {"p.properties = {a: {type: 1}, b: undefined}; Object.keys(p.properties).join()", "a"},
    });
    // Both forms of getSource refuse an argument that is no text, then the count message.
    const std::string source = logOf("sh.getSource(true)");
    EXPECT_THAT(source, HasSubstr("js_ox_IShaderInfo_getSource__SWIG_0"));
    EXPECT_THAT(source, HasSubstr("js_ox_IShaderInfo_getSource__SWIG_1"));
    EXPECT_THAT(source, HasSubstr("wrong number of arguments: 1"));
    EXPECT_THAT(source, Not(HasSubstr("was expecting")));
    EXPECT_THAT(logOf("p.program = true"), HasSubstr("js_ox_IPassInfoFull_program_set"));
    EXPECT_THAT(logOf("p.switch = {}"), HasSubstr("js_ox_IPassInfoFull_cpp_keyword_switch_set"));
    EXPECT_THAT(logOf("new jsb.IPassStates(1, 2)"), HasSubstr("Illegal arguments for construction of IPassStates"));
    // Constructor forms are numbered in their declaration order: the one of no arguments first.
    expectLogged({
        {"new jsb.IPassStates(5)", "Function: js_new_ox_IPassStates__SWIG_1\n"},
        {"new jsb.IPassInfoFull({phase: true})", "Function: js_new_ox_IPassInfoFull__SWIG_1\n"},
    });
}

TEST_F(AssetsModule, EffectsRegisterByNameAndTakeOnlyEffects) {
    expectAll({
        // The flag is the process's: an earlier test may have registered effects and left it unset.
        {"jsb.EffectAsset.setLayoutValid(); jsb.EffectAsset.isLayoutValid()", "true"},
        {"const fx = new jsb.EffectAsset(); fx._uuid = 'fx-1'; jsb.EffectAsset.register(fx);"
         "[jsb.EffectAsset.isLayoutValid(), jsb.EffectAsset.get('fx-1') === fx].join()",
         "false,true"},
        {"jsb.EffectAsset.setLayoutValid(); jsb.EffectAsset.isLayoutValid()", "true"},
        {"jsb.EffectAsset.get('nothing')", "null"},
        {"fx.techniques = [{passes: [{program: 'p'}], name: 'opaque'}]; fx.techniques[0].passes[0].program", "p"},
        {"fx.shaders = [{name: 's', hash: 7}]; [fx.shaders.length, fx.shaders[0].hash].join()", "1,7"},
        {"fx.combinations = [{A: [true, false]}]; JSON.stringify(fx.combinations)", "[{\"A\":[true,false]}]"},
        {"jsb.EffectAsset.remove('fx-1'); jsb.EffectAsset.get('fx-1')", "null"},
    });
    // Only an effect registers: another asset is refused; a plain object stands for none, a no-op.
    EXPECT_THAT(logOf("jsb.EffectAsset.register(new jsb.Material())"), HasSubstr("js_ox_EffectAsset_cpp_keyword_register_static"));
    EXPECT_THAT(logOf("jsb.EffectAsset.register({}); jsb.EffectAsset.register(null)"), Not(HasSubstr("js_ox_EffectAsset_cpp_keyword_register_static")));
    EXPECT_EQ(text("jsb.EffectAsset.isLayoutValid()"), "true");
    // remove is a set of two forms, by name and by effect: an effect fails the first form first.
    const std::string byEffect = logOf("const fx2 = new jsb.EffectAsset(); fx2._uuid = 'fx-2'; jsb.EffectAsset.register(fx2);"
                                       "jsb.EffectAsset.remove(fx2); globalThis.gone = jsb.EffectAsset.get('fx-2');");
    EXPECT_THAT(byEffect, HasSubstr("Function: js_ox_EffectAsset_remove_static__SWIG_0\n"));
    EXPECT_THAT(byEffect, Not(HasSubstr("wrong number of arguments")));
    EXPECT_EQ(text("gone"), "null");
    const std::string byFlag = logOf("jsb.EffectAsset.remove(true)");
    EXPECT_THAT(byFlag, HasSubstr("js_ox_EffectAsset_remove_static__SWIG_1\n"));
    EXPECT_THAT(byFlag, HasSubstr("): wrong number of arguments: 1"));
    const std::string none = logOf("jsb.EffectAsset.remove()");
    EXPECT_THAT(none, HasSubstr("): wrong number of arguments: 0"));
    for (const std::string &log : {byFlag, none}) EXPECT_THAT(log, Not(HasSubstr("was expecting")));
    // A material description names only an effect.
    EXPECT_THAT(logOf("const mi = new jsb.IMaterialInfo(); mi.effectAsset = new jsb.Texture2D()"),
                HasSubstr("js_ox_IMaterialInfo_effectAsset_set"));
    EXPECT_THAT(logOf("mi.effectAsset = 5"), HasSubstr("js_ox_IMaterialInfo_effectAsset_set"));
    EXPECT_EQ(text("mi.effectAsset + '|' + mi.isEmpty()"), "null|true");
}

TEST_F(AssetsModule, MaterialInfoKeepsItsEffectAlive) {
    eval("var mi = new jsb.IMaterialInfo(); (function () { const fx = new jsb.EffectAsset(); fx._uuid = 'kept';"
         " mi.effectAsset = fx; })();");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("mi.effectAsset._uuid"), "kept");
    expectAll({
        {"mi.defines = [{A: 1}, {B: true}]; JSON.stringify(mi.defines)", "[{\"A\":1},{\"B\":true}]"},
        {"mi.defines = {C: 'x'}; JSON.stringify(mi.defines)", "{\"C\":\"x\"}"},
        {"mi.states = {priority: 4}; mi.states.priority", "4"},
        {"mi.technique = 2; mi.effectName = 'e'; [mi.technique, mi.effectName, mi.isEmpty()].join()", "2,e,false"},
    });
    // Undefined and null unset the macros and the states, and succeed.
    EXPECT_THAT(logOf("mi.defines = null; mi.states = undefined; var unset = [mi.defines, mi.states];"
                      "mi.defines = {A: 1}; mi.states = {}; mi.defines = undefined; mi.states = null;"),
                Not(HasSubstr("Error processing arguments")));
    EXPECT_EQ(text("[...unset, mi.defines, mi.states].map(String).join()"), "undefined,undefined,undefined,undefined");
}

TEST_F(AssetsModule, PropertyViewsEndWhenTheMaterialReplacesItsValues) {
    eval(ASSETS_HELPERS);
    expectAll({
        {"const m = new jsb.Material(); m._propsInternal = [{v: {x: 1, y: 2, z: 3, w: 4}, q: mat4(), f: 2}];"
         "const q = m._getProperty('q'); const v = m._getProperty('v');"
         "[q === m._getProperty('q'), v === m._getProperty('v'), m._getProperty('f'), String(m._getProperty('none'))].join()",
         "true,true,2,null"},
        {"set(q, 5, 9); view(m._getProperty('q')).split(',')[5]", "9"},
        {"set(v, 1, 7); view(m._getProperty('v'))", "1,7,3,4"},
        // A new value list ends the views of the old values and empties their windows.
        {"const qw = new Float32Array(q.underlyingData()); m._propsInternal = [];"
         "[qw.length, String(m._getProperty('q')), typeof q.underlyingData()].join()",
         "0,null,undefined"},
        {"m._propsInternal = [{q: mat4()}]; const q2 = m._getProperty('q'); m.resetUniforms();"
         "typeof q2.underlyingData()",
         "undefined"},
    });
    // A view keeps its material alive when script lets the material go.
    eval("var kept = (function () { const m = new jsb.Material(); m._propsInternal = [{q: mat4()}];"
         " return m._getProperty('q'); })();");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("view(kept).split(',')[0]"), "1");
}

TEST_F(AssetsModule, TexturesTakeOnlyImagesAndTextures) {
    expectAll({
        {"const t = new jsb.Texture2D(); [t.getImage(), t.getMipmaps().length].join()", ",0"},
        {"const img = new jsb.ImageAsset(); t.setMipmaps([img]); [t.getMipmaps()[0] === img, t.getImage() === img].join()",
         "true,true"},
        {"t.setMipmaps(null); t.getMipmaps().length", "0"},
        {"img.setWidth(-1); [img.getWidth(), img.getData()].join()", "4294967295,"},
        {"img.url = 12; img.url = true; img.url", "12"},
        {"img.setFixedFormat(35); img.format = 24; [img.format, img.isFormatFixed()].join()", "24,true"},
        {"img.extractMipmaps()[0] === img", "true"},
        {"const cube = new jsb.TextureCube(); cube._mipmapMode = -1; [cube._mipmapMode, String(cube.getImage())].join()",
         "-1,null"},
        {"const face = new jsb.ITextureCubeMipmap(); face.front = img; face.front = null; face.front === img", "true"},
        {"const lay = new jsb.TextureCubeMipmapAtlasInfo(); lay.layout = [{width: 2}, {left: 1}];"
         "lay.layout = [{left: 3}, {top: 4}]; lay.layout.map(l => [l.left, l.top, l.width].join('/')).join()",
         "3/0/2,1/4/0"},
    });
    // Elements of another class are refused whole; a null face is a face the cube leaves empty.
    EXPECT_THAT(logOf("t.setMipmaps([new jsb.Material()])"), HasSubstr("js_ox_Texture2D_setMipmaps"));
    EXPECT_THAT(logOf("t.setMipmaps({})"), HasSubstr("failed to convert to oxstd::vector"));
    EXPECT_THAT(logOf("jsb.TextureCube.fromTexture2DArray([new jsb.Material()])"),
                HasSubstr("js_ox_TextureCube_fromTexture2DArray_static"));
    EXPECT_EQ(text("jsb.TextureCube.fromTexture2DArray([new jsb.Texture2D(), null, null, null, null, null]) instanceof jsb.TextureCube"),
              "true");
    EXPECT_THAT(logOf("face.back = new jsb.Texture2D()"), HasSubstr("js_ox_ITextureCubeMipmap_back_set"));
    EXPECT_THAT(logOf("t.create(1, 2, 3, 4, 5, 6, 7)"), HasSubstr("wrong number of arguments: 7"));
    // No image is no image to assign: the engine is not called with one.
    EXPECT_THAT(logOf("t.assignImage(null, 0)"), HasSubstr("js_ox_SimpleTexture_assignImage"));
    EXPECT_THAT(logOf("cube.getImage()"), Not(HasSubstr("Error processing")));
    EXPECT_THAT(logOf("t.uploadData([1, 2, 3])"), HasSubstr("js_ox_SimpleTexture_uploadData__SWIG_2"));
    EXPECT_THAT(logOf("t.uploadData([1, 2, 3], 1, 0)"), HasSubstr("js_ox_SimpleTexture_uploadData__SWIG_0"));
}

TEST_F(AssetsModule, PropertyEntriesStatesAndAtlasReadAsViews) {
    eval(ASSETS_HELPERS);
    expectAll({
        // The entries of a pass's property map are the map's own, one object each while it lives.
        {"const p = new jsb.IPassInfoFull(); p.properties = {a: {type: 13, value: [1]}, b: {type: 16}};"
         "const a = p.properties.a; a.type = 16; [a === p.properties.a, p.properties.a.type].join()",
         "true,16"},
        // Writing the map ends the views of its old entries.
        {"p.properties = {c: {}}; [String(a.type), Object.keys(p.properties).join()].join('|')", "undefined|c"},
        // One state record of a material description is a view; a list reads as copies.
        {"const mi = new jsb.IMaterialInfo(); mi.states = {priority: 4}; const st = mi.states; st.priority = 9;"
         "[st === mi.states, mi.states.priority].join()",
         "true,9"},
        {"mi.states = [{priority: 1}]; mi.states[0].priority = 5; [String(st.priority), mi.states[0].priority].join()",
         "undefined,1"},
        // Writing a view's first member keeps the view: it is no write of the optional holding it.
        {"const sm = new jsb.Mesh.ISubMesh(); sm.indexView = {count: 3}; const iv = sm.indexView; iv.offset = 2;"
         "[iv === sm.indexView, sm.indexView.offset, iv.count].join()",
         "true,2,3"},
        // The atlas of serialised cube data is a record of its own class, read in place.
        {"const sd = new jsb.TextureCubeSerializeData(); const at = sd.mipmapAtlas; at.layout = [{width: 4}];"
         "[at instanceof jsb.TextureCubeMipmapAtlasInfo, at === sd.mipmapAtlas, sd.mipmapAtlas.layout[0].width].join()",
         "true,true,4"},
        {"sd.mipmapMode = -1; sd.mipmapMode", "-1"},
        {"const img = new jsb.ImageAsset(); sd.mipmapAtlas = {atlas: {front: img}, layout: [{level: 1}, {level: 2}]};"
         "[sd.mipmapAtlas.atlas.front === img, sd.mipmapAtlas.layout.map(l => l.level).join('/')].join()",
         "true,1/2"},
    });
    EXPECT_THAT(logOf("sd.mipmapAtlas = {layout: 3}"), HasSubstr("js_ox_TextureCubeSerializeData_mipmapAtlas_set"));
    // An entry keeps its pass description alive when script lets the description go.
    eval("var entry = (function () { const q = new jsb.IPassInfoFull(); q.properties = {k: {type: 13, value: [7]}};"
         " return q.properties.k; })();");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("entry.value.join()"), "7");
}

TEST_F(AssetsModule, NumberListsTakeTypedArrays) {
    expectAll({
        {"const g = new jsb.IGeometry(); g.positions = new Float32Array([1.5, 2, 3]); g.positions.join()", "1.5,2,3"},
        // The view's own range, not its whole buffer.
        {"const ca = new jsb.CustomAttribute(); ca.values = new Float32Array(new ArrayBuffer(16), 4, 2).fill(7);"
         "ca.values.join()",
         "7,7"},
        {"const sm = new jsb.SubMeshMorph(); sm.weights = new Float32Array([0.5]); sm.weights.join()", "0.5"},
        {"const di = new jsb.IDefineInfo(); di.range = new Int32Array([-1, 4]); di.range.join()", "-1,4"},
        // Other element types are read as the list's own elements, four bytes each.
        {"g.positions = new Uint8Array([0, 0, 128, 63, 9]); g.positions.join()", "1"},
        {"g.normals = new Float32Array(0); g.normals.length", "0"},
        // Unsigned lists as well: indices, level sizes (8 of 9 bytes make two entries), joint maps.
        {"g.indices = new Uint32Array([0, 1, 2]); g.indices.join()", "0,1,2"},
        {"const src = new jsb.IMemoryImageSource(); src.mipmapLevelDataSize = new Uint8Array(9);"
         "src.mipmapLevelDataSize.join()",
         "0,0"},
        {"const img = new jsb.ImageAsset(); img.setMipmapLevelDataSize(new Uint32Array([4, 1]));"
         "img.getMipmapLevelDataSize().join()",
         "4,1"},
        {"const st = new jsb.Mesh.IStruct(); st.jointMaps = [[1, 2, 3], new Int32Array([4, 5])];"
         "JSON.stringify(st.jointMaps)",
         "[[1,2,3],[4,5]]"},
        // Joint indices read back as signed 32-bit numbers.
        {"st.jointMaps = [[-1, 2 ** 31, 4294967295.5], new Int32Array([-2])]; JSON.stringify(st.jointMaps)",
         "[[-1,-2147483648,-1],[-2]]"},
    });
    // An inner list that is refused is named by its index; the others are kept.
    EXPECT_THAT(logOf("st.jointMaps = [[1], {}, [2]]"), HasSubstr("convert error at 1"));
    EXPECT_EQ(text("JSON.stringify(st.jointMaps)"), "[[1],[],[2]]");
}

// Script that runs while a map is read (a "_ctor", a setter on Object.prototype) may replace
// the map: nothing of the old one is reached afterwards.
TEST_F(AssetsModule, ScriptRunningDuringAMapReadCannotPullItAway) {
    // A class looks its "_ctor" up once, at its first object: armed later by a flag.
    eval("var armed = false; jsb.IPropertyInfo.prototype._ctor = function () { if (armed) p.properties = null; };"
         "jsb.EffectAsset.prototype._ctor = function () {"
         "  if (armed) ['walk1', 'walk2', 'walk3'].forEach(n => jsb.EffectAsset.remove(n)); };");
    eval("var p = new jsb.IPassInfoFull(); p.properties = {a: {type: 1}, b: {type: 2}, c: {type: 3}}; armed = true;");
    expectAll({
        {"const got = p.properties; [Object.keys(got).sort().join(), String(got.a.type), String(p.properties)].join('|')",
         "a,b,c|undefined|undefined"},
        {"armed = false; p.properties = {e: {type: 4}}; p.properties.e.type", "4"},
    });
    eval("var pi = new jsb.IPropertyInfo(); pi.editor = {a: 1, b: 2, c: 3, d: 'x'};"
         "Object.defineProperty(Object.prototype, 'b', {configurable: true,"
         "  set(v) { for (let i = 0; i < 20; ++i) pi.editor = {['k' + i]: i}; }});");
    EXPECT_EQ(text("const ed = pi.editor; delete Object.prototype.b; [ed.hasOwnProperty('b'), ed.b, ed.d].join()"),
              "true,2,x");
    // Effects that script no longer holds get new objects, whose "_ctor" empties the registry.
    eval("[1, 2, 3].forEach(i => { const fx = new jsb.EffectAsset(); fx.name = 'walk' + i; jsb.EffectAsset.register(fx); });");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("armed = true; Object.keys(jsb.EffectAsset.getAll()).filter(n => n.startsWith('walk')).length"), "3");
    EXPECT_EQ(text("Object.keys(jsb.EffectAsset.getAll()).filter(n => n.startsWith('walk')).length"), "0");
    // An object of another class never stands for an effect.
    EXPECT_THAT(logOf("new jsb.IMaterialInfo().effectAsset = new jsb.Node()"), HasSubstr("js_ox_IMaterialInfo_effectAsset_set"));
    eval("jsb.EffectAsset.setLayoutValid();");
}

TEST_F(AssetsModule, BufferAndTextAssetsShareWhatScriptGave) {
    expectAll({
        {"const b = new jsb.BufferAsset(); const ab = new ArrayBuffer(32); b._nativeAsset = new Uint8Array(ab, 8, 8);"
         "[b._nativeAsset === ab, b.buffer() === ab].join()",
         "true,true"},
        {"b._nativeAsset = [1, 2]; b.buffer() === ab", "true"},
        {"const ta = new jsb.TextAsset(); ta.text = 3.5; ta.text", "3.5"},
    });
    EXPECT_THAT(logOf("new jsb.BufferAsset()._nativeAsset"), HasSubstr("js_ox_BufferAsset__nativeAsset_get"));
}

TEST_F(AssetsModule, BuiltinManagerIsOnePerEngine) {
    EXPECT_EQ(text("jsb.BuiltinResMgr.getInstance()"), "null");
    expectAll({
        {"var mgr = new jsb.BuiltinResMgr(); [jsb.BuiltinResMgr.getInstance() === mgr, mgr.isInitialized()].join()",
         "true,false"},
        {"const ta = new jsb.TextAsset(); mgr.addAsset(5, ta); mgr.getAsset('5') === ta", "true"},
        {"mgr.getAsset('none')", "null"},
    });
    // A second manager would replace the first under its users.
    EXPECT_THAT(logOf("var second = new jsb.BuiltinResMgr(); second.isInitialized()"), HasSubstr("a manager exists"));
    EXPECT_EQ(text("jsb.BuiltinResMgr.getInstance() === mgr"), "true");
    // Collected, the script-made manager ends and the instance with it.
    eval("mgr = null; second = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("jsb.BuiltinResMgr.getInstance()"), "null");
}

TEST_F(AssetsModule, ImageBytesKeepTheirImageAlive) {
    // An image holding 16 bytes, known to script only through its object.
    IMemoryImageSource source;
    source.data = new ArrayBuffer(16);
    source.width = 2;
    source.height = 2;
    auto *image = new ImageAsset();
    image->setNativeAsset(std::any(source));
    se::Value object;
    ASSERT_TRUE(ox::bindgen::retPtr(object, image));
    engine->getGlobalObject()->setProperty("img", object);
    object.setUndefined();
    eval("var bytes = img.getData(); bytes[3] = 9; img = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("bytes.length + ',' + bytes[3]"), "16,9");
}

// An image handed over by reference gets its script object without the class's "_ctor".
TEST_F(AssetsModule, ImagesHandedOverByReferenceRunNoCtor) {
    eval("jsb.ImageAsset.prototype._ctor = function () { this.made = true; };");
    EXPECT_EQ(text("const im = new jsb.ImageAsset(); im.setData(new Uint8Array(4)); im.setWidth(1); im.setHeight(1);"
                   "const level = im.extractMipmap0(); [im.made, level instanceof jsb.ImageAsset, level.made].join()"),
              "true,true,");
}

TEST_F(AssetsModule, ManagerWrapperActsAsNullOnceTheManagerIsGone) {
    auto *manager = new BuiltinResMgr();
    EXPECT_EQ(text("var w = jsb.BuiltinResMgr.getInstance(); w.isInitialized()"), "false");
    EXPECT_THAT(logOf("new jsb.BuiltinResMgr()"), HasSubstr("a manager exists"));
    delete manager;
    EXPECT_EQ(text("[w.isInitialized(), w.getAsset('x'), jsb.BuiltinResMgr.getInstance()].join()"), "false,,");
}

} // namespace
} // namespace ox::test
