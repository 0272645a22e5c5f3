#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../scene/SceneFixture.h"
#include "2d/Batcher2d.h"
#include "2d/Services2d.h"
#include "2d/UIMeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"

namespace ox::middleware {
namespace {

// A display that notes its calls in a shared log and writes one quad into its format's buffer.
class LoggingDisplay final : public IMiddleware {
public:
    LoggingDisplay(std::string name, std::vector<std::string> *log, int format = VF_XYZUVC)
    : _name(std::move(name)), _log(log), _format(format) {}
    void update(float) override { _log->push_back("update " + _name); }
    void render(float) override {
        _log->push_back("render " + _name);
        MeshBuffer *mb = MiddlewareManager::getInstance()->getMeshBuffer(_format);
        const size_t bytes = 4 * static_cast<size_t>(_format) * 4;
        mb->getVB().reserve(bytes);
        mb->getVB().move(bytes);
        for (uint16_t i : {0, 1, 2, 1, 3, 2}) mb->getIB().writeUint16(i);
    }

private:
    std::string _name;
    std::vector<std::string> *_log;
    int _format;
};

class MiddlewareManagerTest : public scene::test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The root again, this time with the real 2D batcher the manager hands its buffers to.
        rig.root.reset();
        install2dServices();
        rig.root = std::make_unique<Root>(device);
        rig.root->initialize(nullptr);
        ASSERT_TRUE(rig.root->setRenderPipeline(nullptr));
        mgr = MiddlewareManager::getInstance();
    }
    void TearDown() override {
        MiddlewareManager::destroyInstance();
        SceneFixture::TearDown();
    }
    Batcher2d *batcher() const { return dynamic_cast<Batcher2d *>(rig.root->getBatcher2D()); }

    MiddlewareManager *mgr{nullptr};
    std::vector<std::string> log;
};

TEST_F(MiddlewareManagerTest, QueuedAddsAndRemovesTakeEffectInOrderAtTheirPass) {
    LoggingDisplay a("a", &log);
    LoggingDisplay b("b", &log);
    LoggingDisplay c("c", &log);
    mgr->addTimer(&a);
    mgr->addTimer(&b);
    mgr->removeTimer(&b);
    mgr->addTimer(&c);
    mgr->addTimer(&a);
    mgr->update(0.1F);
    EXPECT_EQ(mgr->updateList(), (std::vector<IMiddleware *>{&a, &c}));

    // Added between update and render: waits for the next update. Removed: gone at render.
    mgr->addTimer(&b);
    mgr->removeTimer(&a);
    mgr->render(0.1F);
    mgr->update(0.1F);
    mgr->render(0.1F);
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "update c", "render c", "update c", "update b",
                                             "render c", "render b"}));
}

TEST_F(MiddlewareManagerTest, ADisplayGoingAwayLeavesTheManagerAtOnce) {
    auto *gone = new LoggingDisplay("gone", &log);
    LoggingDisplay kept("kept", &log);
    mgr->addTimer(gone);
    mgr->addTimer(&kept);
    mgr->update(0);
    mgr->removeTimer(gone);
    delete gone;
    mgr->addTimer(&kept);
    mgr->render(0);
    mgr->update(0);
    EXPECT_EQ(mgr->updateList(), (std::vector<IMiddleware *>{&kept}));
    EXPECT_EQ(log, (std::vector<std::string>{"update gone", "update kept", "render kept", "update kept"}));
}

TEST_F(MiddlewareManagerTest, RenderUploadsEachFormatAndHandsItsBuffersToTheBatcher) {
    LoggingDisplay one("one", &log, VF_XYZUVC);
    LoggingDisplay two("two", &log, VF_XYZUVCC);
    EXPECT_EQ(mgr->getVBTypedArray(7, 0), nullptr);
    EXPECT_EQ(mgr->getVBTypedArrayLength(7, 0), 0U);
    EXPECT_EQ(mgr->getBufferCount(6), 1);
    EXPECT_EQ(mgr->getIBTypedArray(6, -1), nullptr);
    EXPECT_EQ(mgr->getIBTypedArray(6, 1), nullptr);
    mgr->addTimer(&one);
    mgr->addTimer(&two);
    mgr->getMeshBuffer(7);
    mgr->update(0);
    mgr->render(0);

    struct Expect {
        int format;
        uint16_t accessor;
    };
    for (Expect e : {Expect{6, 0xFFFE}, Expect{7, 0xFFFF}}) {
        SCOPED_TRACE(e.format);
        const size_t vertexBytes = 4 * static_cast<size_t>(e.format) * 4;
        EXPECT_EQ(mgr->getVBTypedArrayLength(e.format, 0), vertexBytes);
        EXPECT_EQ(mgr->getIBTypedArrayLength(e.format, 0), 12U);
        EXPECT_NE(mgr->getVBTypedArray(e.format, 0), nullptr);
        UIMeshBuffer *ui = batcher()->getMeshBuffer(e.accessor, 0);
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(ui, mgr->getMeshBuffer(e.format)->getUIMeshBuffer());
        EXPECT_EQ(ui->getByteOffset(), vertexBytes);
        EXPECT_EQ(ui->getIData().get<uint16_t>(4), 3);
    }
}

