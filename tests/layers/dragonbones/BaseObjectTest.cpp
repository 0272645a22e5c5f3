#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/Fixtures.h"

namespace dragonBones {
namespace {

struct Event {
    BaseObject *object;
    int kind;
};

class BaseObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        BaseObject::clearPool(0);
        BaseObject::setObjectRecycleOrDestroyCallback([this](BaseObject *object, int kind) { events.push_back({object, kind}); });
    }
    void TearDown() override {
        BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
        BaseObject::setPoolLimitEnabled(true);
        BaseObject::setMaxCount(0, 3000);
        BaseObject::clearPool(0);
    }
    static bool isLive(BaseObject *object) {
        const auto all = BaseObject::getAllObjects();
        return std::find(all.begin(), all.end(), object) != all.end();
    }
    std::vector<Event> events;
};

TEST_F(BaseObjectTest, AReturnedObjectIsClearedPooledAndHandedOutAgainOnce) {
    auto *bone = BaseObject::borrowObject<BoneData>();
    auto *other = BaseObject::borrowObject<BoneData>();
    EXPECT_NE(bone->hashCode, other->hashCode);
    bone->name = "arm";
    bone->length = 4.0F;
    bone->returnToPool();
    bone->returnToPool(); // a second return must not pool the object twice
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].object, bone);
    EXPECT_EQ(events[0].kind, BaseObject::Recycled);
    EXPECT_TRUE(bone->isInPool());

    auto *again = BaseObject::borrowObject<BoneData>();
    EXPECT_EQ(again, bone);
    EXPECT_FALSE(again->isInPool());
    EXPECT_TRUE(again->name.empty());
    EXPECT_EQ(again->length, 0.0F);
    EXPECT_NE(BaseObject::borrowObject<BoneData>(), bone); // handed out once only
    other->returnToPool();
}

TEST_F(BaseObjectTest, AFullPoolDeletesAndClearPoolDeletesByClassOrAll) {
    BaseObject::setMaxCount(SlotData::getTypeIndex(), 0);
    auto *slot = BaseObject::borrowObject<SlotData>();
    slot->returnToPool();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, BaseObject::Destroyed);
    EXPECT_FALSE(isLive(slot));

    auto *bone = BaseObject::borrowObject<BoneData>();
    auto *skin = BaseObject::borrowObject<SkinData>();
    bone->returnToPool();
    skin->returnToPool();
    events.clear();
    BaseObject::clearPool(SkinData::getTypeIndex());
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].object, skin);
    EXPECT_TRUE(isLive(bone));
    BaseObject::clearPool(0);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].object, bone);
    EXPECT_EQ(events[1].kind, BaseObject::Destroyed);
    EXPECT_FALSE(isLive(bone));
}

TEST_F(BaseObjectTest, SetMaxCountZeroIndexTrimsEveryPoolAndTheLimitSwitchKeepsObjects) {
    std::vector<BoneData *> bones{BaseObject::borrowObject<BoneData>(), BaseObject::borrowObject<BoneData>(),
                                  BaseObject::borrowObject<BoneData>()};
    for (BoneData *bone : bones) {
        bone->returnToPool();
    }
    BaseObject::setMaxCount(0, 1);
    EXPECT_EQ(std::count_if(bones.begin(), bones.end(), [](BoneData *b) { return isLive(b); }), 1);

    BaseObject::setMaxCount(0, 0);
    BaseObject::setPoolLimitEnabled(false);
    auto *kept = BaseObject::borrowObject<AnimationData>();
    kept->returnToPool();
    EXPECT_TRUE(isLive(kept));
    EXPECT_TRUE(kept->isInPool());
}

TEST_F(BaseObjectTest, TypeIndicesDifferPerClassAndStayTheSame) {
    EXPECT_NE(BoneData::getTypeIndex(), SlotData::getTypeIndex());
    EXPECT_NE(TimelineData::getTypeIndex(), AnimationData::getTypeIndex());
    EXPECT_EQ(BoneData::getTypeIndex(), BoneData::getTypeIndex());
    auto *timeline = BaseObject::borrowObject<TimelineData>();
    EXPECT_EQ(timeline->getClassTypeIndex(), TimelineData::getTypeIndex());
    EXPECT_EQ(static_cast<int>(timeline->type), 10);
    EXPECT_EQ(timeline->frameIndicesOffset, -1);
    timeline->returnToPool();
}

// Returning a parsed export returns every record of its tree exactly once, shared weights included.
TEST_F(BaseObjectTest, ReturningParsedDataReturnsEachRecordOnce) {
    JSONDataParser parser;
    const auto before = BaseObject::getAllObjects().size();
    DragonBonesData *data = parser.parseDragonBonesData(testing::kArmatureJson.data(), testing::kArmatureJson.size());
    ASSERT_NE(data, nullptr);
    const auto made = BaseObject::getAllObjects().size() - before;
    data->returnToPool();
    std::map<BaseObject *, int> returns;
    for (const Event &event : events) {
        EXPECT_EQ(event.kind, BaseObject::Recycled);
        ++returns[event.object];
    }
    EXPECT_EQ(returns.size(), made);
    for (const auto &entry : returns) {
        EXPECT_EQ(entry.second, 1);
        EXPECT_TRUE(entry.first->isInPool());
    }
}

} // namespace
} // namespace dragonBones
