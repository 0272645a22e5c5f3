// Hostile script against the graphics, network, hot-update and light-probe modules: every
// constructor, static function, method, getter and setter of each class is called from script
// with a table of bad values, on receivers of its own class, of another bound class and on plain
// objects. Refusals are fine (a thrown error or a log line); a crash, a sanitizer report, an
// uncaught native exception or a hang is not. Some values run script while native code converts
// them: their getters end objects (destroy), drop fresh objects and collect them, or run a
// test's own effect (ending the device), so a call meets objects ended halfway through its
// conversion. The sweep counts its calls so it cannot pass by doing nothing. In the sanitizer
// build the test binary stops at the first report of any sanitizer.
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "bindings/auto/DragonBonesScriptTest.h"
#include "bindings/auto/GfxScriptTest.h"

namespace ox::test {
namespace {

// SWEEP: sweep(ns, names, extra, skip) calls every member of the named classes of ns and returns
// the number of calls made. `extra` are instances the constructors cannot make; `skip` lists
// "Class.member" names not to call (calls that legitimately wait).
constexpr const char *SWEEP = R"JS(
var HOSTILE = (function () {
  const sparse = []; sparse.length = 4e9;
  const trap = () => { throw new Error('trap'); };
  const proxy = new Proxy({}, {get: trap, set: trap, has: trap, ownKeys: trap, getOwnPropertyDescriptor: trap,
    defineProperty: trap, deleteProperty: trap, getPrototypeOf: trap, setPrototypeOf: trap, isExtensible: trap,
    preventExtensions: trap, apply: trap, construct: trap});
  const huge = 'x'.repeat(1 << 16);
  return [undefined, null, NaN, Infinity, -Infinity, -1, 2 ** 31, 2 ** 32, 2 ** 53, -(2 ** 53), -0, 1e308, -1e308,
    0.5, true, huge, '', 'http://127.0.0.1:9/x', {}, [], [1, 2, 3], sparse, proxy, function () {}, () => 1,
    Symbol('s'), 10n, -(2n ** 64n), {length: 4e9}, {x: NaN, y: Infinity, z: -1, width: 2 ** 31, size: 2 ** 53},
    new Uint8Array(4), new ArrayBuffer(0)];
})();
function membersOf(o) {
  const out = [];
  for (const name of Object.getOwnPropertyNames(o)) {
    if (name === 'constructor' || name === 'prototype' || name === 'length' || name === 'name' || name === 'caller' ||
        name === 'arguments' || name.startsWith('__')) continue;
    const d = Object.getOwnPropertyDescriptor(o, name);
    if (d) out.push([name, d]);
  }
  return out;
}
var sweepTimes = {};
// Side effects of the values that run script during a conversion. `sweepFresh` makes objects
// nobody keeps; `sweepEffect` is a test's own effect, run now and then.
var sweepFresh = [];
var sweepEffect = null;
var effectCount = 0;
function sideEffect(all) {
  const n = effectCount++;
  if (n % 7 === 0 && all.length) {
    const o = all[(n / 7 | 0) % all.length];
    try { if (o && typeof o.destroy === 'function') o.destroy(); } catch (e) {}
  }
  if (n % 97 === 0) __jsb_gc__();
  if (sweepEffect && n % 211 === 0) sweepEffect();
}
// Values whose reading runs side effects: a record whose every key does (and gives a fresh
// object or a value of the table), a list whose every element does, and a number that does.
function effectValues(all) {
  let i = 0;
  const next = () => {
    i++;
    if (i % 3 === 0 && sweepFresh.length) { try { return sweepFresh[i % sweepFresh.length](); } catch (e) { return null; } }
    return i % 2 ? all[i % Math.max(all.length, 1)] : HOSTILE[i % HOSTILE.length];
  };
  const record = new Proxy({}, {get(t, k) { sideEffect(all); return typeof k === 'symbol' ? undefined : next(); },
    has() { sideEffect(all); return true; }});
  const list = new Proxy([0, 1, 2, 3].map(next), {get(t, k) { sideEffect(all); return k === 'length' ? t.length : next(); }});
  const number = {valueOf() { sideEffect(all); return 1; }};
  return [record, list, number, {inner: record, list: [record, list]}];
}
function sweep(ns, names, extra, skip) {
  let calls = 0;
  const attempt = (fn, self, args) => { calls++; try { return fn.apply(self, args); } catch (e) { return undefined; } };
  const classes = names.map(n => [n, ns[n]]).filter(([n, c]) => typeof c === 'function');
  if (classes.length !== names.length) throw new Error('missing classes: ' + names.filter(n => typeof ns[n] !== 'function'));
  const instances = {};
  for (const [n, c] of classes) {
    instances[n] = [];
    try { instances[n].push(new c()); } catch (e) {}
  }
  for (const [n, list] of Object.entries(extra)) for (const o of list) if (o) (instances[n] = instances[n] || []).push(o);
  const all = [].concat(...Object.values(instances));
  const values = HOSTILE.concat(all.slice(0, 40), classes.map(([, c]) => c), effectValues(all));
  // Records whose every field (any accessor name of the swept classes) holds v, one level or
  // two deep, alone or in lists.
  const fields = new Set(['x', 'y', 'z', 'w', 'width', 'height', 'depth', 'position', 'normal', 'size']);
  for (const [, c] of classes) for (const [name, d] of membersOf(c.prototype)) if (d.get || d.set) fields.add(name);
  const record = v => { const o = {}; for (const f of fields) o[f] = v; return o; };
  const deep = new Map();
  const deepOf = v => {
    if (!deep.has(v)) {
      const r = record(v), list = [r, r, r, r], nested = record(r), nestedList = record(list);
      deep.set(v, [[r], [list], [nested], [nestedList], [[nested, nested]], [r, r, v], [[v]], [[v, v, v, v]]]);
    }
    return deep.get(v);
  };
  const shapes = v => [[v], [v, v], [0, v], ['a', v], [v, 0, 0, 0], [v, v, v, v, v, v, v, v, v]].concat(deepOf(v));
  // Constructors.
  for (const [n, c] of classes) {
    for (const v of values) for (const args of shapes(v)) {
      calls++;
      try { const o = Reflect.construct(c, args); if (instances[n].length < 3) instances[n].push(o); } catch (e) {}
    }
    attempt(c, undefined, []);
  }
  for (const [n, c] of classes) {
    const t0 = Date.now();
    sweepTimes[n] = 0;
    const own = instances[n];
    const other = all.find(o => !(o instanceof c));
    const receivers = own.concat([other, {}, Object.create(c.prototype)]);
    for (const [holder, members] of [[c, membersOf(c)], [c.prototype, membersOf(c.prototype)]]) {
      for (const [name, d] of members) {
        if (skip.includes(n + '.' + name)) continue;
        const m0 = Date.now();
        const recv = holder === c ? [c, {}, other] : receivers;
        for (const self of recv) {
          if (typeof d.value === 'function') {
            attempt(d.value, self, []);
            for (const v of values) for (const args of shapes(v)) attempt(d.value, self, args);
          }
          if (d.get) attempt(d.get, self, []);
          if (d.set) {
            for (const v of values) { attempt(d.set, self, [v]); for (const args of deepOf(v)) attempt(d.set, self, args); }
            attempt(d.set, self, []);
          }
        }
        if (Date.now() - m0 > 200) sweepTimes[n + '.' + name] = Date.now() - m0;
      }
    }
    sweepTimes[n] = Date.now() - t0;
  }
  return calls;
}
)JS";

// Runs a sweep with its refusal log lines kept out of the output: the number of calls made, or 0
// with the script's error reported.
template <typename Fixture>
double countedCalls(Fixture &test, const std::string &call) {
    std::string result;
    test.logLinesOf([&] { result = test.textOf("(function () { try { return String(" + call + "); }"
                                               " catch (e) { return 'threw ' + e + ' ' + e.stack; } })()"); });
    if (result.rfind("threw", 0) == 0) ADD_FAILURE() << result;
    // OX_SWEEP_TIMES=1 prints the milliseconds spent per class (and per slow member).
    if (std::getenv("OX_SWEEP_TIMES")) std::cerr << test.textOf("JSON.stringify(sweepTimes)") << "\n";
    return std::atof(result.c_str());
}

class HostileSweep : public ModuleScriptTest {
public:
    template <typename Fn>
    void logLinesOf(Fn &&fn) { logLines(std::forward<Fn>(fn)); }
    std::string textOf(const std::string &s) { return text(s); }

protected:
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        eval(SWEEP);
    }
    // Runs a sweep with its refusal log lines kept out of the output; the number of calls made.
    double sweepCalls(const std::string &call) { return countedCalls(*this, call); }
};

