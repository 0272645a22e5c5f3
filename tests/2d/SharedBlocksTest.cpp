#include "2d/Batcher2d.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/UIMeshBuffer.h"
#include "TwoDFixture.h"

namespace ox::twod::test {
namespace {

class SharedBlocksTest : public TwoDFixture {};

TEST_F(SharedBlocksTest, EntityBlockIsSharedBothWaysAndDetachedWhenTheEntityDies) {
    IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::STATIC));
    engine->getGlobalObject()->setProperty("entityBlock", se::Value(entity->getEntitySharedBufferForJS()));
    EXPECT_EQ(eval("entityBlock.byteLength"), 12.0);
    EXPECT_EQ(eval("var v = new DataView(entityBlock); v.getUint32(0, true) + v.getUint32(4, true) + v.getUint8(10)"),
              static_cast<double>(0xFFFFFFFFU));
    EXPECT_EQ(entity->getOpacity(), 1.0F);
    EXPECT_TRUE(entity->getColorDirty());

    eval("v.setUint32(0, 0x80000001, true); v.setUint8(7, 51); v.setUint8(8, 4); v.setUint8(9, 2); v.setUint8(10, 3); 0");
    EXPECT_EQ(entity->getPriority(), 0x80000001U);
    EXPECT_FLOAT_EQ(entity->getColorAlpha(), 0.2F);
    EXPECT_TRUE(entity->getIsSubMask());
    EXPECT_TRUE(entity->getIsMaskInverted());
    EXPECT_FALSE(entity->getIsMask()) << "mode 4 is a sub-mask, not a mask";
    EXPECT_EQ(entity->getFillColorType(), 2);
    EXPECT_TRUE(entity->getEnabled());
    EXPECT_TRUE(entity->getUseLocal());

    entity->setUseLocal(false);
    entity->block().colorR = 9;
    EXPECT_EQ(eval("v.getUint8(10) * 1000 + v.getUint8(4)"), 1009.0);

    entity = nullptr;
    EXPECT_EQ(eval("entityBlock.byteLength"), 0.0);
    eval("try { v.setUint8(4, 1); } catch (e) {} 0");
}

TEST_F(SharedBlocksTest, DrawInfoHeadIsSharedBothWaysAndDetachedWhenTheDrawInfoDies) {
    IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
    engine->getGlobalObject()->setProperty("head", se::Value(drawInfo->getAttrSharedBufferForJS()));
    EXPECT_EQ(eval("head.byteLength"), 28.0);
    EXPECT_EQ(eval("new Uint8Array(head).reduce((a, b) => a + b, 0)"), 0.0);
    eval(R"(var h = new DataView(head);
        h.setUint8(0, 2); h.setUint8(1, 1); h.setUint8(2, 3); h.setUint8(3, 9);
        h.setUint16(4, 7, true); h.setUint16(6, 0xFFFE, true);
        h.setUint32(8, 100, true); h.setUint32(12, 200, true); h.setUint32(16, 4, true);
        h.setUint32(20, 6, true); h.setUint32(24, 0xDEADBEEF, true); 0)");
    EXPECT_EQ(drawInfo->getDrawInfoType(), RenderDrawInfoType::MIDDLEWARE);
    EXPECT_TRUE(drawInfo->getVertDirty());
    EXPECT_TRUE(drawInfo->getIsMeshBuffer());
    EXPECT_TRUE(drawInfo->isVertexPositionInWorld());
    EXPECT_EQ(drawInfo->getStride(), 9);
    EXPECT_EQ(drawInfo->getBufferId(), 7);
    EXPECT_EQ(drawInfo->getAccId(), 0xFFFE);
    EXPECT_EQ(drawInfo->getVertexOffset(), 100U);
    EXPECT_EQ(drawInfo->getIndexOffset(), 200U);
    EXPECT_EQ(drawInfo->getVbCount(), 4U);
    EXPECT_EQ(drawInfo->getIbCount(), 6U);
    EXPECT_EQ(drawInfo->getDataHash(), 0xDEADBEEFU);

    drawInfo->setVertDirty(false);
    drawInfo->setIndexOffset(12345);
    EXPECT_EQ(eval("h.getUint8(1) * 100000 + h.getUint32(12, true)"), 12345.0);

    drawInfo = nullptr;
    EXPECT_EQ(eval("head.byteLength"), 0.0);
}

TEST_F(SharedBlocksTest, MeshBufferLayoutBlockFromScriptIsSharedBothWaysAndOutlivesScriptsReference) {
    IntrusivePtr<UIMeshBuffer> mb(new UIMeshBuffer());
    mb->initialize(std::vector<gfx::Attribute>(Batcher2d::defaultAttributes()));
    eval("var meta = new Uint32Array(4); meta[0] = 360; meta[1] = 10; 0");
    SharedBytes block;
    ASSERT_TRUE(sharedBytesFromScript(global("meta"), &block));
    ASSERT_TRUE(mb->syncSharedBufferToNative(std::move(block)));
    EXPECT_EQ(mb->getByteOffset(), 360U);
    EXPECT_EQ(mb->getVertexOffset(), 10U);
    mb->setIndexOffset(7);
    eval("meta[3] = 1; 0");
    EXPECT_EQ(eval("meta[2]"), 7.0);
    EXPECT_TRUE(mb->getDirty());

    // Script lets go of the block; the mesh buffer still holds the memory it points into.
    eval("meta = null; 0");
    collectGarbage();
    mb->setIndexOffset(9);
    EXPECT_EQ(mb->getIndexOffset(), 9U);
}

TEST_F(SharedBlocksTest, OnlyBuffersAndTheirViewsAreTakenAsBytes) {
    eval("var backing = new ArrayBuffer(32); var floats = new Float32Array(backing, 8, 2); floats[0] = 1.5; 0");
    SharedBytes bytes;
    ASSERT_TRUE(sharedBytesFromScript(global("floats"), &bytes));
    EXPECT_EQ(bytes.byteLength, 8U);
    EXPECT_EQ(bytes.get<float>(0), 1.5F) << "the view's byte offset is kept";
    EXPECT_EQ(bytes.count<float>(), 2U);

    for (const char *source : {"5", "'text'", "({byteLength: 1 << 30})", "undefined", "[1, 2, 3]"}) {
        SharedBytes refused;
        refused.byteLength = 77;
        EXPECT_FALSE(sharedBytesFromScript(se::test::runScript(source).value, &refused)) << source;
        EXPECT_TRUE(refused.empty()) << source;
    }
    IntrusivePtr<UIMeshBuffer> mb(new UIMeshBuffer());
    EXPECT_FALSE(mb->syncSharedBufferToNative(scriptBytes<uint32_t>({1, 2, 3}))) << "a block under 16 bytes";
    mb->setIndexOffset(5);
    EXPECT_EQ(mb->getIndexOffset(), 0U) << "without a block nothing is written and counters read 0";
}

} // namespace
} // namespace ox::twod::test
