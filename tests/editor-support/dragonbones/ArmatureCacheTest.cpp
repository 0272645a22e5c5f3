#include <gtest/gtest.h>

#include "ArmatureSceneFixture.h"
#include "editor-support/dragonbones/ArmatureCache.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureCacheDisplay.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/EventObject.h"

namespace dragonBones::enginetest {
namespace {

class ArmatureCacheTest : public ArmatureSceneTest {
protected:
    void TearDown() override {
        cacheDisplay = nullptr;
        ArmatureCache::MaxCacheTime = 120.0F;
        ArmatureSceneTest::TearDown();
    }
    OXArmatureCacheDisplay *makeCacheDisplay(bool share = false) {
        cacheDisplay = new OXArmatureCacheDisplay("body", "hero", "hero", share);
        cacheDisplay->setRenderEntity(entity);
        cacheDisplay->setMaterial(material);
        return cacheDisplay.get();
    }
    static std::vector<Vertex> frameVertices(const ArmatureCache::FrameData &frame) {
        std::vector<Vertex> out(frame.vb.getCurPos() / sizeof(Vertex));
        std::memcpy(out.data(), frame.vb.getBuffer(), out.size() * sizeof(Vertex));
        return out;
    }
    // Plays wave (12 baked frames) with the given play times for 100 baking steps, returning the
    // events it fired.
    std::vector<std::string> playThrough(int playTimes) {
        std::vector<std::string> events;
        cacheDisplay->setDBEventCallback([&events](EventObject *event) { events.push_back(event->type); });
        for (const char *type : {EventObject::START, EventObject::COMPLETE, EventObject::LOOP_COMPLETE}) {
            cacheDisplay->addDBEventListener(type);
        }
        cacheDisplay->playAnimation("wave", playTimes);
        for (int step = 0; step < 100; ++step) {
            cacheDisplay->update(ArmatureCache::FrameTime);
        }
        return events;
    }

    ox::IntrusivePtr<OXArmatureCacheDisplay> cacheDisplay;
};

TEST_F(ArmatureCacheTest, BakedFramesEqualLiveFramesAtTheSameTimes) {
    ArmatureCache *cache = makeCacheDisplay()->getArmatureCache();
    ASSERT_NE(cache->buildAnimationData("wave"), nullptr);
    cache->updateToFrame("wave", -1);
    ArmatureCache::AnimationData *baked = cache->getAnimationData("wave");
    ASSERT_TRUE(baked->isComplete);
    // 0.2 s at 60 frames per second.
    ASSERT_GE(baked->getFrameCount(), 12U);
    ASSERT_LE(baked->getFrameCount(), 13U);

    OXArmatureDisplay *live = build();
    live->armature()->getAnimation()->play("wave", 1);
    for (std::size_t k = 0; k < baked->getFrameCount(); ++k) {
        SCOPED_TRACE(k);
        live->armature()->advanceTime(ArmatureCache::FrameTime);
        resetBuffers();
        live->dbRender();
        const ArmatureCache::FrameData &frame = *baked->getFrameData(k);
        const std::vector<Vertex> expected = vertices();
        const std::vector<Vertex> got = frameVertices(frame);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << i;
            EXPECT_EQ(got[i].u, expected[i].u) << i;
            EXPECT_EQ(got[i].v, expected[i].v) << i;
            EXPECT_EQ(std::memcmp(got[i].color, expected[i].color, 4), 0) << i;
        }
        // Three segments (normal, add, normal) with indices relative to each segment's start.
        ASSERT_EQ(frame.getSegmentCount(), 3U);
        const std::vector<ox::RenderDrawInfo *> infos = drawInfos();
        std::size_t indexAt = 0;
        for (std::size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(frame.segments()[s]->indexCount, infos[s]->getIbCount());
            indexAt += frame.segments()[s]->indexCount;
        }
        EXPECT_EQ(frame.segments()[1]->blendMode, 1);
        EXPECT_EQ(indexAt * 2, frame.ib.getCurPos());
        ASSERT_EQ(frame.getBoneCount(), 3U); // body's two, then the gem's
        EXPECT_NEAR(frame.bones()[1]->m[12], live->armature()->getBone("arm")->globalTransformMatrix.tx, 1e-4);
    }
    EXPECT_NEAR(baked->getFrameData(baked->getFrameCount() - 1)->bones()[1]->m[12], 160.0F, 1e-3);
}

TEST_F(ArmatureCacheTest, RenderCopiesTheShownFrameUnderTheNodeWithItsColourPassOnlyWhenNeeded) {
    makeCacheDisplay();
    cacheDisplay->playAnimation("wave", 1);
    cacheDisplay->update(0);
    resetBuffers();
    cacheDisplay->render(0);
    const ArmatureCache::FrameData &frame = *cacheDisplay->getArmatureCache()->getAnimationData("wave")->getFrameData(0);
    const std::vector<Vertex> baked = frameVertices(frame);
    std::vector<Vertex> written = vertices();
    ASSERT_EQ(written.size(), baked.size());
    EXPECT_EQ(std::memcmp(written.data(), baked.data(), written.size() * sizeof(Vertex)), 0);
    // Segment indices are rebased on where each segment landed in the mesh buffer.
    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 7, 8, 9, 8, 10, 9, 11, 12, 13, 12, 14, 13}));
    ASSERT_EQ(drawInfos().size(), 3U);
    EXPECT_EQ(drawInfos()[1]->getIndexOffset(), 9U);

    node->setPosition(ox::Vec3(5, 0, 0));
    struct Case {
        float alpha;
        uint8_t written;
    };
    // 254.99 / 255 is within 0.0001 of white, so the baked colours stay (the gem's shine at 127).
    for (const Case &c : {Case{254.99F, 127}, Case{229.5F, 114}}) {
        cacheDisplay->setColor(255, 255, 255, c.alpha);
        resetBuffers();
        cacheDisplay->render(0);
        written = vertices();
        EXPECT_NEAR(written[0].x, baked[0].x + 5, 1e-4);
        EXPECT_EQ(written[11].color[3], c.written) << c.alpha;
    }
}