TEST_F(HostileSweep, NetworkModuleRefusesBadValues) {
    // Downloads go to a closed port on this machine and fail at once.
    eval("var hd = new jsb.Downloader({timeoutInSeconds: 1});"
         "var task = hd.createDownloadTask('http://127.0.0.1:9/x', 'f');");
    EXPECT_GT(sweepCalls("sweep(jsb, ['DownloadTask', 'DownloaderHints', 'Downloader'],"
                         " {Downloader: [hd], DownloadTask: [task]}, [])"),
              10000);
    pumpUntil([] { return false; });
}

// Every class of the Spine module, with runtime objects of a loaded skeleton as receivers and
// arguments: foreign receivers, wrong-class references, huge indices, NaN and BigInts.
TEST_F(HostileSweep, SpineModuleRefusesBadValues) {
    eval("var ATLAS = 'hero.png\\nsize: 64,32\\nformat: RGBA8888\\nfilter: Linear,Linear\\nrepeat: none\\n'"
         "  + 'quad\\n  rotate: false\\n  xy: 0, 0\\n  size: 16, 16\\n  orig: 16, 16\\n  offset: 0, 0\\n  index: -1\\n';"
         "var SKELETON = JSON.stringify({skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}, {name: 'arm', parent: 'root'}],"
         "  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}], skins: [{name: 'default', attachments: {a: {quad: {}}}}],"
         "  events: {step: {}}, animations: {walk: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}},"
         "  events: [{time: 0.5, name: 'step'}]}}});"
         "var tex = new middleware.Texture2D(); spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);"
         "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');"
         "var sk = anim.getSkeleton(); var entry = anim.setAnimation(0, 'walk', true);"
         "anim.setEventListener(function () {}); anim.update(0.6);"
         "var spineNames = Object.getOwnPropertyNames(spine).filter(n => typeof spine[n] === 'function' && spine[n].__isJSB);"
         "var spineExtra = {Skeleton: [sk], Bone: sk.bones, Slot: sk.slots, SkeletonData: [sk.data], Skin: sk.data.skins,"
         "  BoneData: sk.data.bones, SlotData: sk.data.slots, Animation: sk.data.animations, EventData: sk.data.events,"
         "  AnimationState: [anim.getState()], AnimationStateData: [anim.getState().data], TrackEntry: [entry],"
         "  RegionAttachment: [sk.getAttachment(0, 'quad')], SkeletonAnimation: [anim]};");
    EXPECT_GT(sweepCalls("sweep(spine, spineNames, spineExtra, [])"), 1000);
    EXPECT_EQ(text("anim.update(0.1); sk.findBone('arm').data.name"), "arm");
    // The sweep set the runtime's process-wide switches: back to their defaults for later tests.
    eval("spine.Bone.setYDown(false); spine.SkeletonAnimation.setGlobalTimeScale(1);");
}

