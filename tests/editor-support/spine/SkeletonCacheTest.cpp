#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SpineSceneFixture.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "base/DeferredReleasePool.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonCache.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "spine/BoneData.h"
#include "spine/Bone.h"

namespace ox {
namespace {

using middleware::MiddlewareManager;

// Three slots over two blend modes, one with a dark colour; "wave" (0.5 s) turns the arm and
// fades slot a; "jump" (0.2 s) moves the root.
constexpr const char *kCachedSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 20}],
"slots": [{"name": "a", "bone": "arm", "attachment": "quad"},
          {"name": "b", "bone": "root", "attachment": "cloth", "blend": "additive"},
          {"name": "c", "bone": "root", "attachment": "quad", "dark": "204060", "blend": "additive"}],
"skins": [{"name": "default", "attachments": {
  "a": {"quad": {"width": 16, "height": 16}},
  "b": {"cloth": {"type": "mesh", "width": 32, "height": 32, "hull": 3,
        "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 5, 10]}},
  "c": {"quad": {"x": -20, "width": 8, "height": 8}}
}}],
"animations": {
  "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 120}]}},
           "slots": {"a": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 0.5, "color": "ff000040"}]}}},
  "jump": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 0.2, "x": 30}]}}}
}})";

using spinetest::Vertex;

std::vector<Vertex> verticesOf(const uint8_t *bytes, size_t byteCount) {
    std::vector<Vertex> out(byteCount / sizeof(Vertex));
    std::memcpy(out.data(), bytes, out.size() * sizeof(Vertex));
    return out;
}

class SkeletonCacheTest : public spinetest::SpineSceneTest {
protected:
    void SetUp() override {
        SpineSceneTest::SetUp();
        spinetest::registerAsset("hero", kCachedSkeleton, texture.get(), textureLoader);
    }
    static void resetBuffers() {
        MiddlewareManager::getInstance()->getMeshBuffer(7)->reset();
        MiddlewareManager::getInstance()->getAttachInfoMgr().getBuffer()->reset();
    }
    static std::vector<Vertex> written() {
        middleware::IOBuffer &vb = MiddlewareManager::getInstance()->getMeshBuffer(7)->getVB();
        return verticesOf(vb.getBuffer(), vb.getCurPos());
    }

};