// A frame cut short inside its last segment draws the segments it holds whole, and no draw info
// for the rest, which would draw indices never written.
TEST_F(ArmatureCacheTest, AShortFrameDrawsOnlyTheSegmentsItHolds) {
    makeCacheDisplay();
    cacheDisplay->playAnimation("wave", 1);
    cacheDisplay->update(0);
    ArmatureCache::FrameData &frame = *cacheDisplay->getArmatureCache()->getAnimationData("wave")->getFrameData(0);
    ASSERT_EQ(frame.getSegmentCount(), 3U);
    frame.vb.setCurPos(frame.vb.getCurPos() - sizeof(Vertex));
    resetBuffers();
    cacheDisplay->render(0);
    const std::vector<ox::RenderDrawInfo *> infos = drawInfos();
    ASSERT_EQ(infos.size(), 2U);
    for (const ox::RenderDrawInfo *info : infos) {
        EXPECT_LE(info->getIndexOffset() + info->getIbCount(), indices().size());
    }
}

TEST_F(ArmatureCacheTest, PlayTimesEndOnTheLastFrameWithCompleteAndLoopCompleteEachPass) {
    makeCacheDisplay();
    const std::vector<std::string> events = playThrough(2);
    EXPECT_EQ(events, (std::vector<std::string>{EventObject::START, EventObject::COMPLETE, EventObject::LOOP_COMPLETE,
                                                EventObject::COMPLETE, EventObject::LOOP_COMPLETE}));
    const auto *baked = cacheDisplay->getArmatureCache()->getAnimationData("wave");
    EXPECT_EQ(cacheDisplay->getCurrentFrameIndex(), static_cast<int>(baked->getFrameCount()) - 1);
    // Stopped: further updates change nothing.
    cacheDisplay->update(1.0F);
    EXPECT_EQ(cacheDisplay->getCurrentFrameIndex(), static_cast<int>(baked->getFrameCount()) - 1);
}

TEST_F(ArmatureCacheTest, BakingStopsAtTheMaximumTimeAndRenderSkipsFramesNotBaked) {
    ArmatureCache::MaxCacheTime = 0.06F;
    makeCacheDisplay();
    cacheDisplay->playAnimation("wave", 1);
    for (int i = 0; i < 10; ++i) {
        cacheDisplay->update(ArmatureCache::FrameTime);
    }
    const auto *baked = cacheDisplay->getArmatureCache()->getAnimationData("wave");
    EXPECT_FALSE(baked->isComplete);
    EXPECT_EQ(baked->getFrameCount(), 4U); // 4 steps pass 0.06 s
    EXPECT_GT(cacheDisplay->getCurrentFrameIndex(), 4);
    resetBuffers();
    entity->clearDynamicRenderDrawInfos();
    cacheDisplay->render(0);
    EXPECT_TRUE(vertices().empty());
    EXPECT_TRUE(drawInfos().empty());
}

