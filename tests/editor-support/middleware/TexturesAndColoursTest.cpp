#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/Ptr.h"
#include "editor-support/middleware/MiddlewareColor.h"
#include "editor-support/middleware/Texture2D.h"

namespace ox::middleware {
namespace {

TEST(TexturesAndColoursTest, ColourFromBytesDividesBy255) {
    Color4F c;
    EXPECT_EQ(c, Color4F(0, 0, 0, 0));
    c = Color4B{255, 128, 0, 255};
    EXPECT_FLOAT_EQ(c.r, 1.0F);
    EXPECT_NEAR(c.g, 0.50196F, 1e-5);
    EXPECT_EQ(c.b, 0.0F);
    EXPECT_EQ(c.a, 1.0F);
    EXPECT_EQ(Color4B::WHITE, (Color4B{255, 255, 255, 255}));
    EXPECT_FALSE(Color4B::WHITE == (Color4B{255, 255, 255, 254}));
}

TEST(TexturesAndColoursTest, TexParametersReachTheCallbackWithTheTextureIndex) {
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->setTexParameters({1, 2, 3, 4});
    std::vector<uint32_t> got;
    texture->setRealTextureIndex(17);
    texture->setTexParamCallback([&](int32_t index, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        got = {static_cast<uint32_t>(index), a, b, c, d};
    });
    texture->setTexParameters({1, 2, 3, 4});
    EXPECT_EQ(got, (std::vector<uint32_t>{17, 1, 2, 3, 4}));
}

TEST(TexturesAndColoursTest, FramesHoldOneReferenceToTheirTexture) {
    IntrusivePtr<SpriteFrame> empty(SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 8, 4)));
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(empty->getOriginalSize().width, 8.0F);
    EXPECT_TRUE(std::isnan(empty->getAnchorPoint().x));

    // The callback's token shows when a texture is destroyed.
    auto token = std::make_shared<int>(0);
    auto *texture = new Texture2D();
    texture->setTexParamCallback([token](int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {});
    IntrusivePtr<SpriteFrame> frame(SpriteFrame::createWithTexture(texture, Rect(1, 2, 3, 4), true, Vec2(5, 6), Size(7, 8)));
    EXPECT_EQ(texture->getRefCount(), 1U);
    EXPECT_TRUE(frame->isRotated());

    // Re-initialising with the texture the frame alone holds keeps it alive.
    frame->initWithTexture(texture, Rect(0, 0, 2, 2));
    EXPECT_EQ(token.use_count(), 2);
    EXPECT_EQ(texture->getRefCount(), 1U);
    EXPECT_FALSE(frame->isRotated());

    frame->setTexture(texture);
    EXPECT_EQ(texture->getRefCount(), 1U);
    frame->setTexture(nullptr);
    EXPECT_EQ(token.use_count(), 1);
}

} // namespace
} // namespace ox::middleware
