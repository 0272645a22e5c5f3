#include <gtest/gtest.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SpineTestSupport.h"
#include "layers/spine/ManyRegions.h"
#include "spine/Atlas.h"
#include "spine/AttachmentLoader.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"
#include "support/CaptureStdout.h"

namespace spine::test {
namespace {

using AtlasTest = SpineTest;

class RecordingTextureLoader : public TextureLoader {
public:
    void load(AtlasPage &page, const String &path) override {
        loaded.push_back(path.buffer());
        page.setRendererObject(&page);
        page.width = page.width == 0 ? 64 : page.width;
    }
    void unload(void *texture) override { unloaded.push_back(texture); }
    std::vector<std::string> loaded;
    std::vector<void *> unloaded;
};

Atlas makeAtlas(const std::string &text, TextureLoader *loader = nullptr) {
    return Atlas(text.data(), static_cast<int>(text.size()), "assets/hero", loader);
}

constexpr const char *kTwoPages = "\n"
                                  "hero.png\n"
                                  "size: 200,100\n"
                                  "format: RGBA4444\n"
                                  "filter: Linear,MipMapLinearNearest\n"
                                  "repeat: x\n"
                                  "head\n"
                                  "  rotate: false\n"
                                  "  xy: 20, 10\n"
                                  "  size: 40, 30\n"
                                  "  orig: 44, 36\n"
                                  "  offset: 1, 2\n"
                                  "  index: -1\n"
                                  "arm\n"
                                  "  rotate: true\n"
                                  "  xy: 100, 0\n"
                                  "  size: 10, 50\n"
                                  "  split: 1, 2, 3, 4\n"
                                  "  pad: 5, 6, 7, 8\n"
                                  "  orig: 10, 50\n"
                                  "  offset: 0, 0\n"
                                  "  index: 3\n"
                                  "\n"
                                  "hero2.png\n"
                                  "size: 64,64\n"
                                  "format: Alpha\n"
                                  "filter: Nearest,Nearest\n"
                                  "repeat: none\n"
                                  "tail\n"
                                  "  rotate: false\n"
                                  "  xy: 0, 32\n"
                                  "  size: 64, 32\n"
                                  "  orig: 64, 32\n"
                                  "  offset: 0, 0\n"
                                  "  index: -1\n";

TEST_F(AtlasTest, PagesAndRegionsCarryTheirFieldsAndUVs) {
    RecordingTextureLoader textures;
    {
        Atlas atlas = makeAtlas(kTwoPages, &textures);
        ASSERT_EQ(atlas.getPages().size(), 2u);
        AtlasPage &page = *atlas.getPages()[0];
        EXPECT_STREQ(page.name.buffer(), "hero.png");
        EXPECT_STREQ(page.texturePath.buffer(), "assets/hero/hero.png");
        EXPECT_EQ(page.format, Format_RGBA4444);
        EXPECT_EQ(page.minFilter, TextureFilter_Linear);
        EXPECT_EQ(page.magFilter, TextureFilter_MipMapLinearNearest);
        EXPECT_EQ(page.uWrap, TextureWrap_Repeat);
        EXPECT_EQ(page.vWrap, TextureWrap_ClampToEdge);
        EXPECT_EQ(atlas.getPages()[1]->format, Format_Alpha);

        AtlasRegion *head = atlas.findRegion("head");
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->page, &page);
        EXPECT_FLOAT_EQ(head->u, 0.1f);
        EXPECT_FLOAT_EQ(head->v, 0.1f);
        EXPECT_FLOAT_EQ(head->u2, 0.3f);
        EXPECT_FLOAT_EQ(head->v2, 0.4f);
        EXPECT_EQ(head->originalWidth, 44);
        EXPECT_EQ(head->offsetY, 2);
        EXPECT_EQ(head->index, -1);
        EXPECT_EQ(head->splits.size(), 0u);

        // Rotated: the region's width runs along the page's v.
        AtlasRegion *arm = atlas.findRegion("arm");
        ASSERT_NE(arm, nullptr);
        EXPECT_TRUE(arm->rotate);
        EXPECT_EQ(arm->degrees, 90);
        EXPECT_FLOAT_EQ(arm->u2, 150.0f / 200);
        EXPECT_FLOAT_EQ(arm->v2, 10.0f / 100);
        ASSERT_EQ(arm->splits.size(), 4u);
        EXPECT_EQ(arm->splits[3], 4);
        EXPECT_EQ(arm->pads[0], 5);
        EXPECT_EQ(arm->index, 3);

        EXPECT_EQ(atlas.findRegion("tail")->page, atlas.getPages()[1]);
        EXPECT_EQ(atlas.findRegion("missing"), nullptr);

        atlas.flipV();
        EXPECT_FLOAT_EQ(head->v, 0.9f);
        EXPECT_FLOAT_EQ(head->v2, 0.6f);
        EXPECT_EQ(textures.loaded, (std::vector<std::string>{"assets/hero/hero.png", "assets/hero/hero2.png"}));
    }
    EXPECT_EQ(textures.unloaded.size(), 2u); // each page's texture handed back
}

TEST_F(AtlasTest, OmittedFieldsTakeTheDefaults) {
    Atlas atlas = makeAtlas("page.png\nsize: 10,10\nr\n  xy: 0, 0\n  size: 5, 5\n");
    ASSERT_EQ(atlas.getPages().size(), 1u);
    const AtlasPage &page = *atlas.getPages()[0];
    EXPECT_EQ(page.format, Format_RGBA8888);
    EXPECT_EQ(page.minFilter, TextureFilter_Nearest);
    EXPECT_EQ(page.uWrap, TextureWrap_ClampToEdge);
    const AtlasRegion &r = *atlas.findRegion("r");
    EXPECT_FALSE(r.rotate);
    EXPECT_EQ(r.originalWidth, 5);
    EXPECT_EQ(r.offsetX, 0);
    EXPECT_EQ(r.index, -1);
}

TEST_F(AtlasTest, MalformedTextsLeaveTheAtlasEmpty) {
    const char *bad[] = {
        "page.png\nformat: RGBA9999\n",                       // unknown format
        "page.png\nfilter: Linear\n",                         // one filter only
        "page.png\nrepeat: sideways\n",                       // unknown wrap
        "page.png\nsize: 10,x\n",                             // not a number
        "page.png\nsize: 10,10,10\n",                         // too many numbers
        "page.png\nr\n  xy: 1\n",                             // too few numbers
        "page.png\nr\n  size: -4, 4\n",                       // negative size
        "page.png\nr\n  rotate: maybe\n",                     // not a boolean or degrees
        "page.png\nr\n  colour: 1, 2\n",                      // unknown key
        "page.png\nr\n  xy: 99999999999, 0\n",                // out of int range
        "\n  xy: 0, 0\n",                                     // a field before any page
    };
    for (const char *text : bad) {
        RecordingTextureLoader textures;
        Atlas atlas = makeAtlas(text, &textures);
        EXPECT_EQ(atlas.getPages().size(), 0u) << text;
        EXPECT_EQ(atlas.findRegion("r"), nullptr) << text;
        EXPECT_TRUE(textures.loaded.empty()) << text;
    }
}

TEST_F(AtlasTest, AtlasLoaderGivesAttachmentsTheirRegion) {
    Atlas atlas = makeAtlas(kTwoPages);
    AtlasAttachmentLoader loader(&atlas);
    Skin skin("s");
    EXPECT_EQ(loader.newRegionAttachment(skin, "x", "nowhere"), nullptr);

    RegionAttachment *region = loader.newRegionAttachment(skin, "head", "head");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->getRendererObject(), atlas.findRegion("head"));
    EXPECT_EQ(region->getRegionOriginalHeight(), 36);
    // Bottom-left corner of an upright region: (u, v2).
    EXPECT_FLOAT_EQ(region->getUVs()[0], 0.1f);
    EXPECT_FLOAT_EQ(region->getUVs()[1], 0.4f);
    delete region;

