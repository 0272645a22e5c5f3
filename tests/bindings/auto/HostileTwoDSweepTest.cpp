// Hostile sweeps (HostileSweep.h) over the 2D module, the middleware module and the pooled buffers
// script lays its data-oriented records in, with each module's live objects as receivers and
// arguments, and the objects they stand on ended while calls convert their arguments.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/HostileSweep.h"
#include "editor-support/middleware/MiddlewareManager.h"

namespace ox::test {
namespace {

class HostileTwoDSweep : public SweepFixture<GfxScriptTest> {
protected:
    void TearDown() override {
        // The sweep set the batcher's process-wide sorting switch: back to its default for later tests.
        eval("sweepEffect = null; n2d.Batcher2d.setSorting2DCount(0);");
        middleware::MiddlewareManager::destroyInstance();
        SweepFixture<GfxScriptTest>::TearDown();
    }
};

// A batcher with a mesh buffer holding vertices, a draw info on it, and entities over nodes.
constexpr const char *TWO_D_OBJECTS =
    "var root = new jsb.Root(device); root._initialize(null);"
    "var batcher = new n2d.Batcher2d(root); batcher.initialize();"
    "function activeNode(name) { const n = new jsb.Node(name); new Uint8Array(n._initAndReturnSharedBuffer())[16] |= 1;"
    "  return n; }"
    "function runFrame(b) { b.update(); b.uploadBuffers(); b.reset(); }"
    "function enabledEntity(type) { const e = new n2d.RenderEntity(type); new Uint8Array(e.getEntitySharedBufferForJS())[10] = 1;"
    "  return e; }"
    "var meshBuffer = new n2d.UIMeshBuffer(); meshBuffer.initialize(batcher.getDefaultAttribute());"
    "meshBuffer.vData = new Float32Array(9 * 4); meshBuffer.iData = new Uint16Array([0, 1, 2, 0, 2, 3]);"
    "batcher.syncMeshBuffersToNative(0, [meshBuffer]);"
    "var drawInfo = new n2d.RenderDrawInfo(); drawInfo.setMeshBuffer(meshBuffer); drawInfo.vbCount = 4; drawInfo.ibCount = 6;"
    "drawInfo.vbBuffer = new Float32Array(9 * 4); drawInfo.ibBuffer = new Uint16Array([0, 1, 2]);"
    "var rootNode = activeNode('root'); var childNode = activeNode('child'); childNode.setParent(rootNode);"
    "var entity = enabledEntity(1); entity.node = childNode; entity.addDynamicRenderDrawInfo(drawInfo);"
    "drawInfo.material = new jsb.Material(); drawInfo.dataHash = 7;"
    "var staticEntity = enabledEntity(0); staticEntity.staticDrawInfoSize = 2; staticEntity.node = rootNode;"
    "batcher.syncRootNodesToNative([rootNode]);"
    "var proxy = new n2d.UIModelProxy(); proxy.initModel(childNode);"
    "var twoDExtra = {Batcher2d: [batcher], UIMeshBuffer: [meshBuffer], RenderDrawInfo: [drawInfo,"
    "  staticEntity.getStaticRenderDrawInfo(0)], RenderEntity: [entity, staticEntity], UIModelProxy: [proxy]};"
    "var twoDNames = Object.getOwnPropertyNames(n2d).filter(n => typeof n2d[n] === 'function' && n2d[n].__isJSB);"
    "sweepFresh = [() => new n2d.UIMeshBuffer(), () => new n2d.RenderDrawInfo(), () => new n2d.RenderEntity(0),"
    "  () => activeNode('fresh'), () => new n2d.Batcher2d(root), () => staticEntity.getStaticRenderDrawInfo(1),"
    "  () => new gfx.Sampler({}), () => new jsb.Material(), () => device.createTexture({width: 4, height: 4, format: 35,"
    "  usage: 0x10}, false), () => new jsb.Root(device)];"
    // Now and then a frame runs over whatever the sweep left behind.
    "sweepEffect = () => runFrame(batcher);";

// A batcher names the root it was made for; script may let go of that root, and the root's end
// leaves the batcher without one (a frame then draws nothing) instead of pointing at freed memory.
TEST_F(HostileTwoDSweep, ABatcherOutlivesTheRootItWasMadeFor) {
    eval(TWO_D_OBJECTS);
    EXPECT_EQ(text("var lostRoot = new jsb.Root(null); var orphan = new n2d.Batcher2d(lostRoot); orphan.initialize();"
                   "var own = enabledEntity(1); own.node = activeNode('own'); var mine = new n2d.RenderDrawInfo();"
                   "mine.isMeshBuffer = true; mine.material = new jsb.Material(); own.addDynamicRenderDrawInfo(mine);"
                   "mine.vDataBuffer = new Float32Array(9 * 3); mine.iDataBuffer = new Uint16Array([0, 1, 2]);"
                   "mine.vbCount = 3; mine.ibCount = 3;"
                   "orphan.syncRootNodesToNative([own.node]); lostRoot = null; __jsb_gc__();"
                   "runFrame(orphan); orphan = null; __jsb_gc__(); 'alive'"),
              "alive");
}

// The batcher skips null entries of its root and mesh-buffer lists, so script may hand them over
// (a slot it cleared); a frame then walks and uploads only the real ones.
TEST_F(HostileTwoDSweep, NullRootsAndMeshBuffersAreHandedOverAndSkipped) {
    eval(TWO_D_OBJECTS);
    const std::string log = logOf("batcher.syncMeshBuffersToNative(0, [meshBuffer, null, undefined]);"
                                  "batcher.syncRootNodesToNative([null, rootNode, undefined]); runFrame(batcher)");
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Failed to invoke")));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("convert error")));
    EXPECT_THAT(logOf("batcher.syncRootNodesToNative([rootNode, meshBuffer])"), ::testing::HasSubstr("convert error at 1"));
}

// Samplers are not counted: a draw info names one and reads it back only while it exists, and a
// frame over the draw info after script let go of its sampler uses none.
TEST_F(HostileTwoDSweep, ADrawInfoForgetsASamplerThatEnded) {
    eval(TWO_D_OBJECTS);
    expectAll({
        {"drawInfo.sampler = new gfx.Sampler({}); drawInfo.sampler instanceof gfx.Sampler", "true"},
        {"__jsb_gc__(); String(drawInfo.sampler)", "null"},
        {"var kept = device.getSampler({}); drawInfo.sampler = kept; drawInfo.sampler === kept", "true"},
        {"runFrame(batcher); 'drawn'", "drawn"},
    });
}

// Vertex formats script names index the format table: one outside it is refused, not read.
TEST_F(HostileTwoDSweep, MeshBufferAttributesOutsideTheFormatTableAreRefused) {
    for (const char *format : {"100000", "-5", "2 ** 31", "117"}) {
        const std::string log = logOf((std::string("new n2d.UIMeshBuffer().initialize([{name: 'a_position', format: 32},"
                                                   " {name: 'odd', format: ") + format + "}], true)")
                                          .c_str());
        EXPECT_NE(log.find("has no vertex format"), std::string::npos) << format << "\n" << log;
    }
    EXPECT_EQ(logOf("new n2d.UIMeshBuffer().initialize([{name: 'a_position', format: 32}], true)"), "");
}

TEST_F(HostileTwoDSweep, TwoDModuleRefusesBadValues) {
    eval(TWO_D_OBJECTS);
    EXPECT_GT(number("twoDNames.length"), 8);
    EXPECT_GT(sweepCalls("sweep(n2d, twoDNames, twoDExtra, [])"), 10000);
    EXPECT_EQ(text("runFrame(batcher); 'alive'"), "alive");
}

TEST_F(HostileTwoDSweep, MiddlewareModuleRefusesBadValues) {
    eval("var manager = middleware.MiddlewareManager.getInstance();"
         "var texture = new middleware.Texture2D(); texture.setPixelsWide(4); texture.setPixelsHigh(4);"
         "var frame = middleware.SpriteFrame.createWithTexture(texture, {x: 0, y: 0, width: 2, height: 2});"
         "var shared = new middleware.SharedBufferManager(5); shared.setResizeCallback(function () {});"
         "var middlewareNames = Object.getOwnPropertyNames(middleware)"
         "  .filter(n => typeof middleware[n] === 'function' && middleware[n].__isJSB);"
         "var middlewareExtra = {MiddlewareManager: [manager], Texture2D: [texture], SpriteFrame: [frame],"
         "  SharedBufferManager: [shared, manager.getRenderInfoMgr(), manager.getAttachInfoMgr()]};"
         "sweepFresh = [() => new middleware.Texture2D(), () => new middleware.SpriteFrame(),"
         "  () => new middleware.SharedBufferManager(1), () => middleware.MiddlewareManager.getInstance(),"
         "  () => middleware.MiddlewareManager.getInstance().getRenderInfoMgr()];"
         // The process-wide manager ends and comes back under the calls.
         "sweepEffect = () => { middleware.MiddlewareManager.getInstance().update(0.1);"
         "  middleware.MiddlewareManager.destroyInstance(); };");
    EXPECT_GT(number("middlewareNames.length"), 3);
    EXPECT_GT(sweepCalls("sweep(middleware, middlewareNames, middlewareExtra, [])"), 10000);
    EXPECT_EQ(text("var again = middleware.MiddlewareManager.getInstance(); again.update(0.1); again.render(0.1);"
                   "typeof again.getBufferCount(0)"),
              "number");
}

// The size of a mesh buffer follows its vertex format: a format script names that is no vertex
// format makes none (it asked for petabytes at the largest numbers).
TEST_F(HostileTwoDSweep, OnlyVertexFormatsMakeMiddlewareMeshBuffers) {
    eval("var mgr = middleware.MiddlewareManager.getInstance();");
    expectAll({
        {"[8, 2147483647, -1, 0].map(f => [mgr.getBufferCount(f), mgr.getVBTypedArray(f, 0)].join('/')).join()",
         "0/,0/,0/,0/"},
        {"[6, 7].map(f => [mgr.getBufferCount(f), mgr.getVBTypedArray(f, 0) instanceof Float32Array].join('/')).join()",
         "1/true,1/true"},
    });
}

TEST_F(HostileTwoDSweep, PooledBuffersRefuseBadValues) {
    eval("var dopNs = {NativeBufferAllocator: jsb.NativeBufferAllocator, NativeBufferPool: jsb.NativeBufferPool};"
         "var allocator = new jsb.NativeBufferAllocator(1); allocator.alloc(0, 16);"
         "var pool = new jsb.NativeBufferPool(2, 4, 16); pool.allocateNewChunk();"
         "sweepFresh = [() => new jsb.NativeBufferAllocator(3), () => new jsb.NativeBufferPool(4, 2, 8),"
         "  () => allocator.alloc(1, 8)];");
    EXPECT_GT(sweepCalls("sweep(dopNs, Object.keys(dopNs), {NativeBufferAllocator: [allocator],"
                         " NativeBufferPool: [pool]}, [])"),
              1000);
    EXPECT_EQ(text("new Uint8Array(pool.allocateNewChunk()).length"), "256");
}

} // namespace
} // namespace ox::test
