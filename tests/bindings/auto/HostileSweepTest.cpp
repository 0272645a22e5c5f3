// Hostile sweeps (HostileSweep.h) over the graphics, network, hot-update, light-probe, Spine,
// scene and assets modules, with each module's own objects as receivers and arguments. In the sanitizer
// build the test binary stops at the first report of any sanitizer.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "bindings/auto/DragonBonesScriptTest.h"
#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/GfxTriangleFrame.h"
#include "bindings/auto/HostileSweep.h"
#include "bindings/auto/ModuleObjects.h"
#include "bindings/auto/SceneClassNames.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using HostileSweep = SweepFixture<ModuleScriptTest>;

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
    eval(SPINE_OBJECTS);
    EXPECT_GT(sweepCalls("sweep(spine, spineNames, spineExtra, [])"), 1000);
    EXPECT_EQ(text("anim.update(0.1); sk.findBone('arm').data.name"), "arm");
    // The sweep set the runtime's process-wide switches: back to their defaults for later tests.
    eval("spine.Bone.setYDown(false); spine.SkeletonAnimation.setGlobalTimeScale(1);");
    SkeletonCacheMgr::destroyInstance();
}

// Every class of the DragonBones modules (generated members and the hand-written ones on the same
// prototypes), with the runtime objects of a built, animated armature as receivers and arguments;
// then once more with the factory's and cache manager's ends among the calls.
TEST_F(HostileSweep, DragonBonesModulesRefuseBadValues) {
    eval(DRAGONBONES_FIXTURE);
    eval(DRAGONBONES_OBJECTS);
    EXPECT_GT(sweepCalls("sweep(dragonBones, dbNames, dbExtra, ['OXFactory.destroyFactory', 'ArmatureCacheMgr.destroyInstance'])"),
              10000);
    EXPECT_EQ(text("factory.update(0.1); cached.update(0.1); display.dbRender(); 'alive'"), "alive");
    EXPECT_GT(sweepCalls("sweep(dragonBones, dbNames, dbExtra, [])"), 10000);
    eval("sweepEffect = null; sweepFrame = null; dragonBones.OXFactory.destroyFactory(); dragonBones.ArmatureCacheMgr.destroyInstance();");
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
    // Hostile storage paths are relative: their folders land in this test's folder, which goes
    // with the test, not beside the test runner.
    const InFolder inTestFolder(dir);
    EXPECT_GT(sweepCalls("sweep(hot, Object.keys(hot), {AssetsManager: [am], Manifest: [man]}, [])"),
              10000);
    pumpUntil([] { return false; });
}

TEST_F(HostileSweep, LightProbeModuleRefusesBadValues) {
    EXPECT_GT(sweepCalls("sweep(jsb, ['Vertex', 'CircumSphere', 'Tetrahedron', 'Delaunay', 'LightProbesData',"
                         " 'LightProbes', 'LightProbeInfo'], {}, [])"),
              10000);
}

// Every class of the scene module, its members called with hostile values on its own objects and
// on others, including objects whose native state script has already ended.
TEST_F(HostileSweep, SceneModuleRefusesBadValues) {
    scene::installSceneServices();
    eval(SCENE_CLASS_NAMES);
    eval(SCENE_OBJECTS);
    // Members that end the process-wide root or library, or wait, are left out.
    EXPECT_GT(sweepCalls("sweep(sceneNs, Object.keys(sceneNs), sceneExtra, ['Root.destroy', 'Root.frameMove'])"), 10000);
    EXPECT_EQ(text("const alive = new jsb.Node('after'); alive.name"), "after");
}

class HostileGfxSweep : public SweepFixture<GfxScriptTest> {};

// The graphics records, split in two halves that run side by side, then the device's objects and
// the device itself, on the no-op device.
constexpr const char *GFX_RECORDS = "gfxClasses.filter(n => !(n in gfxExtra) && n !== 'DeviceManager')";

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

// A number is a flag when it is not 0, NaN included; other values follow script truth (symbols
// reach native code as undefined).
TEST_F(HostileGfxSweep, FlagsReadNumbersAsNotZeroAndOtherValuesAsScriptTruth) {
    expectAll({
        {"var o = new gfx.DeviceOptions(); ['', 'x', {}, [], NaN, 0, -0, 2, 0n, 5n, null, undefined, Symbol('s'), () => 1]"
         ".map(v => { o.enableBarrierDeduce = v; return o.enableBarrierDeduce; }).join()",
         "false,true,true,true,true,false,false,true,false,true,false,false,false,true"},
    });
}

// Objects a later key's getter, a later list element or a later argument lets go of and collects
// while a call converts its arguments: each is held until the call returns, so native code never
// gets a freed object, and what it stores lives on. Fresh objects made after the collection take
// any freed memory, so a freed object would show as one of them.
constexpr const char *REUSE = "function reuse(make) { const junk = []; for (let i = 0; i < 3000; i++) junk.push(make(i)); return junk; }";

