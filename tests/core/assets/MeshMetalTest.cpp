#include <meshoptimizer.h>

#include "MeshFixture.h"
#include "layers/metal/LayerValidation.h"
#include "layers/metal/MetalTesting.h"
#include "renderer/gfx-metal/MTLBuffer.h"
#include "renderer/gfx-metal/MTLDevice.h"

namespace ox::test {
namespace {

// An encoded mesh uploaded onto the Metal device: its buffers read back as the plain bytes.
class MeshMetalTest : public ScriptAssetTest {
protected:
    void SetUp() override {
        startLayerValidation();
        if (HasFatalFailure()) return;
        ScriptAssetTest::SetUp();
        device = new gfx::OXMTLDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    void TearDown() override {
        OXObject::deferredDestroy();
        if (device) {
            device->destroy();
            delete device;
        }
        ScriptAssetTest::TearDown();
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }
    std::vector<uint8_t> readBack(gfx::Buffer *buffer) {
        const uint64_t frame = device->frameNumber();
        device->present();
        device->waitForCompletedFrames(frame + 1);
        auto bytes = mtl::testing::readBuffer(static_cast<gfx::OXMTLBuffer *>(buffer)->mtlBuffer());
        bytes.resize(buffer->getSize());
        return bytes;
    }

    gfx::OXMTLDevice *device{nullptr};
};

TEST_F(MeshMetalTest, EncodedMeshBuffersReadBack) {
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
    EXPECT_EQ(valuesOf<float>(readBack(subMesh->getVertexBuffers()[0].get())), positions);
    const auto indexBytes = readBack(subMesh->getIndexBuffer());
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