// Frame i of the bake is the live pose after i + 1 steps of the bake's frame time.
TEST_F(SkeletonCacheTest, BakedFramesMatchLiveFrames) {
    IntrusivePtr<SkeletonAnimation> live = new SkeletonAnimation();
    live->initWithUUID("hero");
    live->setUseTint(true);
    live->setRenderEntity(entity);
    live->setAnimation(0, "wave", false);

    IntrusivePtr<SkeletonCache> cache = new SkeletonCache();
    cache->initWithUUID("hero");
    ASSERT_EQ(cache->buildAnimationData("fly"), nullptr);
    SkeletonCache::AnimationData *wave = cache->buildAnimationData("wave");
    ASSERT_NE(wave, nullptr);
    cache->updateToFrame("wave", -1);
    EXPECT_TRUE(wave->isComplete);
    ASSERT_GE(wave->getFrameCount(), 30U);
    ASSERT_LE(wave->getFrameCount(), 31U);

    for (size_t i = 0; i < wave->getFrameCount(); i += 7) {
        SCOPED_TRACE(i);
        resetBuffers();
        for (size_t step = i == 0 ? 0 : i - 6; step <= i; ++step) {
            live->update(SkeletonCache::FrameTime);
        }
        live->render(0);
        const std::vector<Vertex> expected = written();
        const SkeletonCache::FrameData *frame = wave->getFrameData(i);
        const std::vector<Vertex> baked = verticesOf(frame->vb.getBuffer(), frame->vb.getCurPos());
        ASSERT_EQ(baked.size(), expected.size());
        for (size_t v = 0; v < baked.size(); ++v) {
            EXPECT_NEAR(baked[v].x, expected[v].x, 1e-4) << v;
            EXPECT_NEAR(baked[v].y, expected[v].y, 1e-4) << v;
            EXPECT_EQ(baked[v].u, expected[v].u) << v;
            for (int ch = 0; ch < 4; ++ch) {
                // The bake rounds, live drawing truncates.
                EXPECT_NEAR(baked[v].color[ch], expected[v].color[ch], 1) << v << ch;
                EXPECT_NEAR(baked[v].dark[ch], expected[v].dark[ch], 1) << v << ch;
            }
        }
        // Segments are the live draw infos; their indices count from the segment's first vertex.
        const auto &infos = entity->getDynamicRenderDrawInfos();
        ASSERT_EQ(frame->getSegmentCount(), infos.size());
        middleware::IOBuffer &ib = MiddlewareManager::getInstance()->getMeshBuffer(7)->getIB();
        const auto *liveIndices = reinterpret_cast<const uint16_t *>(ib.getBuffer());
        const auto *bakedIndices = reinterpret_cast<const uint16_t *>(frame->ib.getBuffer());
        size_t firstVertex = 0, firstIndex = 0;
        for (size_t s = 0; s < infos.size(); ++s) {
            const SkeletonCache::SegmentData &segment = *frame->segments()[s];
            EXPECT_EQ(static_cast<uint32_t>(segment.indexCount), infos[s]->getIbCount());
            EXPECT_EQ(segment.blendMode, s == 0 ? 0 : 1);
            EXPECT_EQ(segment.getTexture(), texture.get());
            for (size_t n = 0; n < segment.indexCount; ++n) {
                EXPECT_EQ(bakedIndices[firstIndex + n] + firstVertex, liveIndices[firstIndex + n]);
            }
            firstIndex += static_cast<size_t>(segment.indexCount);
            firstVertex += static_cast<size_t>(segment.vertexFloatCount) / 7;
        }
        // Bones in skeleton order: the arm's matrix is its world transform.
        spine::Bone *arm = live->findBone("arm");
        ASSERT_EQ(frame->getBoneCount(), 2U);
        EXPECT_NEAR(frame->bones()[1]->m[0], arm->getA(), 1e-5);
        EXPECT_NEAR(frame->bones()[1]->m[12], arm->getWorldX(), 1e-5);
    }
    // Slot a fades while b and c keep theirs: a colour run per change, none for the others.
    const SkeletonCache::FrameData *last = wave->getFrameData(wave->getFrameCount() - 1);
    ASSERT_EQ(last->getColorCount(), 3U);
    EXPECT_EQ(last->colors()[0]->vertexFloatOffset, 4U * 7U);
    EXPECT_EQ(last->colors()[2]->vertexFloatOffset, last->vb.getCurPos() / 4);
}

TEST_F(SkeletonCacheTest, BakingAnotherAnimationFinishesTheOneUnderWay) {
    IntrusivePtr<SkeletonCache> cache = new SkeletonCache();
    cache->initWithUUID("hero");
    SkeletonCache::AnimationData *wave = cache->buildAnimationData("wave");
    SkeletonCache::AnimationData *jump = cache->buildAnimationData("jump");
    cache->updateToFrame("wave", 4);
    EXPECT_EQ(wave->getFrameCount(), 5U);
    EXPECT_FALSE(wave->isComplete);
    cache->updateToFrame("jump", 2);
    EXPECT_TRUE(wave->isComplete);
    EXPECT_EQ(jump->getFrameCount(), 3U);
    cache->resetAnimationData("wave");
    EXPECT_EQ(wave->getFrameCount(), 0U);
    EXPECT_FALSE(wave->isComplete);
}

// While the queued animation waits out its delay, the finished one holds its last frame and its
// listeners have fired once.
TEST_F(SkeletonCacheTest, QueuedAnimationWaitsOnTheLastFrame) {
    IntrusivePtr<SkeletonCacheAnimation> player = new SkeletonCacheAnimation("hero", false);
    std::vector<std::string> log;
    player->setStartListener([&](const std::string &name) { log.push_back("start " + name); });
    player->setEndListener([&](const std::string &name) { log.push_back("end " + name); });
    player->setCompleteListener([&](const std::string &name) { log.push_back("complete " + name); });
    player->setAnimation("wave", false);
    player->addAnimation("jump", true, 0.5F);

    const float dt = 1.0F / 60.0F;
    for (int i = 0; i < 40; ++i) {
        player->update(dt);
    }
    const int lastFrame = static_cast<int>(player->getCache()->getAnimationData("wave")->getFrameCount()) - 1;
    EXPECT_EQ(player->getCurrentFrameIndex(), lastFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"start wave", "end wave", "complete wave"}));

    // 0.5 s after the end the queued one starts.
    for (int i = 0; i < 15; ++i) {
        player->update(dt);
    }
    EXPECT_EQ(player->getCurrentFrameIndex(), lastFrame);
    EXPECT_EQ(log.size(), 3U);
    for (int i = 0; i < 10; ++i) {
        player->update(dt);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"start wave", "end wave", "complete wave", "start jump"}));
    EXPECT_LT(player->getCurrentFrameIndex(), 12);
}

