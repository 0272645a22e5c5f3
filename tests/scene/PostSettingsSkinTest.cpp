#include <gtest/gtest.h>

#include "scene/PostSettings.h"
#include "scene/SceneTestSupport.h"
#include "scene/Skin.h"

namespace ox::scene {
namespace {

using PostSettingsTest = test::PipelineFixture;

constexpr const char *NOTIFIED = "pipeline.onGlobalPipelineStateChanged";

TEST_F(PostSettingsTest, ToneMappingIsPublishedAndAnnouncedOnceActivated) {
    PostSettings post;
    IntrusivePtr<PostSettingsInfo> info(new PostSettingsInfo());
    info->setToneMappingType(static_cast<ToneMappingType>(1));
    post.initialize(*info);
    post.setToneMappingType(static_cast<ToneMappingType>(3)); // not yet activated
    EXPECT_EQ(macroInt("OX_TONE_MAPPING_TYPE"), 3);
    EXPECT_FALSE(journal.has(NOTIFIED));

    info->activate(&post);
    EXPECT_TRUE(post.activated);
    EXPECT_EQ(macroInt("OX_TONE_MAPPING_TYPE"), 1);
    EXPECT_TRUE(journal.has(NOTIFIED));

    journal.calls.clear();
    info->setToneMappingType(static_cast<ToneMappingType>(0xFFFFFFFFU)); // passed through as is
    EXPECT_EQ(macroInt("OX_TONE_MAPPING_TYPE"), -1);
    EXPECT_TRUE(journal.has(NOTIFIED));
    EXPECT_EQ(static_cast<uint32_t>(post.toneMappingType), 0xFFFFFFFFU);
}

TEST(PostSettingsWithoutPipeline, StoreOnly) {
    PostSettings post;
    post.activate();
    post.setToneMappingType(static_cast<ToneMappingType>(2));
    EXPECT_EQ(static_cast<uint32_t>(post.toneMappingType), 2U);
}

TEST(SkinSettings, CopyIntoTheBoundSkin) {
    Skin skin;
    IntrusivePtr<SkinInfo> info(new SkinInfo());
    info->setBlurRadius(0.5F);
    info->setEnabled(false);
    EXPECT_TRUE(skin.enabled); // not bound yet
    info->activate(&skin);
    EXPECT_FALSE(skin.enabled);
    EXPECT_EQ(skin.blurRadius, 0.5F);
    info->setSSSIntensity(7.0F);
    EXPECT_EQ(skin.sssIntensity, 7.0F);
    skin.enabled = true;
    info->setEnabled(false); // unchanged setting: the skin is left alone
    EXPECT_TRUE(skin.enabled);

    Skin fresh;
    fresh.initialize(*info);
    EXPECT_EQ(fresh.sssIntensity, 7.0F);
    EXPECT_FALSE(fresh.enabled);
}

} // namespace
} // namespace ox::scene