    MeshAttachment *mesh = loader.newMeshAttachment(skin, "arm", "arm");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->getRegionRotate());
    EXPECT_EQ(mesh->getRegionDegrees(), 90);
    mesh->getRegionUVs().add(0);
    mesh->getRegionUVs().add(0);
    mesh->updateUVs();
    // Rotated: local (0, 0) sits at the page's (u, v2).
    EXPECT_FLOAT_EQ(mesh->getUVs()[0], 0.5f);
    EXPECT_FLOAT_EQ(mesh->getUVs()[1], 0.1f);
    delete mesh;
}

// The loader finds no region and the reader reports it: one error, naming the path.
TEST_F(AtlasTest, ASkeletonNamingARegionTheAtlasLacksIsOneReport) {
    Atlas atlas = makeAtlas(kTwoPages);
    AtlasAttachmentLoader loader(&atlas);
    SkeletonJson json(&loader);
    const std::string text = R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
        "skins":[{"name":"default","attachments":{"s":{"x":{"path":"nowhere"}}}}]})";
    const std::string out = ox::test::captureStdout([&] { EXPECT_EQ(json.readSkeletonData(text.data(), text.size()), nullptr); });
    EXPECT_NE(out.find("Region not found: nowhere"), std::string::npos) << out;
    EXPECT_EQ(out.find("[ERROR] file "), out.rfind("[ERROR] file ")) << "one report: " << out;
}