// A white, straight-alpha player still fades with its entity, as live drawing does.
TEST_F(SkeletonCacheTest, PlaybackAppliesTheEntitysOpacity) {
    IntrusivePtr<SkeletonCacheAnimation> player = new SkeletonCacheAnimation("hero", false);
    player->setRenderEntity(entity);
    player->setAnimation("wave", false);
    player->update(1.0F / 60.0F);
    const SkeletonCache::FrameData *frame = player->getCache()->getAnimationData("wave")->getFrameData(
        static_cast<size_t>(player->getCurrentFrameIndex()));
    const std::vector<Vertex> baked = verticesOf(frame->vb.getBuffer(), frame->vb.getCurPos());
    for (float opacity : {1.0F, 0.5F}) {
        SCOPED_TRACE(opacity);
        entity->setOpacity(opacity);
        resetBuffers();
        player->render(0);
        const std::vector<Vertex> drawn = written();
        ASSERT_EQ(drawn.size(), baked.size());
        for (size_t v = 0; v < drawn.size(); ++v) {
            EXPECT_NEAR(drawn[v].color[3], baked[v].color[3] * opacity, 0.5F) << v;
            EXPECT_EQ(drawn[v].color[0], baked[v].color[0]) << v;
        }
        EXPECT_EQ(entity->getDynamicRenderDrawInfos().size(), frame->getSegmentCount());
    }
}

// A frame cut short inside a segment (its bake ran out of room) draws the segments it holds
// whole, and no draw info for the rest: one would draw indices never written.
TEST_F(SkeletonCacheTest, AShortFrameDrawsOnlyTheSegmentsItHolds) {
    IntrusivePtr<SkeletonCacheAnimation> player = new SkeletonCacheAnimation("hero", false);
    player->setRenderEntity(entity);
    player->setAnimation("wave", false);
    player->update(0);
    SkeletonCache::FrameData &frame = *player->getCache()->getAnimationData("wave")->getFrameData(0);
    ASSERT_EQ(frame.getSegmentCount(), 2U);
    frame.vb.setCurPos(frame.vb.getCurPos() - sizeof(Vertex));
    resetBuffers();
    player->render(0);
    const auto &infos = entity->getDynamicRenderDrawInfos();
    ASSERT_EQ(infos.size(), 1U);
    EXPECT_EQ(infos[0]->getIbCount(), frame.segments()[0]->indexCount);
    EXPECT_EQ(written().size(), frame.segments()[0]->vertexFloatCount / 7);
}

// A colour run without vertices (a slot whose triangles were all clipped away) colours none:
// the vertices after it take the colour of their own run.
TEST_F(SkeletonCacheTest, AColourRunWithoutVerticesColoursNone) {
    IntrusivePtr<SkeletonCacheAnimation> player = new SkeletonCacheAnimation("hero", false);
    player->setRenderEntity(entity);
    player->setAnimation("wave", false);
    player->update(0);
    SkeletonCache::FrameData &frame = *player->getCache()->getAnimationData("wave")->getFrameData(0);
    // The last run is slot c's, with its dark colour; an empty red run goes before it.
    const size_t runs = frame.getColorCount();
    ASSERT_GE(runs, 2U);
    const SkeletonCache::ColorData slotC = *frame.colors()[runs - 1];
    SkeletonCache::ColorData &empty = *frame.buildColorData(runs - 1);
    empty.finalColor = {255, 0, 0, 255};
    empty.darkColor = {0, 255, 0, 0};
    empty.vertexFloatOffset = frame.colors()[runs - 2]->vertexFloatOffset;
    *frame.buildColorData(runs) = slotC;
    entity->setOpacity(0.5F);
    resetBuffers();
    player->render(0);
    const std::vector<Vertex> drawn = written();
    const size_t firstOfC = frame.colors()[runs - 2]->vertexFloatOffset / 7;
    ASSERT_EQ(drawn.size(), firstOfC + 4);
    for (size_t v = firstOfC; v < drawn.size(); ++v) {
        EXPECT_EQ(std::memcmp(drawn[v].color, drawn.back().color, 4), 0) << v;
        EXPECT_EQ(std::memcmp(drawn[v].dark, drawn.back().dark, 4), 0) << v;
    }
    EXPECT_NE(drawn.back().dark[0], 0); // c's dark colour, not the empty run's
}

