#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "SpineFixtures.h"
#include "base/linux/FileUtilsApple.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SpineLoaders.h"
#include "spine/Atlas.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"

namespace ox {
namespace {

// A region and a mesh.
constexpr const char *kSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"}],
"slots": [{"name": "a", "bone": "root", "attachment": "quad"},
          {"name": "b", "bone": "root", "attachment": "cloth"}],
"skins": [{"name": "default", "attachments": {
  "a": {"quad": {"width": 16, "height": 16}},
  "b": {"cloth": {"type": "mesh", "width": 32, "height": 32, "hull": 3,
        "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 5, 10]}}
}}]})";

struct TexParamCall {
    int32_t index;
    uint32_t minFilter, magFilter, wrapS, wrapT;
};

class SpineData : public testing::Test {
protected:
    void SetUp() override {
        texture = new middleware::Texture2D();
        texture->setPixelsWide(256);
        texture->setPixelsHigh(128);
        texture->setRealTextureIndex(7);
        texture->setTexParamCallback([this](int32_t index, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            texParamCalls.push_back({index, a, b, c, d});
        });
        setSpineObjectDisposeCallback([this](void *address) { freed.push_back(address); });
    }
    void TearDown() override {
        SkeletonDataMgr::destroyInstance();
        setSpineObjectDisposeCallback(nullptr);
        spAtlasPage_setCustomTextureLoader(nullptr);
    }

    void registerAsset(const std::string &uuid, std::vector<int32_t> texturesIndex = {7}) {
        spinetest::registerAsset(uuid, kSkeleton, texture.get(), textureLoader, texturesIndex, &paths);
    }

    spine::Attachment *attachment(const std::string &uuid, size_t slot, const char *name) {
        spine::SkeletonData *data = SkeletonDataMgr::getInstance()->retainByUUID(uuid);
        return data == nullptr ? nullptr : data->getDefaultSkin()->getAttachment(slot, name);
    }

    bool wasFreed(const void *address) const {
        return std::find(freed.begin(), freed.end(), address) != freed.end();
    }

