#include <gtest/gtest.h>

#include <string>

#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/TextureAtlasData.h"

namespace dragonBones {
namespace {

class PlainTextureData : public TextureData {
    DRAGONBONES_CLASS_TYPE(PlainTextureData)
public:
    PlainTextureData() = default;
};

class PlainTextureAtlasData : public TextureAtlasData {
    DRAGONBONES_CLASS_TYPE(PlainTextureAtlasData)
public:
    PlainTextureAtlasData() = default;
    TextureData *createTexture() const override { return BaseObject::borrowObject<PlainTextureData>(); }
};

bool parseAtlas(const std::string &text, TextureAtlasData &atlas, float scale = 0.0F) {
    JSONDataParser parser;
    return parser.parseTextureAtlasData(text.data(), text.size(), atlas, scale);
}

const std::string kAtlas = R"({"name": "hero", "imagePath": "hero_tex.png", "width": 256, "height": 128, "scale": 0.5,
  "SubTexture": [
    {"name": "torso", "x": 2, "y": 4, "width": 30, "height": 60, "rotated": true,
     "frameX": -1, "frameY": -2, "frameWidth": 64, "frameHeight": 34},
    {"name": "sleeve", "x": 40, "y": 0, "width": 16, "height": 16}
  ]})";

TEST(TextureAtlasParser, RegionsFramesAndRotation) {
    PlainTextureAtlasData atlas;
    ASSERT_TRUE(parseAtlas(kAtlas, atlas));
    EXPECT_EQ(atlas.name, "hero");
    EXPECT_EQ(atlas.imagePath, "hero_tex.png");
    EXPECT_EQ(atlas.width, 256U);
    EXPECT_EQ(atlas.height, 128U);
    EXPECT_FLOAT_EQ(atlas.scale, 0.5F);

    TextureData *torso = atlas.getTexture("torso");
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso->parent, &atlas);
    EXPECT_TRUE(torso->rotated);
    // The region stays the atlas rectangle as written, rotated or not.
    EXPECT_FLOAT_EQ(torso->region.x, 2);
    EXPECT_FLOAT_EQ(torso->region.y, 4);
    EXPECT_FLOAT_EQ(torso->region.width, 30);
    EXPECT_FLOAT_EQ(torso->region.height, 60);
    ASSERT_NE(torso->frame, nullptr);
    EXPECT_FLOAT_EQ(torso->frame->x, -1);
    EXPECT_FLOAT_EQ(torso->frame->y, -2);
    EXPECT_FLOAT_EQ(torso->frame->width, 64);
    EXPECT_FLOAT_EQ(torso->frame->height, 34);

    TextureData *sleeve = atlas.getTexture("sleeve");
    ASSERT_NE(sleeve, nullptr);
    EXPECT_FALSE(sleeve->rotated);
    EXPECT_EQ(sleeve->frame, nullptr); // exports omit the frame of an untrimmed region
    EXPECT_FLOAT_EQ(sleeve->region.width, 16);
}

TEST(TextureAtlasParser, AScaleAboveZeroReplacesTheFilesAndAbsentScaleIsOne) {
    PlainTextureAtlasData given;
    ASSERT_TRUE(parseAtlas(kAtlas, given, 2.0F));
    EXPECT_FLOAT_EQ(given.scale, 2.0F);
    PlainTextureAtlasData plain;
    ASSERT_TRUE(parseAtlas(R"({"name": "x", "width": 8, "height": 8, "SubTexture": []})", plain));
    EXPECT_FLOAT_EQ(plain.scale, 1.0F);
}

TEST(TextureAtlasParser, BrokenAtlasesAreRefusedWithoutTextures) {
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"not JSON", R"({"name": )"},
        {"array root", "[1]"},
        {"scale 0", R"({"scale": 0, "SubTexture": []})"},
        {"region past the right edge", R"({"width": 16, "height": 16, "SubTexture": [{"name": "a", "width": 8}, {"name": "b", "x": 10, "width": 8}]})"},
        {"negative width", R"({"SubTexture": [{"name": "a", "width": -1}]})"},
        {"name twice", R"({"SubTexture": [{"name": "a"}, {"name": "a"}]})"},
        {"SubTexture an object", R"({"SubTexture": {"name": "a"}})"},
        {"entry a number", R"({"SubTexture": [{"name": "a"}, 3]})"},
        {"frame NaN-like overflow", R"({"SubTexture": [{"name": "a", "frameWidth": 1e40, "frameHeight": 2}]})"},
    };
    for (const auto &c : cases) {
        PlainTextureAtlasData atlas;
        EXPECT_FALSE(parseAtlas(c.text, atlas)) << c.what;
        EXPECT_TRUE(atlas.textures.empty()) << c.what;
    }
}

TEST(TextureAtlasParser, SetFrameKeepsTheFormerFrameUntilCleared) {
    auto *texture = BaseObject::borrowObject<PlainTextureData>();
    Rectangle *first = TextureData::createRectangle();
    Rectangle *second = TextureData::createRectangle();
    texture->setFrame(first);
    texture->setFrame(second);
    first->width = 3.0F; // still owned by the texture, so still writable
    texture->setFrame(first);
    EXPECT_EQ(texture->getFrame(), first);
    texture->returnToPool(); // frees both once (the sanitizer build checks)
    EXPECT_EQ(texture->getFrame(), nullptr);
}

} // namespace
} // namespace dragonBones
