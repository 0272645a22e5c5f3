#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/UIModelProxy.h"
#include "TwoDFixture.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox::twod::test {
namespace {

class UIModelProxyTest : public TwoDFixture {
protected:
    void SetUp() override {
        TwoDFixture::SetUp();
        node = new Node();
        entity = new RenderEntity(RenderEntityType::DYNAMIC);
        entity->setNode(node);
        proxy = new UIModelProxy();
        proxy->initModel(node);
    }
    void TearDown() override {
        proxy = nullptr;
        entity = nullptr;
        node = nullptr;
        TwoDFixture::TearDown();
    }
    RenderDrawInfo *addDrawInfo() {
        IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
        drawInfo->setDrawInfoType(1);
        drawInfo->setMaterial(material());
        entity->addDynamicRenderDrawInfo(drawInfo);
        return drawInfo;
    }

    IntrusivePtr<Node> node;
    IntrusivePtr<RenderEntity> entity;
    IntrusivePtr<UIModelProxy> proxy;
};

TEST_F(UIModelProxyTest, ActivatingAddsSubModelsOnlyForNewDrawInfos) {
    addDrawInfo();
    addDrawInfo();
    proxy->activeSubModels();
    scene::Model *model = proxy->getModel();
    ASSERT_EQ(model->getSubModels().size(), 2U);
    const IntrusivePtr<scene::SubModel> first = model->getSubModels()[0];
    addDrawInfo();
    proxy->activeSubModels();
    ASSERT_EQ(model->getSubModels().size(), 3U);
    EXPECT_EQ(model->getSubModels()[0], first) << "existing sub-models stay untouched";
    EXPECT_EQ(model->getSubModels()[2]->getInputAssembler()->getVertexBuffers()[0]->getSize(), 65535U * 32U);
}

TEST_F(UIModelProxyTest, UploadSendsWhatWasWrittenWithinItsBuffersAndData) {
    RenderDrawInfo *drawInfo = addDrawInfo();
    proxy->activeSubModels();
    gfx::InputAssembler *ia = proxy->getModel()->getSubModels()[0]->getInputAssembler();
    drawInfo->setVDataBuffer(scriptBytes(std::vector<float>(8 * 3, 1.0F)));
    drawInfo->setIDataBuffer(scriptBytes<uint16_t>({0, 1, 2}));
    drawInfo->setVertexOffset(3);
    drawInfo->setIndexOffset(3);
    proxy->uploadData();
    EXPECT_EQ(ia->getVertexBuffers()[0]->getSize(), 96U);
    EXPECT_EQ(ia->getIndexCount(), 3U);
    EXPECT_EQ(drawInfo->getModel(), proxy->getModel()) << "the first model draw info gets the proxy's model";

    drawInfo->setVertexOffset(4); // 128 bytes of 96 handed over
    proxy->uploadData();
    EXPECT_EQ(ia->getVertexCount(), 3U);
    drawInfo->setVertexOffset(70000);
    proxy->uploadData();
    EXPECT_EQ(ia->getVertexBuffers()[0]->getSize(), 96U);
    proxy->clear();
    EXPECT_EQ(ia->getVertexCount() + ia->getIndexCount(), 0U);
}

TEST_F(UIModelProxyTest, AttachingModelsNeedsOnePerDrawInfo) {
    RenderDrawInfo *a = addDrawInfo();
    RenderDrawInfo *b = addDrawInfo();
    IntrusivePtr<scene::Model> models[3] = {new scene::Model(), new scene::Model(), new scene::Model()};
    for (auto &m : models) proxy->updateModels(m);
    proxy->attachDrawInfo();
    EXPECT_EQ(a->getModel(), nullptr) << "two draw infos, three models";
    proxy->clearModels();
    proxy->updateModels(models[0]);
    proxy->updateModels(models[1]);
    proxy->attachDrawInfo();
    EXPECT_EQ(a->getModel(), models[0].get());
    EXPECT_EQ(b->getModel(), models[1].get());
}

} // namespace
} // namespace ox::twod::test