// Every class of the DragonBones modules (generated members and the hand-written ones on the same
// prototypes), with the runtime objects of a built, animated armature as receivers and arguments;
// then once more with the factory's and cache manager's ends among the calls.
TEST_F(HostileSweep, DragonBonesModulesRefuseBadValues) {
    eval(DRAGONBONES_FIXTURE);
    eval("var display = build(); var arm = display.armature(); var hand = arm.getBone('arm'); var slot = arm.getSlot('gem');"
         "var events = []; display.setDBEventCallback(function (e) { if (events.length < 4) events.push(e); });"
         "display.addDBEventListener('start', null); factory.add(arm); arm.getAnimation().play('wave', 0); factory.update(0.1);"
         "var data = factory.getDragonBonesData('hero'); var armData = data.getArmature('body');"
         "var atlas = factory.getTextureAtlasDataByIndex('hero', 1);"
         "var cached = new dragonBones.OXArmatureCacheDisplay('body', 'hero', 'hero', true); cached.playAnimation('wave', 0);"
         "var dbNames = Object.getOwnPropertyNames(dragonBones).filter(n => typeof dragonBones[n] === 'function' && dragonBones[n].__isJSB);"
         "var dbExtra = {Armature: [arm], Bone: [hand, arm.getBone('root')], Slot: [slot, arm.getSlot('img')],"
         "  OXSlot: [slot], TransformObject: [hand, slot], BaseObject: [hand, data], DragonBonesData: [data],"
         "  ArmatureData: [armData], BoneData: [armData.getBone('arm')], SlotData: [armData.getSlot('gem')],"
         "  SkinData: [armData.getDefaultSkin()], AnimationData: [armData.getAnimation('wave')],"
         "  TextureAtlasData: [atlas], TextureData: [atlas.getTexture('img')], Animation: [arm.getAnimation()],"
         "  AnimationState: [arm.getAnimation().getLastAnimationState()], WorldClock: [factory.getClock()],"
         "  EventObject: events, BaseFactory: [factory], OXFactory: [factory], OXArmatureDisplay: [display],"
         "  OXArmatureCacheDisplay: [cached], Matrix: [hand.globalTransformMatrix], Transform: [hand.global, hand.offset],"
         "  Rectangle: [armData.getAABB()], BlendState: [hand._blendState]};"
         "sweepEffect = function () { factory.update(0.05); cached.update(0.05); };");
    EXPECT_GT(sweepCalls("sweep(dragonBones, dbNames, dbExtra, ['OXFactory.destroyFactory', 'ArmatureCacheMgr.destroyInstance'])"),
              10000);
    EXPECT_EQ(text("factory.update(0.1); cached.update(0.1); display.dbRender(); 'alive'"), "alive");
    EXPECT_GT(sweepCalls("sweep(dragonBones, dbNames, dbExtra, [])"), 10000);
    eval("sweepEffect = null; dragonBones.OXFactory.destroyFactory(); dragonBones.ArmatureCacheMgr.destroyInstance();");
    middleware::MiddlewareManager::destroyInstance();
}

