#include "MTLDeviceFixture.h"

#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLSampler.h"
#include "gfx/metal/MTLTexture.h"

#include <memory>
#include <vector>

namespace ox::gfx::test {
namespace {

using TU = TextureUsageBit;

TextureInfo info2D(Format format, uint32_t width, uint32_t height, TU usage = TU::SAMPLED) {
    TextureInfo info;
    info.format = format;
    info.width = width;
    info.height = height;
    info.usage = usage;
    return info;
}

class MTLTextureTest : public MTLDeviceTest {
protected:
    OXMTLTexture *make(const TextureInfo &info, std::string *log = nullptr) {
        OXMTLTexture *texture = nullptr;
        const std::string out =
            ox::test::captureStdout([&] { texture = static_cast<OXMTLTexture *>(device->createTexture(info)); });
        if (log) *log = out;
        textures.push_back(keep<OXMTLTexture>(texture));
        return texture;
    }
    std::vector<OXMTLTexture *> textures;
};

TEST_F(MTLTextureTest, DescriptorsFollowTheInfo) {
    struct Case {
        const char *name;
        TextureInfo info;
        mtl::PixelFormat format;
        mtl::TextureType type;
        uint32_t arrayLength;
        mtl::StorageMode storage;
    };
    TextureInfo rgb = info2D(Format::RGB8, 4, 4);
    TextureInfo rgb32 = info2D(Format::RGB32F, 4, 4);
    TextureInfo wide = info2D(Format::RGBA8, 1024, 1);
    TextureInfo msaa = info2D(Format::RGBA8, 8, 8, TU::COLOR_ATTACHMENT);
    msaa.samples = SampleCount::X4;
    TextureInfo cube = info2D(Format::RGBA8, 8, 8);
    cube.type = TextureType::CUBE;
    cube.layerCount = 6;
    TextureInfo array = info2D(Format::R8, 8, 8);
    array.type = TextureType::TEX2D_ARRAY;
    array.layerCount = 3;
    TextureInfo mips = info2D(Format::RGBA16F, 16, 16);
    mips.levelCount = 5;
    TextureInfo transient = info2D(Format::RGBA8, 8, 8, TU::COLOR_ATTACHMENT | TU::INPUT_ATTACHMENT);
    transient.flags = TEXTURE_FLAG_LAZILY_ALLOCATED;
    TextureInfo sampledTransient = transient;
    sampledTransient.usage |= TU::SAMPLED;
    const Case cases[] = {
        {"RGB8 becomes RGBA8", rgb, mtl::PixelFormat::RGBA8Unorm, mtl::TextureType::Type2D, 1, mtl::StorageMode::Private},
        {"RGB32F becomes RGBA32F", rgb32, mtl::PixelFormat::RGBA32Float, mtl::TextureType::Type2D, 1,
         mtl::StorageMode::Private},
        {"1024 x 1", wide, mtl::PixelFormat::RGBA8Unorm, mtl::TextureType::Type2D, 1, mtl::StorageMode::Private},
        {"4 samples", msaa, mtl::PixelFormat::RGBA8Unorm, mtl::TextureType::Type2DMultisample, 1,
         mtl::StorageMode::Private},
        {"cube", cube, mtl::PixelFormat::RGBA8Unorm, mtl::TextureType::TypeCube, 1, mtl::StorageMode::Private},
        {"2D array", array, mtl::PixelFormat::R8Unorm, mtl::TextureType::Type2DArray, 3, mtl::StorageMode::Private},
        {"mip chain", mips, mtl::PixelFormat::RGBA16Float, mtl::TextureType::Type2D, 1, mtl::StorageMode::Private},
        {"memoryless attachment", transient, mtl::PixelFormat::RGBA8Unorm, mtl::TextureType::Type2D, 1,
         mtl::StorageMode::Memoryless},
        {"sampled attachment", sampledTransient, mtl::PixelFormat::RGBA8Unorm, mtl::TextureType::Type2D, 1,
         mtl::StorageMode::Private},
    };
    for (const Case &c : cases) {
        OXMTLTexture *texture = make(c.info);
        ASSERT_NE(texture->mtlTexture(), nullptr) << c.name;
        EXPECT_EQ(texture->mtlTexture()->pixelFormat(), c.format) << c.name;
        EXPECT_EQ(texture->mtlTexture()->textureType(), c.type) << c.name;
        EXPECT_EQ(texture->mtlTexture()->arrayLength(), c.arrayLength) << c.name;
        EXPECT_EQ(texture->mtlTexture()->mipmapLevelCount(), c.info.levelCount) << c.name;
        EXPECT_EQ(texture->mtlTexture()->storageMode(), c.storage) << c.name;
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << c.name << ": " << mtl::testing::lastValidationMessage();
    }
    EXPECT_EQ(textures[0]->convertedFormat(), Format::RGBA8);
    EXPECT_TRUE(textures[5]->isArray());
    EXPECT_FALSE(textures[7]->allocatesMemory());
    EXPECT_TRUE(textures[8]->allocatesMemory());
}

TEST_F(MTLTextureTest, MemoryStatusCountsAllocatedTexturesAndResizeRetiresTheOldOne) {
    TextureInfo transient = info2D(Format::RGBA8, 64, 64, TU::COLOR_ATTACHMENT);
    transient.flags = TEXTURE_FLAG_LAZILY_ALLOCATED;
    make(transient);
    EXPECT_EQ(device->getMemoryStatus().textureSize, 0U);

    OXMTLTexture *texture = make(info2D(Format::RGBA8, 256, 256));
    EXPECT_EQ(device->getMemoryStatus().textureSize, 256U * 256 * 4);
    mtl::Texture *before = texture->mtlTexture();
    auto *gc = OXMTLGPUGarbageCollectionPool::getInstance();
    const size_t pending = gc->pendingCount();
    texture->resize(512, 512);
    EXPECT_NE(texture->mtlTexture(), before);
    EXPECT_EQ(texture->mtlTexture()->width(), 512U);
    EXPECT_EQ(device->getMemoryStatus().textureSize, 512U * 512 * 4);
    EXPECT_EQ(gc->pendingCount(), pending + 1);

    texture->destroy();
    EXPECT_EQ(device->getMemoryStatus().textureSize, 0U);
}

TEST_F(MTLTextureTest, RefusalsAreLogged) {
    struct Case {
        const char *name;
        TextureInfo info;
        const char *message;
    };
    TextureInfo volume = info2D(Format::RGBA8, 4, 4);
    volume.type = TextureType::TEX3D;
    const Case cases[] = {
        {"zero width", info2D(Format::RGBA8, 0, 16), "OXMTLTexture: width or height should not be zero."},
        {"no Metal format", info2D(Format::RGB16F, 4, 4), "Invalid pixel format 29"},
        {"3D", volume, "OXMTLTexture: create MTLTexture failed."},
    };
    for (const Case &c : cases) {
        std::string log;
        OXMTLTexture *texture = make(c.info, &log);
        EXPECT_EQ(texture->mtlTexture(), nullptr) << c.name;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
        EXPECT_NE(log.find("OXMTLTexture: create MTLTexture failed."), std::string::npos) << c.name;
    }
    EXPECT_EQ(device->getMemoryStatus().textureSize, 0U);
}

TEST_F(MTLTextureTest, ViewsSelectLevelsLayersAndStencil) {
    TextureInfo array = info2D(Format::RGBA8, 16, 16);
    array.type = TextureType::TEX2D_ARRAY;
    array.layerCount = 4;
    array.levelCount = 3;
    OXMTLTexture *parent = make(array);
    TextureViewInfo view{parent, TextureType::TEX2D, Format::RGBA8, 1, 1, 2, 1};
    auto *v = keep<OXMTLTexture>(device->createTexture(view));
    ASSERT_NE(v->mtlTexture(), nullptr);
    EXPECT_EQ(v->mtlTexture()->parentTexture(), parent->mtlTexture());
    EXPECT_EQ(v->mtlTexture()->parentRelativeLevel(), 1U);
    EXPECT_EQ(v->mtlTexture()->parentRelativeSlice(), 2U);
    EXPECT_EQ(v->mtlTexture()->width(), 8U);
    const std::string out = ox::test::captureStdout([&] { v->resize(4, 4); });
    EXPECT_NE(out.find("TextureView does not support resize!"), std::string::npos) << out;

    OXMTLTexture *depth = make(info2D(Format::DEPTH_STENCIL, 8, 8, TU::DEPTH_STENCIL_ATTACHMENT | TU::SAMPLED));
    ASSERT_NE(depth->mtlTexture(), nullptr);
    const uint32_t expectedFormats[] = {static_cast<uint32_t>(mtl::PixelFormat::Depth32Float_Stencil8),
                                        static_cast<uint32_t>(mtl::PixelFormat::X32_Stencil8)};
    for (uint32_t plane = 0; plane < 2; ++plane) {
        TextureViewInfo planeView{depth, TextureType::TEX2D, Format::DEPTH_STENCIL, 0, 1, 0, 1, plane, 1};
        auto *p = keep<OXMTLTexture>(device->createTexture(planeView));
        ASSERT_NE(p->mtlTexture(), nullptr) << plane;
        EXPECT_EQ(static_cast<uint32_t>(p->mtlTexture()->pixelFormat()), expectedFormats[plane]);
    }
}

TEST_F(MTLTextureTest, SamplersAndDefaults) {
    SamplerInfo info;
    info.minFilter = Filter::POINT;
    info.magFilter = Filter::ANISOTROPIC;
    info.mipFilter = Filter::LINEAR;
    info.addressU = Address::MIRROR;
    info.addressV = Address::CLAMP;
    info.addressW = Address::BORDER;
    info.maxAnisotropy = 0;
    info.cmpFunc = ComparisonFunc::LESS;
    auto *sampler = static_cast<OXMTLSampler *>(device->getSampler(info));
    ASSERT_NE(sampler->mtlSamplerState(), nullptr);
    const mtl::SamplerDescriptor &d = sampler->descriptor();
    EXPECT_EQ(d.minFilter, mtl::SamplerMinMagFilter::Nearest);
    EXPECT_EQ(d.magFilter, mtl::SamplerMinMagFilter::Linear);
    EXPECT_EQ(d.mipFilter, mtl::SamplerMipFilter::Linear);
    EXPECT_EQ(d.sAddressMode, mtl::SamplerAddressMode::MirrorRepeat);
    EXPECT_EQ(d.tAddressMode, mtl::SamplerAddressMode::ClampToEdge);
    EXPECT_EQ(d.rAddressMode, mtl::SamplerAddressMode::ClampToBorderColor);
    EXPECT_EQ(d.maxAnisotropy, 1U);
    EXPECT_EQ(d.compareFunction, mtl::CompareFunction::Less);

    OXMTLSampler *fallback = OXMTLSampler::getDefaultSampler();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, OXMTLSampler::getDefaultSampler());
    EXPECT_EQ(fallback->descriptor().sAddressMode, mtl::SamplerAddressMode::Repeat);
    EXPECT_EQ(fallback->descriptor().compareFunction, mtl::CompareFunction::Always);

    OXMTLTexture *blank = OXMTLTexture::getDefaultTexture();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank, OXMTLTexture::getDefaultTexture());
    ASSERT_NE(blank->mtlTexture(), nullptr);
    EXPECT_EQ(blank->mtlTexture()->pixelFormat(), mtl::PixelFormat::BGRA8Unorm);
    EXPECT_EQ(blank->mtlTexture()->width(), 2U);
    // Both go with the device (TearDown checks that nothing keeps the Metal device alive).
}

} // namespace
} // namespace ox::gfx::test