    IntrusivePtr<middleware::Texture2D> texture;
    OrvixkitTextureLoader textureLoader;
    std::vector<TexParamCall> texParamCalls;
    std::vector<std::string> paths;
    std::vector<void *> freed;
};

TEST_F(SpineData, PageTexturesResolveThroughTheScriptLoader) {
    registerAsset("hero");
    ASSERT_EQ(paths.size(), 1U);
    EXPECT_NE(paths[0].find("page.png"), std::string::npos);
    SkeletonDataInfo *info = SkeletonDataMgr::getInstance()->getSkeletonDataInfo("hero");
    spine::AtlasPage *page = info->atlas->getPages()[0];
    EXPECT_EQ(page->getRendererObject(), texture.get());
    EXPECT_EQ(page->width, 256);
    EXPECT_EQ(page->height, 128);
    // Filters and wraps reach script unchanged, in the page's order.
    ASSERT_EQ(texParamCalls.size(), 1U);
    EXPECT_EQ(texParamCalls[0].index, 7);
    EXPECT_EQ(texParamCalls[0].minFilter, static_cast<uint32_t>(page->minFilter));
    EXPECT_EQ(texParamCalls[0].magFilter, static_cast<uint32_t>(page->magFilter));
    EXPECT_EQ(texParamCalls[0].wrapS, static_cast<uint32_t>(page->uWrap));
    EXPECT_EQ(texParamCalls[0].wrapT, static_cast<uint32_t>(page->vWrap));
    EXPECT_NE(page->minFilter, page->magFilter);

    // The page and both templates hold the texture; the asset's end gives every reference back.
    EXPECT_EQ(texture->getRefCount(), 1U + 1U + 2U);
    SkeletonDataMgr::getInstance()->releaseByUUID("hero");
    EXPECT_EQ(texture->getRefCount(), 1U);
}

TEST_F(SpineData, PagesWithoutAScriptTextureKeepTheirSize) {
    spAtlasPage_setCustomTextureLoader([](const char *) { return nullptr; });
    spine::Atlas resolvesNothing(spinetest::kAtlas, static_cast<int>(std::strlen(spinetest::kAtlas)), "", &textureLoader);
    spAtlasPage_setCustomTextureLoader(nullptr);
    spine::Atlas noLoader(spinetest::kAtlas, static_cast<int>(std::strlen(spinetest::kAtlas)), "", &textureLoader);
    for (spine::Atlas *atlas : {&resolvesNothing, &noLoader}) {
        EXPECT_EQ(atlas->getPages()[0]->getRendererObject(), nullptr);
        EXPECT_EQ(atlas->getPages()[0]->width, 64);
        EXPECT_EQ(atlas->getPages()[0]->height, 32);
    }
    EXPECT_TRUE(texParamCalls.empty());
}

TEST_F(SpineData, TemplatesOfRegionsAndMeshes) {
    registerAsset("hero");
    SkeletonDataInfo *info = SkeletonDataMgr::getInstance()->getSkeletonDataInfo("hero");

    auto *quad = static_cast<spine::RegionAttachment *>(attachment("hero", 0, "quad"));
    AttachmentVertices *quadVertices = info->findAttachmentVertices(quad);
    ASSERT_NE(quadVertices, nullptr);
    EXPECT_EQ(quadVertices->_texture, texture.get());
    ASSERT_EQ(quadVertices->_triangles->vertCount, 4);
    ASSERT_EQ(quadVertices->_triangles->indexCount, 6);
    EXPECT_EQ(std::vector<uint16_t>(quadVertices->_triangles->indices, quadVertices->_triangles->indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quadVertices->_triangles->verts[i].u, quad->getUVs()[2 * i]) << i;
        EXPECT_EQ(quadVertices->_triangles->verts[i].v, quad->getUVs()[2 * i + 1]) << i;
    }

    auto *cloth = static_cast<spine::MeshAttachment *>(attachment("hero", 1, "cloth"));
    AttachmentVertices *clothVertices = info->findAttachmentVertices(cloth);
    ASSERT_NE(clothVertices, nullptr);
    ASSERT_EQ(clothVertices->_triangles->vertCount, 3);
    EXPECT_EQ(clothVertices->_triangles->indexCount, 3);
    // The mesh's region is the right half of the page: u runs 0.5 → 1.
    EXPECT_FLOAT_EQ(clothVertices->_triangles->verts[0].u, 0.5F);
    EXPECT_FLOAT_EQ(clothVertices->_triangles->verts[1].u, 1.0F);
    EXPECT_FLOAT_EQ(clothVertices->_triangles->verts[2].u, 0.75F);

    // Script can give a mesh triangles naming vertices it does not have: such a mesh gets no
    // template, so no renderer copies its indices into a shared buffer.
    cloth->getTriangles().add(7);
    EXPECT_EQ(generateAttachmentVertices(cloth), nullptr);
    cloth->getTriangles().removeAt(3);
    std::unique_ptr<AttachmentVertices> again(generateAttachmentVertices(cloth));
    EXPECT_NE(again, nullptr);

    std::unique_ptr<AttachmentVertices> copy(clothVertices->copy());
    EXPECT_EQ(copy->_texture, nullptr);
    EXPECT_EQ(copy->_triangles->vertCount, 3);
    EXPECT_EQ(copy->_triangles->indices, clothVertices->_triangles->indices);
    EXPECT_EQ(copy->_triangles->verts[1].u, 0.0F);
}

TEST_F(SpineData, RegistryLookupsAndReleases) {
    std::vector<int32_t> destroyed;
    SkeletonDataMgr::getInstance()->setDestroyCallback([&](int32_t index) { destroyed.push_back(index); });
    SkeletonDataMgr *mgr = SkeletonDataMgr::getInstance();
    EXPECT_EQ(mgr->retainByUUID("none"), nullptr);
    EXPECT_EQ(mgr->getSkeletonDataInfo("none"), nullptr);
    mgr->releaseByUUID("none");

    registerAsset("b", {3, 4});
    spine::SkeletonData *first = mgr->retainByUUID("b");
    // Registering again lets the first go, textures reported in order.
    registerAsset("b", {5});
    EXPECT_EQ(destroyed, (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(wasFreed(first));
    EXPECT_NE(mgr->retainByUUID("b"), nullptr);

    registerAsset("a", {});
    EXPECT_TRUE(mgr->hasSkeletonData("a"));
    ASSERT_EQ(mgr->getSkeletonDataInfos().size(), 2U);
    EXPECT_EQ(mgr->getSkeletonDataInfos()[0], mgr->getSkeletonDataInfo("a"));

    // The same attachment known to two assets: the first uuid in order answers.
    spine::Attachment *shared = attachment("b", 0, "quad");
    SkeletonDataInfo *a = mgr->getSkeletonDataInfo("a");
    a->attachmentVertices.emplace(shared, new AttachmentVertices(nullptr, 4, kQuadTriangles, 6));
    EXPECT_EQ(getAttachmentVertices(shared), a->findAttachmentVertices(shared));
    EXPECT_EQ(getAttachmentVertices(nullptr), nullptr);

    destroyed.clear();
    mgr->releaseByUUID("a");
    EXPECT_TRUE(destroyed.empty());
    EXPECT_FALSE(mgr->hasSkeletonData("a"));
    EXPECT_NE(getAttachmentVertices(shared), nullptr);
}

// Releasing an asset while a skeleton still poses from its data keeps the data until the last
// holder lets go; script still learns at once that the textures are unused.
TEST_F(SpineData, ReleasedDataLivesWhileHeld) {
    std::vector<int32_t> destroyed;
    SkeletonDataMgr::getInstance()->setDestroyCallback([&](int32_t index) { destroyed.push_back(index); });
    registerAsset("hero", {2});
    IntrusivePtr<SkeletonDataInfo> held = SkeletonDataMgr::getInstance()->getSkeletonDataInfo("hero");
    spine::SkeletonData *data = held->data;
    SkeletonDataMgr::getInstance()->releaseByUUID("hero");
    EXPECT_EQ(destroyed, (std::vector<int32_t>{2}));
    EXPECT_FALSE(wasFreed(data));
    EXPECT_NE(data->findSlot("b"), nullptr);
    held = nullptr;
    EXPECT_TRUE(wasFreed(data));
}

TEST_F(SpineData, DestroyingTheRegistryCallsNoCallback) {
    int calls = 0;
    SkeletonDataMgr::getInstance()->setDestroyCallback([&](int32_t) { ++calls; });
    registerAsset("hero", {1, 2});
    spine::SkeletonData *data = SkeletonDataMgr::getInstance()->retainByUUID("hero");
    SkeletonDataMgr::destroyInstance();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(wasFreed(data));
}

TEST(SpineExtension, ReadsFilesThroughTheEngine) {
    FileUtilsApple files;
    const std::string path = std::string(OX_SPINE_FIXTURES) + "/fixture.atlas";
    std::ifstream in(path, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());

    int length = -1;
    char *bytes = spine::SpineExtension::readFile(spine::String(path.c_str()), &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, length), expected);
    spine::SpineExtension::free(bytes, __FILE__, __LINE__);

    length = -1;
    EXPECT_EQ(spine::SpineExtension::readFile(spine::String("/nonexistent/none.atlas"), &length), nullptr);
    EXPECT_EQ(length, 0);
}

} // namespace
} // namespace ox