TEST_F(ArmatureCacheTest, StartingAnotherAnimationFinishesTheOneHalfBaked) {
    ArmatureCache *cache = makeCacheDisplay()->getArmatureCache();
    cache->buildAnimationData("wave");
    cache->buildAnimationData("idle");
    EXPECT_EQ(cache->buildAnimationData("nothing"), nullptr);
    cache->updateToFrame("wave", 3);
    EXPECT_EQ(cache->getAnimationData("wave")->getFrameCount(), 4U);
    EXPECT_FALSE(cache->getAnimationData("wave")->isComplete);
    cache->updateToFrame("idle", 0);
    EXPECT_TRUE(cache->getAnimationData("wave")->isComplete);
    EXPECT_EQ(cache->getAnimationData("idle")->getFrameCount(), 1U);
}

TEST_F(ArmatureCacheTest, SharedCachesAreOnePerKeyAndGoWithTheirRemoval) {
    ox::IntrusivePtr<OXArmatureCacheDisplay> first = new OXArmatureCacheDisplay("body", "hero", "hero", true);
    ox::IntrusivePtr<OXArmatureCacheDisplay> second = new OXArmatureCacheDisplay("body", "hero", "hero", true);
    ox::IntrusivePtr<OXArmatureCacheDisplay> own = new OXArmatureCacheDisplay("body", "hero", "hero", false);
    EXPECT_EQ(first->getArmatureCache(), second->getArmatureCache());
    EXPECT_NE(own->getArmatureCache(), first->getArmatureCache());
    EXPECT_EQ(ArmatureCacheMgr::getInstance()->size(), 1U);
    ArmatureCacheMgr::getInstance()->removeArmatureCache("");
    EXPECT_EQ(ArmatureCacheMgr::getInstance()->size(), 0U);
    // The displays still hold it.
    EXPECT_NE(first->armature(), nullptr);
}

// Five slots of one texture and blend showing a 16,000-vertex mesh: baked as one run their
// indices, relative to its first vertex, would pass 16 bits, so a run ends before it would hold
// more vertices than a mesh buffer takes.
TEST_F(ArmatureCacheTest, BakedRunsHoldNoMoreVerticesThanAMeshBuffer) {
    constexpr int kVertices = 16000;
    std::string vertices, uvs;
    for (int i = 0; i < kVertices; ++i) {
        vertices += (i ? "," : "") + std::to_string(i % 100) + "," + std::to_string(i / 100);
        uvs += std::string(i ? "," : "") + "0,0";
    }
    std::string json = R"({"name": "big", "version": "5.5", "frameRate": 30, "armature": [{"name": "crowd",
        "bone": [{"name": "root"}], "slot": [)";
    std::string displays;
    for (int s = 0; s < 5; ++s) {
        json += std::string(s ? "," : "") + R"({"name": "s)" + std::to_string(s) + R"(", "parent": "root"})";
        const std::string mesh = s == 0 ? R"("vertices": [)" + vertices + R"(], "uvs": [)" + uvs +
                                              R"(], "triangles": [0, 1, 15999])"
                                        : R"("share": "m0")";
        displays += std::string(s ? "," : "") + R"({"name": "s)" + std::to_string(s) + R"(", "display": [{"type": "mesh",
            "name": "m)" + std::to_string(s) + R"(", "path": "img", )" + mesh + "}]}";
    }
    json += R"(], "skin": [{"slot": [)" + displays + R"(]}], "animation": [{"name": "still", "duration": 1}]}]})";
    ASSERT_NE(factory->parseDragonBonesDataByPath(json, "big"), nullptr);
    cacheDisplay = new OXArmatureCacheDisplay("crowd", "big", "hero", false);
    ArmatureCache *cache = cacheDisplay->getArmatureCache();
    ASSERT_NE(cache->buildAnimationData("still"), nullptr);
    cache->updateToFrame("still", 0);
    const ArmatureCache::FrameData &frame = *cache->getAnimationData("still")->getFrameData(0);
    ASSERT_EQ(frame.vb.getCurPos(), 5U * kVertices * sizeof(Vertex));
    ASSERT_EQ(frame.getSegmentCount(), 2U);
    const auto *indices = reinterpret_cast<const uint16_t *>(frame.ib.getBuffer());
    std::size_t at = 0;
    for (const auto &segment : frame.segments()) {
        const std::size_t segmentVertices = segment->vertexFloatCount / 6;
        EXPECT_LE(segmentVertices, 65535U);
        for (std::size_t i = 0; i < segment->indexCount; ++i, ++at) {
            EXPECT_LT(indices[at], segmentVertices);
        }
    }
    // The last slot of the first run ends at vertex 63,999.
    EXPECT_EQ(indices[3 * 3 + 2], 3 * kVertices + 15999);
}

} // namespace
} // namespace dragonBones::enginetest
