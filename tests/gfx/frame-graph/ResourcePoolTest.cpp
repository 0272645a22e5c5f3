#include "gfx/frame-graph/FrameGraphFixture.h"

namespace ox::framegraph::test {
namespace {

using B = PassNodeBuilder;

class ResourcePoolTest : public FrameGraphTest {
protected:
    size_t created(const char *kind) { return recorder().log().count(std::string(kind) + ".doInit"); }
    size_t deleted(const char *kind) { return recorder().log().count(std::string(kind) + ".delete"); }

    gfx::Texture *writtenBy(size_t devicePass, const TextureHandle &handle) const {
        return graph.getDevicePasses().at(devicePass)->getResourceTable().getWrite(handle);
    }
};

TEST_F(ResourcePoolTest, DisjointLifetimesShareATextureOverlappingOnesDoNot) {
    auto &pool = Texture::Allocator::getInstance();
    ASSERT_EQ(pool.objectCount(), 0U);
    {
        TextureHandle t1;
        TextureHandle t2;
        addPass("A", [&](B &b) { t1 = b.write(transient(b, "T1"), color()); });
        addPass("B", [&](B &b) {
            b.read(t1);
            b.write(importTarget("I1"), color());
        });
        addPass("C", [&](B &b) { t2 = b.write(transient(b, "T2"), color()); });
        addPass("D", [&](B &b) {
            b.read(t2);
            b.write(importTarget("I2"), color());
        });
        compileAndExecute();
        ASSERT_NE(writtenBy(0, t1), nullptr);
        EXPECT_EQ(writtenBy(0, t1), writtenBy(2, t2));
        // Imported textures keep their own object and never reach the pool.
        EXPECT_EQ(writtenBy(1, TextureHandle(pass("B")->getWrites()[0])), owned[0].get());
        EXPECT_EQ(pool.objectCount(), 1U);
        graph.reset();
    }
    {
        TextureHandle t1;
        TextureHandle t2;
        addPass("A", [&](B &b) { t1 = b.write(transient(b, "T1"), color()); });
        addPass("B", [&](B &b) {
            b.read(t1);
            t2 = b.write(transient(b, "T2"), color());
        });
        addPass("C", [&](B &b) {
            b.read(t2);
            b.write(importTarget("I"), color());
        });
        compileAndExecute();
        EXPECT_NE(writtenBy(0, t1), writtenBy(1, t2));
        EXPECT_EQ(pool.objectCount(), 2U);
    }
}

TEST_F(ResourcePoolTest, CollectExpiredKeepsRecentAndHandedOutObjects) {
    auto &pool = Texture::Allocator::getInstance();
    const gfx::TextureInfo info = textureInfo(8, 8);
    gfx::Texture *a = pool.allocate(info);
    gfx::Texture *b = pool.allocate(info);
    gfx::Texture *c = pool.allocate(info);
    ASSERT_TRUE(a && b && c);
    pool.recycle(a);
    for (int i = 0; i < 1799; ++i) pool.advanceAge();
    pool.collectExpired(1800);
    EXPECT_EQ(pool.objectCount(), 3U);
    pool.advanceAge();
    pool.collectExpired(1800);
    EXPECT_EQ(pool.objectCount(), 2U);
    EXPECT_EQ(deleted("Texture"), 1U);

    pool.recycle(c);
    pool.collectExpired(0);
    EXPECT_EQ(pool.objectCount(), 1U); // b is still handed out
    EXPECT_EQ(deleted("Texture"), 2U);
    pool.recycle(b);
    EXPECT_EQ(pool.allocate(info), b);
    pool.recycle(b);
}

// A texture whose hash a test can choose, to make framebuffer descriptions collide.
class ForgedTexture final : public gfx::Texture {
public:
    void forgeHash(uint32_t hash) { _hash = hash; }

protected:
    void doInit(const gfx::TextureInfo &) override {}
    void doInit(const gfx::TextureViewInfo &) override {}
    void doDestroy() override {}
    void doResize(uint32_t, uint32_t, uint32_t) override {}
    void doInit(const gfx::SwapchainTextureInfo &) override {}
};

uint32_t inverse(uint32_t odd) {
    uint32_t x = odd;
    for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
    return x;
}

uint32_t rotr(uint32_t v, int r) { return (v >> r) | (v << (32 - r)); }

// The value v for which hashCombine(seed, v) gives `out`.
uint32_t uncombine(uint32_t seed, uint32_t out) {
    uint32_t s = rotr((out - 0xE6546B64U) * inverse(5), 13);
    uint32_t k = rotr((s ^ seed) * inverse(0x1B873593U), 15);
    return k * inverse(0xCC9E2D51U);
}

TEST_F(ResourcePoolTest, FramebufferHashCollisionNeverSharesAFramebuffer) {
    auto a = hold(new ForgedTexture());
    auto b = hold(new ForgedTexture());
    a->initialize(textureInfo(8, 8));
    b->initialize(textureInfo(8, 8));
    const uint32_t target = gfx::hashCombine(gfx::hashCombine(1, a->getObjectID()), a->getHash());
    b->forgeHash(uncombine(gfx::hashCombine(1, b->getObjectID()), target));
    gfx::FramebufferInfo overA;
    overA.colorTextures = {a.get()};
    gfx::FramebufferInfo overB;
    overB.colorTextures = {b.get()};
    ASSERT_EQ(gfx::Framebuffer::computeHash(overA), gfx::Framebuffer::computeHash(overB));

    auto &pool = Framebuffer::Allocator::getInstance();
    gfx::Framebuffer *first = pool.allocate(overA);
    pool.recycle(first);
    gfx::Framebuffer *second = pool.allocate(overB);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getColorTextures(), gfx::TextureList{b.get()});
    pool.recycle(second);
    EXPECT_EQ(pool.allocate(overA), first);
    pool.recycle(first);
}

TEST_F(ResourcePoolTest, SteadyFramesCreateNoGfxObjects) {
    auto frame = [this](gfx::Texture *target) {
        TextureHandle scene;
        TextureHandle post;
        addPass("Scene", [&](B &b) {
            scene = b.write(transient(b, "Scene"), color());
            b.write(b.createResource<Texture>(name("Depth"), textureInfo(64, 32, gfx::Format::DEPTH_STENCIL)),
                    depthStencil());
        });
        addPass("Post", [&](B &b) {
            b.read(scene);
            post = b.write(transient(b, "Post"), color());
        });
        addPass("Blit", [&](B &b) {
            b.read(post);
            b.markSideEffect();
        });
        graph.present(post, target, false);
        compileAndExecute();
        graph.reset();
    };
    auto target = makeTexture(64, 32);
    frame(target.get());
    EXPECT_EQ(created("Texture"), 4U); // the target and three pooled ones
    EXPECT_EQ(created("RenderPass"), 2U);
    EXPECT_EQ(created("Framebuffer"), 2U);
    recorder().log().clear();
    for (int i = 1; i < 300; ++i) frame(target.get());
    for (const char *kind : {"Texture", "RenderPass", "Framebuffer", "Buffer"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(created(kind), 0U);
        EXPECT_EQ(deleted(kind), 0U);
    }
    EXPECT_EQ(recorder().log().count("CommandBuffer.blitTexture"), 299U);
}

TEST_F(ResourcePoolTest, DestroyingTheDeviceEmptiesThePools) {
    addPass("A", [&](B &b) {
        b.write(transient(b, "T"), color());
        b.markSideEffect();
    });
    compileAndExecute();
    graph.reset();
    ASSERT_EQ(Texture::Allocator::getInstance().objectCount(), 1U);
    device->destroy();
    EXPECT_EQ(Texture::Allocator::getInstance().objectCount(), 0U);
    EXPECT_EQ(RenderPass::Allocator::getInstance().objectCount(), 0U);
    EXPECT_EQ(Framebuffer::Allocator::getInstance().objectCount(), 0U);
    EXPECT_EQ(deleted("Texture"), 1U);
    EXPECT_EQ(recorder().log().count("Texture.doDestroy"), 1U);
    delete device;
    deviceDestroyed = true;
    // Without a device nothing is made, and the key asked for is not kept.
    EXPECT_EQ(Texture::Allocator::getInstance().allocate(textureInfo(8, 8)), nullptr);
    EXPECT_EQ(Texture::Allocator::getInstance().keyCount(), 0U);
}

} // namespace
} // namespace ox::framegraph::test
