// The 2D binding module from script through the real engine: the blocks both sides read and write
// in place, the members that do more than forward, and hostile values script may hand over.
#include <cstring>

#include <gmock/gmock.h>

#include "2d/RenderDrawInfo.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "2d/UIMeshBuffer.h"
#include "bindings/auto/ModuleScriptTest.h"
#include "bindings/auto/jsb_2d_auto.h"
#include "bindings/manual/internal/ModulePlaces.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class TwoDModule : public ModuleScriptTest {
protected:
    void collect() {
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
    }
    template <typename T>
    T *nativeOf(const char *script) {
        se::Value v = eval(script);
        return v.isObject() ? static_cast<T *>(v.toObject()->getPrivateData()) : nullptr;
    }
};

TEST_F(TwoDModule, RegistersNineClassesAfterTheRenderGraphModule) {
    const auto &places = jsb_internal::modulePlaces();
    size_t twoD = 0;
    size_t render = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        if (std::strcmp(places[i].name, "register_all_2d") == 0) twoD = i;
        if (std::strcmp(places[i].name, "register_all_render") == 0) render = i;
    }
    EXPECT_EQ(twoD, render + 1);
    EXPECT_EQ(places[twoD].registrar, &register_all_2d);
    expectAll({
        {"['MeshBufferLayout', 'UIMeshBuffer', 'Render2dLayout', 'LocalDSBF', 'RenderDrawInfo', 'RenderEntity',"
         " 'UIModelProxy', 'RecordedRendererInfo', 'Batcher2d'].map(n => n2d[n].__isJSB).join()",
         "true,true,true,true,true,true,true,true,true"},
        {"var l = new n2d.MeshBufferLayout(1, 2); [l.byteOffset, l.vertexOffset, l.indexOffset, l.dirtyMark].join()",
         "0,0,0,0"},
        {"new n2d.Batcher2d() instanceof n2d.Batcher2d", "true"},
        {"var b = new n2d.Batcher2d(); b.getDefaultAttribute().map(a => a.name).join()",
         "a_position,a_texCoord,a_color"},
    });
    EXPECT_THAT(logOf("new n2d.RenderEntity()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    EXPECT_THAT(logOf("new n2d.Batcher2d(null, null)"), HasSubstr("Illegal arguments for construction of Batcher2d"));
}

TEST_F(TwoDModule, DrawInfoBlockIsSharedBothWays) {
    expectAll({
        {"var d = new n2d.RenderDrawInfo(); var ab = d.getAttrSharedBufferForJS(); var v = new DataView(ab);"
         "[ab.byteLength, d.getAttrSharedBufferForJS() === ab].join()",
         "28,true"},
        // Script writes, native reads.
        {"v.setUint8(0, 1); v.setUint8(3, 9); v.setUint16(4, 513, true); v.setUint32(24, 77, true);"
         "[d.drawInfoType, d.stride, d.bufferId, d.dataHash].join()",
         "1,9,513,77"},
        // Native writes, script reads, each at its offset.
        {"d.accId = 65537; d.vertexOffset = 5; d.indexOffset = 6; d.vbCount = 7; d.ibCount = 8; d.vertDirty = 3;"
         "[v.getUint16(6, true), v.getUint32(8, true), v.getUint32(12, true), v.getUint32(16, true),"
         " v.getUint32(20, true), v.getUint8(1)].join()",
         "1,5,6,7,8,1"},
        {"d.drawInfoType = 257; d.drawInfoType", "1"},
        {"v.setUint8(2, 2); d.isMeshBuffer = true; [v.getUint8(2), d.isVertexPositionInWorld()].join()", "3,true"},
        {"d.isMeshBuffer = false; [v.getUint8(2), d.isVertexPositionInWorld()].join()", "2,true"},
    });
    auto *native = nativeOf<RenderDrawInfo>("d");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->getDataHash(), 77U);
    native->setVbCount(42);
    EXPECT_EQ(text("v.getUint32(16, true)"), "42");
}

TEST_F(TwoDModule, EntityBlockIsSharedBothWays) {
    expectAll({
        {"var e = new n2d.RenderEntity(0); var eb = e.getEntitySharedBufferForJS(); var w = new DataView(eb);"
         "[eb.byteLength, e.getEntitySharedBufferForJS() === eb, w.getUint32(4, true), e.getOpacity()].join()",
         "12,true,4294967295,1"},
        {"w.setUint32(0, 0x80000001, true); w.setUint8(7, 51); [e.getPriority(), e.getColorAlpha().toFixed(6)].join()",
         "2147483649,0.200000"},
        {"w.setUint8(8, 4); [e.getIsMask(), e.getIsSubMask(), e.getIsMaskInverted()].join()", "false,true,true"},
        {"w.setUint8(8, 1); [e.getIsMask(), e.getIsSubMask(), e.getIsMaskInverted()].join()", "true,false,false"},
        {"w.setUint8(10, 1); e.setUseLocal(true); [w.getUint8(10), e.getUseLocal()].join()", "3,true"},
        {"e.setUseLocal(false); w.getUint8(10)", "1"},
        {"w.setUint8(9, 2); e.getFillColorType()", "2"},
        {"e.stencilStage = 258; e.stencilStage", "2"},
    });
}