TEST_F(AtlasTest, ReadsAnAtlasFileBesideItsImages) {
    RecordingTextureLoader textures;
    Atlas atlas(String(OX_SPINE_FIXTURES "/fixture.atlas"), &textures);
    ASSERT_EQ(atlas.getPages().size(), 1u);
    EXPECT_EQ(textures.loaded, (std::vector<std::string>{OX_SPINE_FIXTURES "/fixture.png"}));
    Atlas missing(String(OX_SPINE_FIXTURES "/missing.atlas"), &textures);
    EXPECT_EQ(missing.getPages().size(), 0u);
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What reading both took: the best processor time of three reads (other processes' load does not
// count), the heap both hold once read, and the reader's error. `lookUp` false makes the same
// attachments without looking their regions up, the like-for-like baseline.
struct Read {
    double seconds{1e9};
    size_t heapBytes{0};
    std::string error;
    int attachments{0};
};

Read readAtlasAndSkeleton(const ManyRegions &files, bool lookUp = true) {
    Read read;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const size_t heapBefore = mallinfo2().uordblks;
        const double start = threadSeconds();
        Atlas atlas(files.atlas.data(), static_cast<int>(files.atlas.size()), "", nullptr);
        AtlasAttachmentLoader atlasLoader(&atlas);
        FixtureLoader plainLoader;
        SkeletonJson json(lookUp ? static_cast<AttachmentLoader *>(&atlasLoader) : &plainLoader);
        SkeletonData *data = json.readSkeletonData(files.skeleton.data(), files.skeleton.size());
        read.seconds = std::min(read.seconds, threadSeconds() - start);
        const size_t heapAfter = mallinfo2().uordblks;
        read.heapBytes = heapAfter > heapBefore ? heapAfter - heapBefore : 0;
        read.error = json.getError().isNull() ? "" : json.getError().buffer();
        read.attachments = 0;
        if (data != nullptr) {
            for (auto entries = data->getDefaultSkin()->getAttachments(); entries.hasNext(); entries.next()) {
                ++read.attachments;
            }
        }
        delete data;
    }
    return read;
}

// Each attachment finds its region by name at once: at either size the lookups cost a small share
// of the read (a search along the list cost several times the rest at 5,000 regions and ten times
// at 20,000), and a region the atlas lacks is named.
TEST_F(AtlasTest, ManyRegionsAreFoundInTimeThatGrowsWithTheirNumber) {
    for (const int n : {5000, 20000}) {
        SCOPED_TRACE(std::to_string(n) + " regions");
        const ManyRegions files(n);
        const Read read = readAtlasAndSkeleton(files);
        const Read baseline = readAtlasAndSkeleton(files, false);
        EXPECT_EQ(read.attachments, n);
        EXPECT_EQ(read.error, "");
        EXPECT_LT(read.seconds, 3.0 * baseline.seconds) << read.seconds << " s, without lookups " << baseline.seconds << " s";
        EXPECT_LT(read.seconds, 2.0);
        EXPECT_LT(read.heapBytes, size_t(n) * 4096) << "bytes held for the regions and attachments";
    }
    const Read missing = readAtlasAndSkeleton(ManyRegions(1000, "absent"));
    EXPECT_NE(missing.error.find("absent"), std::string::npos) << missing.error;
    EXPECT_EQ(missing.attachments, 0);
}

// The index answers by the names the atlas gave; a region script renamed is found by its new name
// and no longer by its old one.
TEST_F(AtlasTest, ARenamedRegionIsFoundByItsNewName) {
    Atlas atlas = makeAtlas(kTwoPages);
    AtlasRegion *head = atlas.findRegion("head");
    ASSERT_NE(head, nullptr);
    head->name = "face";
    EXPECT_EQ(atlas.findRegion("face"), head);
    EXPECT_EQ(atlas.findRegion("head"), nullptr);
    atlas.findRegion("arm")->name = "head";
    EXPECT_EQ(atlas.findRegion("head"), atlas.getRegions()[1]);
    EXPECT_EQ(atlas.findRegion(String()), nullptr);
}

} // namespace
} // namespace spine::test