// Reference counts match holders: the manager's map, the players, and until the frame ends the
// creation reference.
TEST_F(SkeletonCacheTest, SharedCachesAreCountedByTheirHolders) {
    IntrusivePtr<SkeletonCacheAnimation> first = new SkeletonCacheAnimation("hero", true);
    IntrusivePtr<SkeletonCacheAnimation> second = new SkeletonCacheAnimation("hero", true);
    IntrusivePtr<SkeletonCacheAnimation> own = new SkeletonCacheAnimation("hero", false);
    SkeletonCache *shared = first->getCache();
    EXPECT_EQ(second->getCache(), shared);
    EXPECT_NE(own->getCache(), shared);
    EXPECT_TRUE(DeferredReleasePool::contains(shared));
    EXPECT_EQ(shared->getRefCount(), 4U);
    DeferredReleasePool::clear();
    EXPECT_EQ(shared->getRefCount(), 3U);
    SkeletonCacheMgr::getInstance()->removeSkeletonCache("hero");
    EXPECT_EQ(shared->getRefCount(), 2U);
    // Building again makes a new cache; the players keep theirs.
    SkeletonCache *rebuilt = SkeletonCacheMgr::getInstance()->buildSkeletonCache("hero");
    EXPECT_NE(rebuilt, shared);
    first = nullptr;
    EXPECT_EQ(shared->getRefCount(), 1U);
    second->setAnimation("wave", false);
    second->update(0.1F);
    EXPECT_GT(shared->getAnimationData("wave")->getFrameCount(), 0U);
}

// A cache's players borrow its skeleton and draw its frames: set up again meanwhile, the cache
// would free both under them, so it refuses. The manager and the data registry may let go of the
// cache and its data while a player lives; the player still plays and draws.
TEST_F(SkeletonCacheTest, ACacheIsNotSetUpAgainWhileItsPlayersLive) {
    IntrusivePtr<SkeletonCacheAnimation> player = new SkeletonCacheAnimation("hero", true);
    player->setRenderEntity(entity);
    player->setAnimation("wave", true);
    player->update(1.0F / 60.0F);
    IntrusivePtr<SkeletonCache> cache = player->getCache();
    spine::Skeleton *skeleton = player->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    cache->initWithUUID("hero");
    EXPECT_EQ(cache->getSkeleton(), skeleton);

    SkeletonCacheMgr::getInstance()->removeSkeletonCache("hero");
    SkeletonDataMgr::getInstance()->releaseByUUID("hero");
    DeferredReleasePool::clear();
    for (int i = 0; i < 12; ++i) {
        player->update(1.0F / 60.0F);
    }
    resetBuffers();
    player->render(0);
    const SkeletonCache::FrameData *frame = cache->getAnimationData("wave")->getFrameData(
        static_cast<size_t>(player->getCurrentFrameIndex()));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(written().size(), frame->vb.getCurPos() / sizeof(Vertex));
    EXPECT_EQ(entity->getDynamicRenderDrawInfos().size(), frame->getSegmentCount());
    EXPECT_STREQ(player->findBone("arm")->getData().getName().buffer(), "arm");

    // Its last player gone, the cache may be set up again (the data is no longer registered).
    player = nullptr;
    cache->initWithUUID("hero");
    EXPECT_EQ(cache->getSkeleton(), nullptr);
}

} // namespace
} // namespace ox