TEST_F(HostileSweep, HotUpdateModuleRefusesBadValues) {
    write("project.manifest", R"({"packageUrl": "http://127.0.0.1:9/", "version": "1.0",)"
                              R"( "assets": {"a.txt": {"md5": "0", "size": 1}}, "searchPaths": []})");
    eval("var am = new jsb.AssetsManager('" + path("project.manifest") + "', '" + path("store") + "');"
         "var man = am.getLocalManifest();"
         "var hot = {AssetDiff: jsb.Manifest.AssetDiff};"
         "for (const n of ['EventAssetsManager', 'DownloadUnit', 'ManifestAsset', 'Manifest', 'AssetsManager'])"
         "  hot[n] = jsb[n];");
    EXPECT_GT(sweepCalls("sweep(hot, Object.keys(hot), {AssetsManager: [am], Manifest: [man]}, [])"),
              10000);
    pumpUntil([] { return false; });
}

TEST_F(HostileSweep, LightProbeModuleRefusesBadValues) {
    EXPECT_GT(sweepCalls("sweep(jsb, ['Vertex', 'CircumSphere', 'Tetrahedron', 'Delaunay', 'LightProbesData',"
                         " 'LightProbes', 'LightProbeInfo'], {}, [])"),
              10000);
}

class HostileGfxSweep : public GfxScriptTest {
public:
    template <typename Fn>
    void logLinesOf(Fn &&fn) { logLines(std::forward<Fn>(fn)); }
    std::string textOf(const std::string &s) { return text(s); }

protected:
    void SetUp() override {
        GfxScriptTest::SetUp();
        eval(SWEEP);
    }
};

