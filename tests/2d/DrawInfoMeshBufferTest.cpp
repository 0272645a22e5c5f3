#include "2d/Batcher2d.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/UIMeshBuffer.h"
#include "TwoDFixture.h"
#include "scene/Model.h"

namespace ox::twod::test {
namespace {

class DrawInfoMeshBufferTest : public TwoDFixture {
protected:
    IntrusivePtr<UIMeshBuffer> meshBuffer() {
        IntrusivePtr<UIMeshBuffer> mb(new UIMeshBuffer());
        mb->initialize(std::vector<gfx::Attribute>(Batcher2d::defaultAttributes()), true);
        return mb;
    }
};

// The type-dependent slot holds one thing at a time: each writer replaces what it held, and each
// reader gives only its own kind, whatever the type says now.
TEST_F(DrawInfoMeshBufferTest, TheTypeSlotHoldsOneKindAtATime) {
    IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
    IntrusivePtr<scene::Model> model(new scene::Model());
    IntrusivePtr<Node> node(new Node());
    drawInfo->setModel(model);
    drawInfo->setDrawInfoType(1);
    EXPECT_EQ(drawInfo->getModel(), nullptr) << "a model set on a component draw info is not stored";
    drawInfo->setModel(model);
    EXPECT_EQ(drawInfo->getModel(), model.get());
    drawInfo->setDrawInfoType(3);
    EXPECT_EQ(drawInfo->getModel(), model.get()) << "the slot is read whatever the type";
    EXPECT_EQ(drawInfo->getSubNode(), nullptr) << "a model is never read as a node";
    drawInfo->setSubNode(node);
    EXPECT_EQ(drawInfo->getModel(), nullptr);
    EXPECT_EQ(drawInfo->getSubNode(), node.get());
    drawInfo->setDrawInfoType(0);
    EXPECT_EQ(drawInfo->getSubNode(), node.get());
    EXPECT_TRUE(drawInfo->getRender2dBuffer().empty());
    drawInfo->setRender2dBufferToNative(scriptBytes<float>({1, 2, 3}));
    EXPECT_EQ(drawInfo->getSubNode(), nullptr);
    EXPECT_EQ(drawInfo->getRender2dBuffer().count<float>(), 3U);
}

TEST_F(DrawInfoMeshBufferTest, ClearingStaticDrawInfosKeepsTypeWorldFlagAndMeshBuffer) {
    IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::STATIC));
    IntrusivePtr<UIMeshBuffer> mb = meshBuffer();
    RenderDrawInfo *drawInfo = entity->getStaticRenderDrawInfo(1);
    drawInfo->head() = DrawInfoHead{3, 1, 3, 9, 4, 5, 6, 7, 8, 9, 10};
    drawInfo->setMeshBuffer(mb);
    entity->setStaticDrawInfoSize(2);
    entity->clearStaticRenderDrawInfos();
    EXPECT_EQ(entity->getStaticDrawInfoSize(), 0);
    const DrawInfoHead &h = drawInfo->head();
    EXPECT_EQ(h.drawInfoType, 3);
    EXPECT_EQ(h.flags, 2) << "the world-space flag stays, the own-buffer flag goes";
    EXPECT_EQ(drawInfo->getMeshBuffer(), mb.get());
    EXPECT_EQ(h.vertDirty + h.stride + h.bufferId + h.accId + h.vertexOffset + h.indexOffset + h.vbCount + h.ibCount +
                  h.dataHash,
              0U);
    EXPECT_EQ(entity->getStaticRenderDrawInfo(4), nullptr);
    entity->setStaticDrawInfoSize(200);
    EXPECT_EQ(entity->getRenderDrawInfosSize(), 4U) << "a static entity never reads past its four draw infos";
}

TEST_F(DrawInfoMeshBufferTest, TheNodeHoldsItsEntityAndTheEntityForgetsANodeThatEnds) {
    // Dropped together, node and entity both go: the draw info is the test's alone again.
    IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
    {
        IntrusivePtr<Node> node(new Node());
        IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::DYNAMIC));
        entity->addDynamicRenderDrawInfo(drawInfo);
        entity->setNode(node);
    }
    EXPECT_EQ(drawInfo->getRefCount(), 1U) << "the entity went with its node";

    // Kept alone, the entity lets its node end (the child loses its parent) and forgets it.
    IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::DYNAMIC));
    IntrusivePtr<Node> child(new Node());
    {
        IntrusivePtr<Node> node(new Node());
        node->addChild(child);
        entity->setNode(node);
    }
    EXPECT_EQ(child->getParent(), nullptr) << "the node ended";
    EXPECT_EQ(entity->getNode(), nullptr);

    // Held only by the node it leaves, the entity survives the move.
    Node *first = new Node();
    first->addRef();
    RenderEntity *held = new RenderEntity(RenderEntityType::DYNAMIC);
    held->setNode(first);
    IntrusivePtr<Node> other(new Node());
    held->setNode(other);
    first->release();
    EXPECT_EQ(other->getUserData(), held);
    EXPECT_EQ(held->getNode(), other.get());

    // A node given another entity: the first one forgets it.
    IntrusivePtr<RenderEntity> kept(held);
    entity->setNode(other);
    EXPECT_EQ(kept->getNode(), nullptr);
    EXPECT_EQ(other->getUserData(), entity.get());
}

