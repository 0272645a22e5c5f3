#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ArmatureSceneFixture.h"
#include "base/linux/FileUtilsApple.h"
#include "editor-support/dragonbones/OXTextureAtlasData.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones::enginetest {
namespace {

namespace fs = std::filesystem;

class FactoryAndAtlasTest : public ArmatureSceneTest {
protected:
    void SetUp() override {
        ArmatureSceneTest::SetUp();
        dir = fs::temp_directory_path() / ("dbfactory-" + std::to_string(::getpid()));
        fs::create_directories(dir / "res" / "hero");
    }
    void TearDown() override {
        fs::remove_all(dir);
        ArmatureSceneTest::TearDown();
    }
    std::string write(const std::string &relative, const std::string &text) const {
        const fs::path path = dir / relative;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir;
    ox::FileUtilsApple files;
};

TEST_F(FactoryAndAtlasTest, AtlasRegionsGetSpriteFramesOnTheTextureAndLoseThemWithIt) {
    const char *atlasJson = R"({"name": "turned", "imagePath": "t.png", "width": 128, "height": 128,
        "SubTexture": [{"name": "r", "x": 10, "y": 20, "width": 30, "height": 50, "rotated": true}]})";
    auto *atlas = static_cast<OXTextureAtlasData *>(factory->parseTextureAtlasData(atlasJson, texture.get(), "turned"));
    ASSERT_NE(atlas, nullptr);
    auto *region = static_cast<OXTextureData *>(atlas->getTexture("r"));
    ASSERT_NE(region->spriteFrame, nullptr);
    const ox::Rect &rect = region->spriteFrame->getRect();
    EXPECT_EQ((std::vector<float>{rect.x, rect.y, rect.width, rect.height}), (std::vector<float>{10, 20, 50, 30}));
    EXPECT_EQ(region->spriteFrame->getOriginalSize().width, 50);
    EXPECT_EQ(region->spriteFrame->getOriginalSize().height, 30);
    EXPECT_TRUE(region->spriteFrame->isRotated());
    EXPECT_EQ(region->spriteFrame->getTexture(), texture.get());

    atlas->setRenderTexture(nullptr);
    EXPECT_EQ(region->spriteFrame, nullptr);
    EXPECT_EQ(atlas->getRenderTexture(), nullptr);
}

TEST_F(FactoryAndAtlasTest, AtlasImagesResolveBesideTheAtlasFileAndEmptyFilesLoadNothing) {
    const std::string atlasPath = write("res/hero/atlas.json", R"({"name": "fromfile", "imagePath": "atlas.png",
        "width": 64, "height": 64, "SubTexture": [{"name": "a", "x": 0, "y": 0, "width": 8, "height": 8}]})");
    TextureAtlasData *atlas = factory->loadTextureAtlasData(atlasPath, "fromfile");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->imagePath, (dir / "res/hero/atlas.png").string());
    EXPECT_EQ(factory->loadTextureAtlasData(write("res/empty.json", ""), "empty"), nullptr);
}

TEST_F(FactoryAndAtlasTest, DataLoadsOncePerNameFromTextOrFiles) {
    const std::string path = write("res/hero/skeleton.json", kHeroJson);
    DragonBonesData *first = factory->loadDragonBonesData(path, "fromfile");
    ASSERT_NE(first, nullptr);
    fs::remove(path);
    EXPECT_EQ(factory->loadDragonBonesData(path, "fromfile"), first);
    EXPECT_EQ(factory->loadDragonBonesData(path, "other"), nullptr);
    EXPECT_EQ(factory->parseDragonBonesDataByPath((dir / "missing.dbbin").string(), "bin"), nullptr);
    EXPECT_EQ(factory->parseDragonBonesDataByPath("{not json", "broken"), nullptr);
}

TEST_F(FactoryAndAtlasTest, DataIsFoundAndRemovedByUuidSubstring) {
    ASSERT_NE(factory->parseDragonBonesDataByPath(kHeroJson, "b-uuid-2"), nullptr);
    ASSERT_NE(factory->parseDragonBonesDataByPath(kHeroJson, "a-uuid-1"), nullptr);
    EXPECT_EQ(factory->getDragonBonesDataByUUID(""), factory->getDragonBonesData("a-uuid-1"));
    EXPECT_EQ(factory->getDragonBonesDataByUUID("uuid-2"), factory->getDragonBonesData("b-uuid-2"));
    EXPECT_EQ(factory->getDragonBonesDataByUUID("nothing"), nullptr);
    factory->removeDragonBonesDataByUUID("uuid-2", true);
    EXPECT_EQ(factory->getDragonBonesData("b-uuid-2"), nullptr);
    EXPECT_NE(factory->getDragonBonesData("a-uuid-1"), nullptr);
    factory->removeDragonBonesDataByUUID("", true);
    EXPECT_TRUE(factory->getAllDragonBonesData().empty());
}

TEST_F(FactoryAndAtlasTest, AtlasesAreFoundAndRemovedByTheirTexturesIndex) {
    EXPECT_NE(factory->getTextureAtlasDataByIndex("hero", 7), nullptr);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero", 8), nullptr);
    factory->removeTextureAtlasDataByIndex("hero", 8);
    ASSERT_EQ(factory->getAllTextureAtlasData().at("hero").size(), 1U);
    factory->removeTextureAtlasDataByIndex("hero", 7);
    EXPECT_EQ(factory->getAllTextureAtlasData().count("hero"), 0U);
}

TEST_F(FactoryAndAtlasTest, BuildsDisplaysAndDrivesTheWorldThroughTheManager) {
    EXPECT_EQ(factory->buildArmatureDisplay("nobody", "hero"), nullptr);
    OXArmatureDisplay *display = build();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(static_cast<OXArmatureDisplay *>(display->armature()->getDisplay()), display);
    factory->add(display->armature());
    factory->setTimeScale(2);
    EXPECT_EQ(OXFactory::getClock()->timeScale, 2);
    auto *manager = ox::middleware::MiddlewareManager::getInstance();
    manager->update(0.25F);
    EXPECT_FLOAT_EQ(OXFactory::getClock()->time, 0.5F);
    EXPECT_NE(factory->getSoundEventManager(), nullptr);
}

TEST_F(FactoryAndAtlasTest, DestroyingTheFactoryLeavesTheManagerNothingToCall) {
    auto *manager = ox::middleware::MiddlewareManager::getInstance();
    manager->update(0);
    ASSERT_EQ(manager->updateList().size(), 1U);
    OXFactory::destroyFactory();
    EXPECT_FALSE(OXFactory::isInit());
    EXPECT_TRUE(manager->updateList().empty());
    manager->update(0.1F);
    manager->render(0.1F);

    // One made and destroyed before the manager's next pass leaves no queued registration.
    OXFactory::getFactory();
    OXFactory::destroyFactory();
    manager->update(0.1F);
    EXPECT_TRUE(manager->updateList().empty());
    factory = OXFactory::getFactory();
    manager->update(0);
    EXPECT_EQ(manager->updateList().size(), 1U);
}

} // namespace
} // namespace dragonBones::enginetest