constexpr const char *GFX_OBJECTS ="var gfxExtra = {"
         " Device: [device],"
         " Buffer: [device.createBuffer({size: 16}, 0)],"
         " Texture: [device.createTexture({width: 4, height: 4, format: 35, usage: 0x10}, false)],"
         " RenderPass: [device.createRenderPass({colorAttachments: [{format: 35}]})],"
         " CommandBuffer: [device.createCommandBuffer({type: 1})],"
         " Queue: [device.createQueue({type: 0})],"
         " Shader: [device.createShader({name: 's'})],"
         " DescriptorSetLayout: [device.createDescriptorSetLayout({})],"
         " PipelineLayout: [device.createPipelineLayout({})],"
         " InputAssembler: [device.createInputAssembler({attributes: []})],"
         " QueryPool: [device.createQueryPool({maxQueryObjects: 4})],"
         "};"
         "gfxExtra.Framebuffer = [device.createFramebuffer({renderPass: gfxExtra.RenderPass[0],"
         " colorTextures: gfxExtra.Texture})];"
         "gfxExtra.DescriptorSet = [device.createDescriptorSet({layout: gfxExtra.DescriptorSetLayout[0]})];"
         "var gfxClasses = Object.getOwnPropertyNames(gfx).filter(n => typeof gfx[n] === 'function' && gfx[n].prototype"
         " && gfx[n].__isJSB);"
         "for (const k of Object.keys(gfxExtra)) if (!gfxClasses.includes(k)) delete gfxExtra[k];"
         // Objects nobody keeps, for values that hand them out and collect them mid-call; now and
         // then the device ends (its own queue and command buffer with it) and starts again.
         "sweepFresh = [() => device.createTexture({width: 4, height: 4, format: 35, usage: 0x10}, false),"
         " () => device.createBuffer({size: 16}, 0), () => device.createRenderPass({colorAttachments: [{format: 35}]}),"
         " () => device.createShader({name: 'fresh'}), () => device.createDescriptorSetLayout({}),"
         " () => device.createCommandBuffer({type: 1}), () => device.commandBuffer, () => device.queue];"
         "sweepEffect = () => { device.destroy(); device.initialize(new gfx.DeviceInfo()); };";

// The graphics records, split in two halves that run side by side, then the device's objects and
// the device itself, on the no-op device.
constexpr const char *GFX_RECORDS = "gfxClasses.filter(n => !(n in gfxExtra) && n !== 'DeviceManager')";

// The assets module over the no-op device: its classes, with a mesh, sub-mesh and textures that
// hold data, split in three parts that run side by side.
constexpr const char *ASSETS_OBJECTS =
    "var assetsNs = {}; for (const n of [\'Error\', \'BoundingBox\', \'VertexIdChannel\', \'NativeDep\', \'IGeometryOptions\', \'CustomAttribute\', \'IGeometry\', \'DynamicCustomAttribute\', \'IDynamicGeometry\', \'Asset\', \'TextureBase\', \'SimpleTexture\', \'ITexture2DSerializeData\', \'ITexture2DCreateInfo\', \'Texture2D\', \'ITextureCubeMipmap\', \'ITextureCubeSerializeMipmapData\', \'MipmapAtlasLayoutInfo\', \'TextureCubeMipmapAtlasInfo\', \'TextureCubeSerializeData\', \'TextureCube\', \'IRenderTextureCreateInfo\', \'RenderTexture\', \'BufferAsset\', \'IPropertyInfo\', \'RasterizerStateInfo\', \'DepthStencilStateInfo\', \'BlendTargetInfo\', \'BlendStateInfo\', \'IPassStates\', \'IPassInfoFull\', \'ITechniqueInfo\', \'IBlockInfo\', \'ISamplerTextureInfo\', \'ITextureInfo\', \'ISamplerInfo\', \'IBufferInfo\', \'IImageInfo\', \'IInputAttachmentInfo\', \'IAttributeInfo\', \'IDefineInfo\', \'IBuiltin\', \'IBuiltinInfo\', \'IBuiltins\', \'IDescriptorInfo\', \'IShaderSource\', \'IShaderInfo\', \'EffectAsset\', \'IMemoryImageSource\', \'ImageAsset\', \'SceneAsset\', \'TextAsset\', \'IMaterialInfo\', \'Material\', \'IGeometricInfo\', \'IFlatBuffer\', \'RenderingSubMesh\', \'BuiltinResMgr\', \'IMeshBufferView\', \'MorphTarget\', \'SubMeshMorph\', \'Morph\', \'MorphRenderingInstance\', \'MorphRendering\', \'StdMorphRendering\', \'Mesh\', \'Skeleton\', \'ICreateMeshOptions\', \'ICreateDynamicMeshOptions\', \'MeshUtils\']) assetsNs[n] = jsb[n]; for (const n of [\'IVertexBundle\', \'IMeshCluster\', \'ISubMesh\', \'IDynamicInfo\', \'IDynamicStruct\', \'IStruct\', \'ICreateInfo\']) assetsNs['Mesh.' + n] = jsb.Mesh[n];"
    "var assetsMesh = jsb.MeshUtils.createMesh({positions: [0, 0, 0, 1, 0, 0, 0, 1, 0], indices: [0, 1, 2]});"
    "var assetsTexture = new jsb.Texture2D(); assetsTexture.create(4, 4);"
    "var assetsMorph = new jsb.StdMorphRendering(assetsMesh, device);"
    "var assetsExtra = {Mesh: [assetsMesh], RenderingSubMesh: [assetsMesh.renderingSubMeshes[0]],"
    " Texture2D: [assetsTexture], StdMorphRendering: [assetsMorph], MorphRendering: [assetsMorph],"
    " MorphRenderingInstance: [assetsMorph.createInstance()]};"
    "sweepFresh = [() => new jsb.Texture2D(), () => new jsb.Material(), () => new jsb.ImageAsset(),"
    " () => assetsMesh.getStruct(), () => new jsb.EffectAsset()];"
    "sweepEffect = () => { assetsMesh.setStruct({}); assetsMesh.renderingSubMeshes; };"
    "var assetsNames = Object.keys(assetsNs);";

