#include <gtest/gtest.h>

#include <cstring>

#include "core/assets/RenderingSubMesh.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/RecordingObjects.h"

namespace ox {
namespace {

class RenderingSubMeshTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.initialize(gfx::DeviceInfo{})); }
    void TearDown() override { device.destroy(); }
    IntrusivePtr<gfx::Buffer> vertexBuffer(uint32_t size, uint32_t stride) {
        return device.createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE, size,
                                                   stride, gfx::BufferFlagBit::NONE});
    }
    gfx::test::RecordingDevice device;
};

TEST_F(RenderingSubMeshTest, HoldsItsBuffersAndLayout) {
    auto vb = vertexBuffer(36, 12);
    auto ib = vertexBuffer(6, 2);
    const std::vector<gfx::Attribute> attrs{{"a_position", gfx::Format::RGB32F, false, 0, false, 0}};
    IntrusivePtr<RenderingSubMesh> sub = new RenderingSubMesh({vb.get()}, attrs, gfx::PrimitiveMode::LINE_LIST, ib);
    EXPECT_EQ(vb->getRefCount(), 2U);
    EXPECT_EQ(sub->iaInfo().vertexBuffers, std::vector<gfx::Buffer *>{vb.get()});
    EXPECT_EQ(sub->iaInfo().indexBuffer, ib.get());
    EXPECT_EQ(sub->primitiveMode(), gfx::PrimitiveMode::LINE_LIST);
    EXPECT_FALSE(sub->getDrawInfo().has_value());
    sub->setDrawInfo(gfx::DrawInfo{3, 0, 0});
    EXPECT_EQ(sub->getDrawInfo()->vertexCount, 3U);

    sub->destroy();
    EXPECT_EQ(vb->getRefCount(), 1U);
    EXPECT_EQ(ib->getRefCount(), 1U);
    EXPECT_EQ(sub->getIndexBuffer(), nullptr);
    EXPECT_TRUE(sub->iaInfo().vertexBuffers.empty()) << "no plain pointers to released buffers";
    EXPECT_EQ(sub->iaInfo().indexBuffer, nullptr);
    EXPECT_EQ(sub->getAttributes().size(), 1U) << "the layout stays";
}

TEST_F(RenderingSubMeshTest, VertexIdChannelIsAddedOnce) {
    auto first = vertexBuffer(36, 12);
    auto second = vertexBuffer(24, 8);
    const std::vector<gfx::Attribute> attrs(3);
    IntrusivePtr<RenderingSubMesh> sub =
        new RenderingSubMesh({first.get(), second.get()}, attrs, gfx::PrimitiveMode::TRIANGLE_LIST);
    sub->enableVertexIdChannel(&device);
    ASSERT_TRUE(sub->getVertexIdChannel().has_value());
    EXPECT_EQ(sub->getVertexIdChannel()->stream, 2U);
    EXPECT_EQ(sub->getVertexIdChannel()->index, 3U);
    ASSERT_EQ(sub->getVertexBuffers().size(), 3U);
    const auto *ids = static_cast<const gfx::test::RecordingBuffer *>(sub->getVertexBuffers()[2].get());
    std::vector<float> values(3);
    ASSERT_EQ(ids->lastUpdate().size(), 12U);
    std::memcpy(values.data(), ids->lastUpdate().data(), 12);
    EXPECT_EQ(values, (std::vector<float>{0.5F, 1.5F, 2.5F}));
    EXPECT_EQ(sub->getAttributes()[3].name, "a_vertexId");
    EXPECT_EQ(sub->getAttributes()[3].format, gfx::Format::R32F);
    EXPECT_EQ(sub->iaInfo().vertexBuffers.size(), 3U);
    sub->enableVertexIdChannel(&device);
    EXPECT_EQ(sub->getVertexBuffers().size(), 3U);

    IntrusivePtr<RenderingSubMesh> empty = new RenderingSubMesh({}, {}, gfx::PrimitiveMode::POINT_LIST);
    IntrusivePtr<gfx::Buffer> none = empty->allocVertexIdBuffer(&device);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getSize(), 0U);
    EXPECT_EQ(none->getStride(), 4U);
    EXPECT_EQ(empty->allocVertexIdBuffer(nullptr), nullptr);
}

} // namespace
} // namespace ox