TEST_F(TwoDModule, MeshBufferLayoutBlockIsSharedBothWays) {
    eval("var m = new n2d.UIMeshBuffer(); var lay = new Uint32Array([360, 10, 15, 1]);"
         "m.syncSharedBufferToNative(lay);");
    auto *native = nativeOf<UIMeshBuffer>("m");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->getByteOffset(), 360U);
    EXPECT_EQ(native->getIndexOffset(), 15U);
    EXPECT_TRUE(native->getDirty());
    EXPECT_EQ(text("m.reset(); lay.join()"), "360,10,0,1");
    // A block shorter than its four words is refused and the old one stays.
    EXPECT_THAT(logOf("m.syncSharedBufferToNative(new Uint32Array(3))"), HasSubstr("syncSharedBufferToNative"));
    EXPECT_EQ(text("lay[2] = 4; m.reset(); lay[2]"), "0");
    // The block stays alive for the mesh buffer after script lets go of it.
    eval("lay = null;");
    collect();
    native->setIndexOffset(9);
    EXPECT_EQ(native->getIndexOffset(), 9U);
}

TEST_F(TwoDModule, BlocksAreDetachedWhenTheirOwnerEnds) {
    eval("var ab = new n2d.RenderDrawInfo().getAttrSharedBufferForJS();"
         "var eb = new n2d.RenderEntity(1).getEntitySharedBufferForJS();");
    collect();
    collect();
    EXPECT_EQ(text("[ab.byteLength, eb.byteLength].join()"), "0,0");
}

TEST_F(TwoDModule, ScriptMemoryKeepsItsLengthAndNumbersAreRefused) {
    eval("var d = new n2d.RenderDrawInfo(); var f = new Float32Array(new ArrayBuffer(64), 16, 6); d.vbBuffer = f;");
    auto *native = nativeOf<RenderDrawInfo>("d");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->getVbBuffer().byteLength, 24U);
    // The data lives on after script drops and collects the array.
    eval("f = null;");
    collect();
    EXPECT_EQ(native->getVbBuffer().count<float>(), 6U);
    for (const char *bad : {"d.vbBuffer = 4096", "d.vbBuffer = [1, 2]", "d.ibBuffer = 'x'", "d.setRender2dBufferToNative(8)",
                            "new n2d.UIMeshBuffer().vData = 12345"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Error processing arguments")) << bad;
    }
    EXPECT_EQ(native->getVbBuffer().byteLength, 24U);
    EXPECT_EQ(text("d.vbBuffer"), "null");
    // A native data holder gives the bytes it holds, which outlive its destroy() for the draw info.
    eval("var h = new jsb.JSBNativeDataHolder(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8])); d.vbBuffer = h; h.destroy();"
         "var empty = new jsb.JSBNativeDataHolder(); new n2d.UIMeshBuffer().vData = empty;");
    EXPECT_EQ(native->getVbBuffer().byteLength, 8U);
    EXPECT_EQ(native->getVbBuffer().get<uint8_t>(7), 8U);
    EXPECT_EQ(logOf("d.vDataBuffer = empty; d.iDataBuffer = h"), "");
    EXPECT_EQ(native->getVDataBuffer().byteLength, 0U);
}

TEST_F(TwoDModule, ObjectSlotsTakeOnlyObjectsOfTheirClass) {
    expectAll({
        {"var d = new n2d.RenderDrawInfo(); d.texture = 123456; d.texture", "null"},
        {"d.material = {}; d.material", "null"},
        {"d.model = new jsb.Model(); d.model", "null"},
        // A member of one class called on an object of another finds no native object there:
        // nothing is read from or written into the entity as if it were a draw info.
        {"var e = new n2d.RenderEntity(0); var eb = new Uint8Array(e.getEntitySharedBufferForJS());"
         "var hash = Object.getOwnPropertyDescriptor(n2d.RenderDrawInfo.prototype, 'dataHash');"
         "hash.set.call(e, 0); n2d.RenderDrawInfo.prototype.setMeshBuffer.call(e, new n2d.UIMeshBuffer());"
         "[hash.get.call(e), n2d.RenderDrawInfo.prototype.getAttrSharedBufferForJS.call(e), Array.from(eb).join(' ')].join()",
         ",,0 0 0 0 255 255 255 255 0 0 0 0"},
    });
}