// Members that hand their work to the engine's start-up (initBuiltinRes makes textures) are left out.
constexpr const char *ASSETS_SKIP = "['BuiltinResMgr.initBuiltinRes']";

TEST_F(HostileGfxSweep, AssetRecordsRefuseBadValues) {
    eval(ASSETS_OBJECTS);
    EXPECT_EQ(number("assetsNames.filter(n => typeof assetsNs[n] === 'function').length"), 77);
    EXPECT_GT(countedCalls(*this, std::string("sweep(assetsNs, assetsNames.filter((n, i) => i % 3 === 0), assetsExtra, ")
                                      + ASSETS_SKIP + ")"),
              20000);
}

TEST_F(HostileGfxSweep, MoreAssetRecordsRefuseBadValues) {
    eval(ASSETS_OBJECTS);
    EXPECT_GT(countedCalls(*this, std::string("sweep(assetsNs, assetsNames.filter((n, i) => i % 3 === 1), assetsExtra, ")
                                      + ASSETS_SKIP + ")"),
              20000);
}

TEST_F(HostileGfxSweep, AssetObjectsRefuseBadValues) {
    eval(ASSETS_OBJECTS);
    EXPECT_GT(countedCalls(*this, std::string("sweep(assetsNs, assetsNames.filter((n, i) => i % 3 === 2), assetsExtra, ")
                                      + ASSETS_SKIP + ")"),
              20000);
}

TEST_F(HostileGfxSweep, GraphicsRecordsRefuseBadValues) {
    eval(GFX_OBJECTS);
    EXPECT_GT(number("gfxClasses.length"), 50);
    EXPECT_GT(countedCalls(*this, std::string("sweep(gfx, ") + GFX_RECORDS + ".filter((n, i) => i % 2 === 0), gfxExtra, [])"),
              50000);
}

TEST_F(HostileGfxSweep, MoreGraphicsRecordsRefuseBadValues) {
    eval(GFX_OBJECTS);
    EXPECT_GT(countedCalls(*this, std::string("sweep(gfx, ") + GFX_RECORDS + ".filter((n, i) => i % 2 === 1), gfxExtra, [])"),
              50000);
}

TEST_F(HostileGfxSweep, GraphicsObjectsRefuseBadValues) {
    eval(GFX_OBJECTS);
    // The device is swept last: its destroy frees what the other objects stand on.
    EXPECT_GT(countedCalls(*this, "sweep(gfx, gfxClasses.filter(n => n in gfxExtra && n !== 'Device'), gfxExtra, []) +"
                                  " sweep(gfx, ['DeviceManager', 'Device'], gfxExtra, ['DeviceManager.create'])"),
              10000);
}

