#include <gtest/gtest.h>

#include <string>

#include "AssetFixture.h"
#include "core/assets/TextureBase.h"
#include "gfx/base/GFXDevice.h"

namespace ox::test {

namespace {
// Reference value of the per-byte murmur step for "Tex1", worked out by hand from the
// definition (seed 666), so the constants and the signed widening are checked.
uint32_t referenceHash(const std::string &id) {
    uint32_t h = 666;
    for (const char c : id) {
        uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        k *= 0xCC9E2D51U;
        k = (k << 15) | (k >> 17);
        k *= 0x1B873593U;
        h ^= k;
        h = (h << 13) | (h >> 19);
        h = h * 5 + 0xE6546B64U;
    }
    return h;
}
} // namespace

TEST(TextureBaseTest, DefaultsIdsAndHash) {
    TextureBase a;
    TextureBase b;
    const gfx::SamplerInfo &info = a.getSamplerInfo();
    EXPECT_EQ(info.minFilter, gfx::Filter::LINEAR);
    EXPECT_EQ(info.magFilter, gfx::Filter::LINEAR);
    EXPECT_EQ(info.mipFilter, gfx::Filter::NONE);
    EXPECT_EQ(info.addressU, gfx::Address::WRAP);
    EXPECT_EQ(info.addressW, gfx::Address::WRAP);
    EXPECT_EQ(info.maxAnisotropy, 0U);
    EXPECT_EQ(info.cmpFunc, gfx::ComparisonFunc::ALWAYS);
    EXPECT_EQ(a.getPixelFormat(), 35U);
    EXPECT_EQ(a.getWidth(), 1U);
    EXPECT_EQ(a.getHeight(), 1U);
    EXPECT_NE(a.getId(), b.getId());
    EXPECT_NE(a.getHash(), b.getHash());
    EXPECT_EQ(a.getHash(), TextureBase::hashId(a.getId()));
    EXPECT_EQ(TextureBase::hashId("Tex1"), referenceHash("Tex1"));
    // A byte above 127 is widened as a signed value.
    EXPECT_EQ(TextureBase::hashId("\xE9"), referenceHash("\xE9"));
    EXPECT_NE(TextureBase::hashId("\xE9"), TextureBase::hashId("\x69"));
    EXPECT_EQ(TextureBase::hashId(""), 666U);
}

TEST(TextureBaseTest, FormatsAndCompression) {
    struct Case {
        PixelFormat format;
        uint32_t gfx;
        bool compressed;
        bool atlas;
    };
    for (const Case &c : {Case{35, 35, false, false}, Case{72, 72, true, false}, Case{102, 102, true, false},
                          Case{103, 103, false, false}, Case{1024, 83, true, true}, Case{1025, 85, true, true},
                          Case{1026, 72, true, true}}) {
        TextureBase texture;
        texture._format = c.format;
        EXPECT_EQ(static_cast<uint32_t>(TextureBase::getGFXPixelFormat(c.format)), c.gfx) << c.format;
        EXPECT_EQ(texture.isCompressed(), c.compressed) << c.format;
        EXPECT_EQ(texture.isAlphaAtlas(), c.atlas) << c.format;
    }
    TextureBase texture;
    texture.setGFXFormat(7);
    EXPECT_EQ(texture.getPixelFormat(), 7U);
    texture.setGFXFormat(std::nullopt);
    EXPECT_EQ(texture.getPixelFormat(), 35U);
}

TEST(TextureBaseTest, WithoutDeviceSettersStillEmitAndSamplerIsNull) {
    ASSERT_EQ(gfx::Device::getInstance(), nullptr);
    TextureBase texture;
    int events = 0;
    texture.on<TextureBase::SamplerUpdated>([&](TextureBase *, gfx::Sampler *sampler) {
        EXPECT_EQ(sampler, nullptr);
        ++events;
    });
    texture.setFilters(Filter::POINT, Filter::POINT);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(texture.getSamplerInfo().minFilter, gfx::Filter::POINT);
    EXPECT_EQ(texture.getGFXSampler(), nullptr); // error 9302
}

TEST_F(DeviceAssetTest, EachSetterRefreshesTheSamplerAndEmitsOnce) {
    TextureBase texture;
    std::vector<gfx::Sampler *> seen;
    texture.on<TextureBase::SamplerUpdated>([&](TextureBase *owner, gfx::Sampler *sampler) {
        EXPECT_EQ(owner, &texture);
        seen.push_back(sampler);
    });
    texture.setWrapMode(WrapMode::MIRRORED_REPEAT, WrapMode::CLAMP_TO_EDGE);
    EXPECT_EQ(texture._wrapR, WrapMode::MIRRORED_REPEAT);
    EXPECT_EQ(texture.getSamplerInfo().addressW, gfx::Address::MIRROR);
    texture.setWrapMode(WrapMode::MIRRORED_REPEAT, WrapMode::CLAMP_TO_EDGE); // same values: still emits
    texture.setFilters(Filter::POINT, Filter::LINEAR);
    texture.setMipFilter(Filter::LINEAR);
    texture.setAnisotropy(4);
    ASSERT_EQ(seen.size(), 5U);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[3], seen[4]);
    EXPECT_EQ(seen.back(), device->getSampler(texture.getSamplerInfo()));
    EXPECT_EQ(texture.getGFXSampler(), seen.back());
}

TEST(TextureBaseTest, DeserializeSamplerString) {
    struct Case {
        const char *text;
        gfx::SamplerInfo expected;
    };
    gfx::SamplerInfo four;
    four.minFilter = gfx::Filter::POINT;
    four.magFilter = gfx::Filter::POINT;
    four.addressU = four.addressW = gfx::Address::CLAMP;
    four.addressV = gfx::Address::MIRROR;
    gfx::SamplerInfo six;
    six.minFilter = six.magFilter = gfx::Filter::POINT;
    six.mipFilter = gfx::Filter::LINEAR;
    six.maxAnisotropy = 8;
    gfx::SamplerInfo junk;
    junk.minFilter = gfx::Filter::NONE;
    junk.magFilter = gfx::Filter::POINT;
    for (const Case &c : {Case{"1,1,2,1", four}, Case{"1,1,0,0,2,8", six}, Case{"1,1,0", gfx::SamplerInfo{}},
                          Case{"x, +1,0,0", junk}}) {
        TextureBase texture;
        texture.deserialize(std::string(c.text), {});
        EXPECT_EQ(texture.getSamplerInfo(), c.expected) << c.text;
    }
    TextureBase texture;
    texture.deserialize(std::any(5), {});
    EXPECT_EQ(texture.getSamplerInfo(), gfx::SamplerInfo{});
    EXPECT_EQ(std::any_cast<std::string>(texture.serialize({})), "");
}

} // namespace ox::test