// Writes quads the way skeletal displays do: reserve a quad's vertices, and when the reserve
// reports full, number the next vertices from 0 in the new pair.
class QuadDisplay final : public IMiddleware {
public:
    explicit QuadDisplay(uint32_t quads) : _quads(quads) {}
    void update(float) override {}
    void render(float) override {
        MeshBuffer *mb = MiddlewareManager::getInstance()->getMeshBuffer(VF_XYZUVC);
        uint16_t first = 0;
        for (uint32_t q = 0; q < _quads; ++q) {
            if (mb->getVB().reserve(4 * 24)) first = 0;
            for (int v = 0; v < 4; ++v) {
                for (float f : {float(q), float(v), 0.0F, 0.0F, 0.0F}) mb->getVB().writeFloat32(f);
                mb->getVB().writeUint32(0xFFFFFFFF);
            }
            for (uint16_t i : {0, 1, 2, 1, 3, 2}) mb->getIB().writeUint16(static_cast<uint16_t>(first + i));
            first = static_cast<uint16_t>(first + 4);
        }
    }

private:
    uint32_t _quads;
};

TEST_F(MiddlewareManagerTest, SeventyThousandVerticesSplitIntoTwoPairsForTheBatcher) {
    QuadDisplay display(17500);
    mgr->addTimer(&display);
    mgr->update(0);
    mgr->render(0);
    ASSERT_EQ(mgr->getBufferCount(VF_XYZUVC), 2);
    constexpr uint32_t FIRST_PAIR_QUADS = 65535 / 4;
    for (uint32_t pair = 0; pair < 2; ++pair) {
        SCOPED_TRACE(pair);
        const uint32_t quads = pair == 0 ? FIRST_PAIR_QUADS : 17500 - FIRST_PAIR_QUADS;
        UIMeshBuffer *ui = batcher()->getMeshBuffer(0xFFFE, static_cast<uint16_t>(pair));
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(ui->getByteOffset(), quads * 4 * 24);
        EXPECT_EQ(mgr->getIBTypedArrayLength(VF_XYZUVC, static_cast<int>(pair)), quads * 12);
        // Each pair numbers its vertices from 0; its first quad is the one after the last of the pair before.
        EXPECT_EQ(ui->getIData().get<uint16_t>(0), 0);
        EXPECT_EQ(ui->getIData().get<uint16_t>(quads * 6 - 1), quads * 4 - 2);
        EXPECT_EQ(ui->getVData().get<float>(0), pair == 0 ? 0.0F : float(FIRST_PAIR_QUADS));
    }
}

TEST_F(MiddlewareManagerTest, UpdateRestartsTheAttachInfoWithAZeroWord) {
    IOTypedArray *attach = mgr->getAttachInfoMgr().getBuffer();
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->getCapacity(), SharedBufferManager::INITIAL_BYTES);
    attach->writeFloat32(5.0F);
    attach->writeFloat32(6.0F);
    mgr->update(0);
    EXPECT_EQ(attach->getCurPos(), 4U);
    EXPECT_EQ(attach->bytes().get<uint32_t>(0), 0U);
    EXPECT_NE(mgr->getRenderInfoMgr().getSharedBuffer(), nullptr);
    EXPECT_EQ(mgr->getRenderInfoMgr().getSharedBuffer()->getTypedArrayType(), se::Object::TypedArrayType::UINT32);

    int notified = 0;
    mgr->getAttachInfoMgr().setResizeCallback([&] { ++notified; });
    se::Object *before = mgr->getAttachInfoMgr().getSharedBuffer();
    attach->reserve(SharedBufferManager::INITIAL_BYTES);
    EXPECT_EQ(notified, 1);
    EXPECT_NE(mgr->getAttachInfoMgr().getSharedBuffer(), before);
}

TEST_F(MiddlewareManagerTest, ModuleIdsCountUpAndWrapAfter255) {
    uint8_t previous = MiddlewareManager::generateModuleID();
    bool wrapped = false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t id = MiddlewareManager::generateModuleID();
        EXPECT_EQ(id, static_cast<uint8_t>(previous + 1));
        wrapped = wrapped || (previous == 255 && id == 0);
        previous = id;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(MiddlewareManagerTest, ASecondInstanceAfterDestroyStartsEmpty) {
    LoggingDisplay a("a", &log);
    mgr->addTimer(&a);
    mgr->update(0);
    MiddlewareManager::destroyInstance();
    mgr = MiddlewareManager::getInstance();
    EXPECT_TRUE(mgr->updateList().empty());
}

} // namespace
} // namespace ox::middleware