TEST_F(HostileGfxSweep, LayoutsAskingForTooManyDescriptorsAreRefused) {
    // Counts of four billion (dynamic ones each get a table entry), and counts that wrap a 32-bit sum.
    for (const char *bindings : {"[{binding: 0, descriptorType: 2, count: 4294967295}]",
                                 "[{binding: 0, descriptorType: 1, count: 4294967295}, {binding: 1, count: 2}]",
                                 "[{binding: 0, descriptorType: 1, count: 65537}]"}) {
        const std::string log = logOf((std::string("var big = device.createDescriptorSetLayout({bindings: ") + bindings +
                                       "}); var set = device.createDescriptorSet({layout: big});")
                                          .c_str());
        EXPECT_NE(log.find("its bindings are refused"), std::string::npos) << bindings << "\n" << log;
        EXPECT_EQ(text("big.bindings.length"), "0") << bindings;
    }
    // A layout within the bound keeps its bindings and its sets their descriptors.
    EXPECT_EQ(text("var ok = device.createDescriptorSetLayout({bindings: [{binding: 0, descriptorType: 2, count: 65536}]});"
                   "ok.bindings.length"),
              "1");
}

// Symbols reach native code as undefined.
TEST_F(HostileGfxSweep, FlagsReadAnyValueAsScriptTruthDoes) {
    expectAll({
        {"var o = new gfx.DeviceOptions(); ['', 'x', {}, [], NaN, 0, -0, 2, 0n, 5n, null, undefined, Symbol('s'), () => 1]"
         ".map(v => { o.enableBarrierDeduce = v; return o.enableBarrierDeduce; }).join()",
         "false,true,true,true,false,false,false,true,false,true,false,false,false,true"},
    });
}

class HostileMetalSweep : public HostileGfxSweep {
protected:
    void SetUp() override {
        useMetal = true;
        HostileGfxSweep::SetUp();
    }
};

TEST_F(HostileMetalSweep, MetalDeviceObjectsRefuseBadValues) {
    eval(GFX_OBJECTS);
    ASSERT_EQ(text("device.gfxAPI"), "3");
    // The device's objects and the device itself (destroy included: the device's own queue and
    // command buffer leave script with it); the records are swept on the no-op device.
    EXPECT_GT(countedCalls(*this, "sweep(gfx, gfxClasses.filter(n => n in gfxExtra && n !== 'Device'), gfxExtra, []) +"
                                  " sweep(gfx, ['Device'], gfxExtra, [])"),
              10000);
}

TEST_F(HostileMetalSweep, AStartedDeviceRefusesASecondStartAndADestroyedOneStaysSafe) {
    const std::string again = logOf("var again = device.initialize(new gfx.DeviceInfo());");
    EXPECT_EQ(text("again"), "false");
    EXPECT_NE(again.find("is initialised already"), std::string::npos) << again;
    // The first start still runs frames.
    EXPECT_EQ(text("device.present(); device.present(); typeof device.numDrawCalls"), "number");
    // Empty updates copy nothing (an empty buffer has no data pointer at all).
    EXPECT_EQ(text("var eb = device.createBuffer({size: 16}, 0); eb.update(new ArrayBuffer(0)); eb.update(new Uint8Array(0));"
                   "eb.size"),
              "16");
    // A destroyed command buffer is not flushed.
    EXPECT_NE(logOf("var cb = device.createCommandBuffer({type: 1}); cb.destroy(); device.flushCommands([cb]);")
                  .find("is destroyed: nothing flushed"),
              std::string::npos);
    // Without a query pool, and after destroy (no render thread, no queues), calls are refused or do nothing.
    logOf("device.getQueryPoolResults(null); device.getQueryPoolResults(undefined);"
          "device.destroy(); device.present(); device.getQueryPoolResults(null); device.acquire([]);");
    EXPECT_EQ(text("device.initialize(new gfx.DeviceInfo())"), "true");
    EXPECT_EQ(text("device.present(); typeof device.numDrawCalls"), "number");
}

} // namespace
} // namespace ox::test
