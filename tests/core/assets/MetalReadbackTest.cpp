#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <thread>

#include "AssetFixture.h"
#include "MeshFixture.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/Texture2D.h"
#include "core/assets/TextureCube.h"
#include "layers/metal/LayerValidation.h"
#include "layers/metal/MetalTesting.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLTexture.h"

namespace ox::test {

namespace {

// Textures uploaded through the asset classes onto the Metal device, read back through the device.
class MetalReadbackTest : public ScriptAssetTest {
protected:
    void SetUp() override {
        startLayerValidation();
        if (HasFatalFailure()) return;
        ScriptAssetTest::SetUp();
        device = new gfx::OXMTLDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    void TearDown() override {
        OXObject::deferredDestroy(); // what a frame's end does with the textures the tests destroyed
        if (device) {
            device->destroy();
            delete device;
        }
        ScriptAssetTest::TearDown();
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }

    // One level of one layer, rows tightly packed.
    std::vector<uint8_t> readBack(gfx::Texture *texture, uint32_t level, uint32_t layer = 0) {
        const gfx::TextureInfo &info = texture->getInfo();
        const uint32_t width = std::max(info.width >> level, 1U), height = std::max(info.height >> level, 1U);
        std::vector<uint8_t> bytes(size_t{width} * height * 4);
        gfx::BufferTextureCopy region;
        region.texExtent = {width, height, 1};
        region.texSubres = {level, layer, 1};
        uint8_t *buffer = bytes.data();
        device->copyTextureToBuffers(texture, &buffer, &region, 1);
        return bytes;
    }
    // A buffer's bytes once the frame that uploaded them has completed on the GPU.
    std::vector<uint8_t> readBuffer(gfx::Buffer *buffer) {
        const uint64_t frame = device->frameNumber();
        device->present();
        device->waitForCompletedFrames(frame + 1);
        auto bytes = mtl::testing::readBuffer(static_cast<gfx::OXMTLBuffer *>(buffer)->mtlBuffer());
        bytes.resize(buffer->getSize());
        return bytes;
    }
    // The view that materials sample exists over the texture.
    static bool hasView(TextureBase &texture) {
        auto *view = static_cast<gfx::OXMTLTexture *>(texture.getGFXTexture());
        return view && view->mtlTexture();
    }
    static std::vector<uint8_t> bytesOf(const ImageAsset &image) {
        return {image.getData(), image.getData() + image.getDataLength()};
    }

    gfx::OXMTLDevice *device{nullptr};
};

TEST_F(MetalReadbackTest, Texture2DLevelsReadBackPixelForPixel) {
    // A non-square chain: its last levels are one texel tall.
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->setMipmaps({memoryImage(16, 4, 35, {}, 0, 1), memoryImage(8, 2, 35, {}, 0, 2),
                         memoryImage(4, 1, 35, {}, 0, 3), memoryImage(2, 1, 35, {}, 0, 4),
                         memoryImage(1, 1, 35, {}, 0, 5)});
    gfx::Texture *gfxTexture = texture->getGFXTextureObject();
    ASSERT_NE(gfxTexture, nullptr);
    ASSERT_EQ(gfxTexture->getInfo().levelCount, 5U);
    EXPECT_TRUE(hasView(*texture));
    for (uint32_t level = 0; level < 5; ++level) {
        EXPECT_EQ(readBack(gfxTexture, level), bytesOf(*texture->getMipmaps()[level])) << "level " << level;
    }
    texture->destroy();
}

TEST_F(MetalReadbackTest, CubeFacesReadBackPixelForPixel) {
    TextureCube::MipmapList mips(2);
    uint32_t seed = 0;
    for (uint32_t level = 0; level < 2; ++level) {
        const uint32_t size = 8 >> level;
        for (auto member : {&ITextureCubeMipmap::front, &ITextureCubeMipmap::back, &ITextureCubeMipmap::left,
                            &ITextureCubeMipmap::right, &ITextureCubeMipmap::top, &ITextureCubeMipmap::bottom}) {
            mips[level].*member = memoryImage(size, size, 35, {}, 0, ++seed);
        }
    }
    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->setMipmaps(mips);
    gfx::Texture *gfxTexture = cube->getGFXTextureObject();
    ASSERT_NE(gfxTexture, nullptr);
    EXPECT_TRUE(hasView(*cube));
    // Layers in the device's face order.
    const std::array<IntrusivePtr<ImageAsset> ITextureCubeMipmap::*, 6> layers{
        &ITextureCubeMipmap::right, &ITextureCubeMipmap::left,  &ITextureCubeMipmap::top,
        &ITextureCubeMipmap::bottom, &ITextureCubeMipmap::front, &ITextureCubeMipmap::back};
    for (uint32_t level = 0; level < 2; ++level) {
        for (uint32_t layer = 0; layer < 6; ++layer) {
            EXPECT_EQ(readBack(gfxTexture, level, layer), bytesOf(*(mips[level].*layers[layer])))
                << "level " << level << " face " << layer;
        }
    }
    cube->destroy();
}

TEST_F(MetalReadbackTest, BuiltinTexturesReadBackPixelForPixel) {
    BuiltinResMgr manager;
    ASSERT_TRUE(manager.initBuiltinRes());
    for (const char *name : {"black-texture", "empty-texture", "grey-texture", "white-texture", "normal-texture",
                             "default-texture"}) {
        auto *texture = static_cast<Texture2D *>(manager.getAsset(name));
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_TRUE(hasView(*texture)) << name;
        EXPECT_EQ(readBack(texture->getGFXTextureObject(), 0), bytesOf(*texture->getMipmaps()[0])) << name;
    }
    for (const char *name : {"black-cube-texture", "grey-cube-texture", "white-cube-texture", "default-cube-texture"}) {
        auto *cube = static_cast<TextureCube *>(manager.getAsset(name));
        ASSERT_NE(cube, nullptr) << name;
        EXPECT_TRUE(hasView(*cube)) << name;
        const ImageAsset &face = *cube->getMipmaps()[0].right;
        for (uint32_t layer = 0; layer < 6; ++layer) {
            EXPECT_EQ(readBack(cube->getGFXTextureObject(), 0, layer), bytesOf(face)) << name << " face " << layer;
        }
        // The chain filled in by the manager holds what the device filters down from the same image.
        IntrusivePtr<TextureCube> generated(new TextureCube());
        generated->setMipFilter(Filter::POINT);
        generated->setImage(&cube->getMipmaps()[0]);
        const uint32_t levels = cube->getGFXTextureObject()->getInfo().levelCount;
        ASSERT_EQ(generated->getGFXTextureObject()->getInfo().levelCount, levels) << name;
        for (uint32_t level = 1; level < levels; ++level) {
            for (uint32_t layer = 0; layer < 6; ++layer) {
                EXPECT_EQ(readBack(cube->getGFXTextureObject(), level, layer),
                          readBack(generated->getGFXTextureObject(), level, layer))
                    << name << " level " << level << " face " << layer;
            }
        }
        generated->destroy();
    }
}

// An encoded mesh uploaded onto the Metal device: its buffers read back as the plain bytes.
TEST_F(MetalReadbackTest, EncodedMeshBuffersReadBack) {
    std::vector<float> positions;
    for (int v = 0; v < 30; ++v) positions.insert(positions.end(), {float(v), float(v * 2), -float(v)});
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 30; ++i) indices.push_back((i * 7) % 30);
    std::vector<uint8_t> vertexStream(meshopt_encodeVertexBufferBound(30, 12));
    vertexStream.resize(meshopt_encodeVertexBuffer(vertexStream.data(), vertexStream.size(), positions.data(), 30, 12));
    std::vector<uint8_t> indexStream(meshopt_encodeIndexBufferBound(30, 30));
    indexStream.resize(meshopt_encodeIndexBuffer(indexStream.data(), indexStream.size(), indices.data(), 30));
    // The codec may rotate a triangle's corners: the expected list is the stream decoded here.
    std::vector<uint32_t> decoded(30);
    ASSERT_EQ(meshopt_decodeIndexBuffer(decoded.data(), 30, 4, indexStream.data(), indexStream.size()), 0);
    std::vector<uint8_t> bytes = vertexStream;
    bytes.insert(bytes.end(), indexStream.begin(), indexStream.end());
    MeshCreateInfo info;
    info.structInfo.vertexBundles = {bundle({0, static_cast<uint32_t>(vertexStream.size()), 30, 12},
                                            {attribute("a_position", gfx::Format::RGB32F)})};
    info.structInfo.primitives = {primitive(
        {0}, IMeshBufferView{static_cast<uint32_t>(vertexStream.size()), static_cast<uint32_t>(indexStream.size()), 30, 4})};
    info.structInfo.encoded = true;
    info.data = bytesArray(bytes);
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    ASSERT_EQ(mesh->getSubMeshCount(), 1U);
    const auto &subMesh = mesh->getRenderingSubMeshes()[0];
    EXPECT_EQ(valuesOf<float>(readBuffer(subMesh->getVertexBuffers()[0].get())), positions);
    const auto indexBytes = readBuffer(subMesh->getIndexBuffer());
    if (subMesh->getIndexBuffer()->getStride() == 4) {
        EXPECT_EQ(valuesOf<uint32_t>(indexBytes), decoded);
    } else {
        const auto narrow = valuesOf<uint16_t>(indexBytes);
        EXPECT_EQ(std::vector<uint32_t>(narrow.begin(), narrow.end()), decoded);
    }
    mesh->destroy();
}

} // namespace
} // namespace ox::test