TEST_F(HostileGfxSweep, ObjectsALaterGetterLetsGoAreHeldUntilTheCallReturns) {
    scene::installSceneServices();
    eval(REUSE);
    expectAll({
        {"var cam = new jsb.Camera(device);"
         "cam.initialize({name: 'c', get node() { return new jsb.Node('eye'); }, get priority() { __jsb_gc__(); return 0; }});"
         "reuse(i => new jsb.Node('junk' + i)); cam.node.name",
         "eye"},
        {"var mat = new jsb.Material();"
         "mat.initialize({get effectAsset() { const e = new jsb.EffectAsset(); e.name = 'heldfx'; return e; },"
         "  get technique() { __jsb_gc__(); return 0; }});"
         "reuse(i => { const e = new jsb.EffectAsset(); e.name = 'junk' + i; return e; }); mat.effectAsset.name",
         "heldfx"},
        {"var inst = new jsb.MaterialInstance({get parent() { const m = new jsb.Material(); m.name = 'parent'; return m; },"
         "  get subModelIdx() { __jsb_gc__(); return 0; }});"
         "reuse(i => { const m = new jsb.Material(); m.name = 'junk' + i; return m; }); inst.parent.name",
         "parent"},
        // A list whose first elements are fresh and whose last element's getter collects.
        {"var holder = new jsb.Node('holder'); var kids = [null, null, null];"
         "for (const [i, name] of ['first', 'second'].entries()) Object.defineProperty(kids, i, {get() { return new jsb.Node(name); }});"
         "Object.defineProperty(kids, 2, {get() { __jsb_gc__(); return new jsb.Node('third'); }});"
         "holder._setChildren(kids); reuse(i => new jsb.Node('junk' + i));"
         "var names = []; holder.walk(n => names.push(n.name)); names.join()",
         "holder,first,second,third"},
    });
}

// A view of an image's bytes keeps what the bytes live in: replacing the image's bytes or letting
// the image (or the image a level came from) go leaves the view reading what it read.
TEST_F(HostileGfxSweep, ImageDataViewsKeepTheirBytes) {
    eval(REUSE);
    expectAll({
        {"var img = new jsb.ImageAsset(); img.setData(new Uint8Array([1, 2, 3, 4])); var view = img.getData();"
         "img.setData(new Uint8Array(8)); __jsb_gc__(); reuse(() => new Uint8Array(4).fill(9)); Array.from(view).join()",
         "1,2,3,4"},
        {"var whole = new jsb.ImageAsset(); whole.setData(new Uint8Array([5, 6, 7, 8])); whole.setWidth(1); whole.setHeight(1);"
         "var level = whole.extractMipmap0().getData(); whole = null; __jsb_gc__(); __jsb_gc__();"
         "reuse(() => new Uint8Array(4).fill(9)); Array.from(level).join()",
         "5,6,7,8"},
    });
}

class HostileMetalSweep : public HostileGfxSweep {
protected:
    void SetUp() override {
        useMetal = true;
        HostileGfxSweep::SetUp();
    }
};

// The triangle frame's objects join the swept ones, so the sweep ends them, lets go of them and
// hands them around like the others; after each reading (now and then: frames on the device cost)
// a frame draws through them, meeting whatever the sweep left of what its pipeline state, pass and
// input assembler name. The vertex buffer is left out of the sweep: drawn from after a resize to
// gigabytes, every frame copies it whole.
constexpr const char *SWEPT_TRIANGLE = R"(
    var swept = triangleObjects();
    for (const [k, o] of [['Texture', swept.target], ['RenderPass', swept.rp], ['Shader', swept.shader],
                          ['PipelineLayout', swept.layout], ['Framebuffer', swept.fbo], ['InputAssembler', swept.ia],
                          ['PipelineState', swept.pso]]) {
        if (gfxExtra[k]) gfxExtra[k].push(o); else if (gfxClasses.includes(k)) gfxExtra[k] = [o];
    }
    var sweptFrames = 0;
    sweepFrame = () => {
        if (sweptFrames++ % 8) return;
        drawFrame(swept.fbo, cmd => { cmd.bindPipelineState(swept.pso); cmd.bindInputAssembler(swept.ia); cmd.draw(swept.ia); });
    };
)";

TEST_F(HostileMetalSweep, MetalDeviceObjectsRefuseBadValues) {
    eval(GFX_OBJECTS);
    ASSERT_EQ(text("device.gfxAPI"), "3");
    eval(TRIANGLE_PARTS);
    eval(SWEPT_TRIANGLE);
    // The device's objects and the device itself (its destroy and initialize are refused); the
    // records are swept on the no-op device.
    EXPECT_GT(countedCalls(*this, "sweep(gfx, gfxClasses.filter(n => n in gfxExtra && n !== 'Device'), gfxExtra, []) +"
                                  " sweep(gfx, ['Device'], gfxExtra, [])"),
              10000);
    EXPECT_GT(number("sweptFrames"), 0);
}

TEST_F(HostileMetalSweep, AStartedDeviceRefusesASecondStartAndADestroyedOneStaysSafe) {
    // Script neither starts nor ends the engine's device; started again by the engine, it refuses.
    const std::string fromScript = logOf("device.initialize(new gfx.DeviceInfo()); device.destroy();");
    EXPECT_NE(fromScript.find("gfx.Device.initialize() from script is ignored"), std::string::npos) << fromScript;
    EXPECT_NE(fromScript.find("gfx.Device.destroy() from script is ignored"), std::string::npos) << fromScript;
    const std::string again = logOf("var again = __restartDevice();");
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
          "__endDevice(); device.present(); device.getQueryPoolResults(null); device.acquire([]);");
    EXPECT_EQ(text("__restartDevice()"), "true");
    EXPECT_EQ(text("device.present(); typeof device.numDrawCalls"), "number");
}

} // namespace
} // namespace ox::test