// The slot that depends on the draw info's type is one slot: the sub-node and the local positions
// are stored whatever the type and replace each other, a model only on a model draw info; each
// getter reads what the slot holds, whatever the type is now.
TEST_F(TwoDModule, TheTypeDependentSlotIsOneSlot) {
    eval("var d = new n2d.RenderDrawInfo(); var n = new jsb.Node('a'); var local = new Float32Array(6);"
         "d.setRender2dBufferToNative(local);");
    auto *native = nativeOf<RenderDrawInfo>("d");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->getRender2dBuffer().byteLength, 24U);
    expectAll({
        {"d.subNode = n; d.subNode === n", "true"},
        {"d.drawInfoType = 3; d.subNode === n", "true"},
        {"d.drawInfoType = 1; d.subNode === n", "true"},
        {"d.drawInfoType = 0; d.model = new jsb.Model(); [d.model, d.subNode === n].join()", ",true"},
        {"d.drawInfoType = 1; var model = new jsb.Model(); d.model = model; [d.model === model, d.subNode].join()", "true,"},
        {"d.drawInfoType = 3; d.model === model", "true"},
    });
    EXPECT_EQ(native->getRender2dBuffer().byteLength, 0U);
    eval("d.subNode = n; d.setRender2dBufferToNative(local);");
    EXPECT_EQ(native->getRender2dBuffer().byteLength, 24U);
    EXPECT_EQ(text("[d.subNode, d.model].join()"), ",");
}

TEST_F(TwoDModule, EntityDrawInfoLists) {
    expectAll({
        {"var s = new n2d.RenderEntity(0); var a = s.getStaticRenderDrawInfos();"
         "[a.length, s.staticDrawInfoSize, a[0] === s.getStaticRenderDrawInfos()[0], a[0] === s.getStaticRenderDrawInfo(0)].join()",
         "4,0,true,true"},
        {"s.staticDrawInfoSize = 258; [s.staticDrawInfoSize, s.getRenderDrawInfosSize()].join()", "2,2"},
        {"s.getStaticRenderDrawInfo(4)", "null"},
        {"var e = new n2d.RenderEntity(1); var x = new n2d.RenderDrawInfo(), y = new n2d.RenderDrawInfo();"
         "e.addDynamicRenderDrawInfo(x); e.addDynamicRenderDrawInfo(y); e.removeDynamicRenderDrawInfo();"
         "[e.getRenderDrawInfosSize(), e.getRenderDrawInfoAt(0) === x].join()",
         "1,true"},
        {"e.setDynamicRenderDrawInfo(y, 1); [e.getRenderDrawInfosSize(), e.getRenderDrawInfoAt(0) === x].join()", "1,true"},
        {"e.setDynamicRenderDrawInfo(y, 0); e.getRenderDrawInfoAt(0) === y", "true"},
    });
    // An inline draw info script holds outlives its entity.
    eval("var kept = s.getStaticRenderDrawInfo(1); s = null; a = null;");
    collect();
    EXPECT_EQ(text("kept.vbCount = 6; kept.vbCount"), "6");
}

TEST_F(TwoDModule, ValueRecordsAndLists) {
    expectAll({
        // The vector reads as a view over the record's own floats.
        {"var r = new n2d.Render2dLayout(); r.position = {x: 1, y: 2, z: 3}; var p = r.position;"
         "var pf = new Float32Array(p.underlyingData()); [Array.from(pf).join(' '), r.position === p].join()",
         "1 2 3,true"},
        {"pf[0] = 9; r.color = {x: 0.5, y: 0, z: 0, w: 1}; [new Float32Array(r.position.underlyingData())[0],"
         " new Float32Array(r.color.underlyingData())[3]].join()",
         "9,1"},
        {"var i = new n2d.RecordedRendererInfo(); var e = new n2d.RenderEntity(0); i.renderEntity = e; i.renderEntity === e",
         "true"},
    });
    EXPECT_THAT(logOf("r.position = 5"), HasSubstr("Error processing arguments"));
    EXPECT_EQ(text("Array.from(new Float32Array(r.position.underlyingData())).join(' ')"), "9 2 3");
    eval("var b = new n2d.Batcher2d(); var m = new n2d.UIMeshBuffer();");
    EXPECT_THAT(logOf("b.syncMeshBuffersToNative(0, new Float32Array(2))"), HasSubstr("syncMeshBuffersToNative"));
    EXPECT_THAT(logOf("b.syncMeshBuffersToNative(0, [m, 5])"), HasSubstr("syncMeshBuffersToNative"));
    EXPECT_EQ(logOf("b.syncMeshBuffersToNative(0, [m]); b.syncRootNodesToNative([]); n2d.Batcher2d.setSorting2DCount(2)"), "");
    EXPECT_THAT(logOf("new n2d.UIMeshBuffer().initialize()"), HasSubstr("wrong number of arguments: 0"));
    EXPECT_EQ(logOf("new n2d.UIMeshBuffer().initialize(b.getDefaultAttribute())"), "");
}

} // namespace
} // namespace ox::test