TEST_F(DrawInfoMeshBufferTest, OwnBuffersUploadTheirCountsOnlyWhenTheDataHoldsThem) {
    IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
    gfx::InputAssembler *ia = drawInfo->requestIA(device);
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->getVertexBuffers()[0]->getSize(), 108U);
    EXPECT_EQ(ia->getIndexBuffer()->getSize(), 6U);
    drawInfo->setVbCount(10);
    drawInfo->setIbCount(12);
    drawInfo->setVDataBuffer(scriptBytes(std::vector<float>(90, 0.5F)));
    drawInfo->setIDataBuffer(scriptBytes(std::vector<uint16_t>(12, 3)));
    EXPECT_TRUE(drawInfo->uploadBuffers());
    EXPECT_EQ(ia->getVertexBuffers()[0]->getSize(), 360U);
    EXPECT_EQ(ia->getIndexBuffer()->getSize(), 24U);
    EXPECT_EQ(lastUpload(ia->getIndexBuffer()).size(), 24U);

    drawInfo->setIndexOffset(6);
    drawInfo->setIbCount(6);
    EXPECT_TRUE(drawInfo->uploadBuffers());
    EXPECT_EQ(lastUpload(ia->getIndexBuffer()).size(), 24U) << "a range from index 6 needs the 6 indices before it";
    drawInfo->setIndexOffset(7);
    EXPECT_FALSE(drawInfo->uploadBuffers()) << "13 indices of 12 handed over";

    drawInfo->setIndexOffset(0);
    drawInfo->setVbCount(11); // 396 bytes from 360 handed over
    EXPECT_FALSE(drawInfo->uploadBuffers());
    EXPECT_EQ(ia->getVertexBuffers()[0]->getSize(), 360U);
    drawInfo->setVbCount(0);
    EXPECT_FALSE(drawInfo->uploadBuffers());
}

TEST_F(DrawInfoMeshBufferTest, MeshBufferUploadsTheBytesWrittenWhenDirty) {
    IntrusivePtr<UIMeshBuffer> mb = meshBuffer();
    EXPECT_EQ(mb->getVertexFormatBytes(), 36U);
    gfx::InputAssembler *ia = mb->requireFreeIA(device);
    ASSERT_NE(ia, nullptr);
    gfx::Buffer *vb = ia->getVertexBuffers()[0];
    gfx::Buffer *ib = ia->getIndexBuffer();
    EXPECT_EQ(vb->getSize(), 108U);

    mb->setVData(scriptBytes(std::vector<uint8_t>(2000, 1)));
    mb->setIData(scriptBytes(std::vector<uint16_t>(64, 2)));
    mb->setByteOffset(1000);
    mb->setIndexOffset(6);
    mb->uploadBuffers();
    EXPECT_EQ(vb->getSize(), 108U) << "not dirty: nothing uploaded";

    mb->setDirty(true);
    mb->uploadBuffers();
    EXPECT_EQ(vb->getSize(), 1000U);
    EXPECT_EQ(lastUpload(vb).size(), 1000U);
    EXPECT_EQ(lastUpload(ib).size(), 12U) << "index offset x 2 bytes, not the buffer's size";
    EXPECT_FALSE(mb->getDirty());
    mb->reset();
    EXPECT_EQ(mb->getIndexOffset(), 0U);
    EXPECT_EQ(mb->getByteOffset(), 1000U);

    // Counters past the arrays send only what the arrays hold.
    mb->setVData(scriptBytes(std::vector<uint8_t>(400, 7)));
    mb->setByteOffset(4000);
    mb->setIndexOffset(0xFFFFFFFFU);
    mb->setDirty(true);
    mb->uploadBuffers();
    EXPECT_EQ(lastUpload(vb), std::vector<uint8_t>(400, 7));
    EXPECT_EQ(lastUpload(ib).size(), 128U);
}

} // namespace
} // namespace ox::twod::test
