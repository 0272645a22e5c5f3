#include "MTLDeviceFixture.h"

#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"

#include <cstring>
#include <vector>

namespace ox::gfx::test {
namespace {

using MU = MemoryUsageBit;
using BU = BufferUsageBit;

std::vector<uint8_t> bytesAt(const OXMTLBuffer &buffer, uint32_t offset, uint32_t size) {
    const auto *base = static_cast<const uint8_t *>(buffer.mtlBuffer()->contents()) + offset;
    return {base, base + size};
}

class MTLBufferTest : public MTLDeviceTest {
protected:
    OXMTLBuffer *make(const BufferInfo &info) { return keep<OXMTLBuffer>(device->createBuffer(info)); }
    // Presents and waits until the frame has completed on the GPU.
    void finishFrame() {
        const uint64_t frame = device->frameNumber();
        device->present();
        device->waitForCompletedFrames(frame + 1);
    }
};

TEST_F(MTLBufferTest, HostVisibleBuffersWriteOneSlicePerFrame) {
    OXMTLBuffer *ubo = make({BU::UNIFORM, MU::HOST | MU::DEVICE, 100, 100});
    ASSERT_NE(ubo->mtlBuffer(), nullptr);
    EXPECT_EQ(ubo->mtlBuffer()->length(), 768U);
    EXPECT_EQ(ubo->mtlResourceOptions(), mtl::ResourceStorageModeShared);
    EXPECT_EQ(device->getMemoryStatus().bufferSize, 100U);

    const uint32_t expectedOffsets[] = {0, 256, 512, 0};
    for (uint8_t frame = 0; frame < 4; ++frame) {
        const std::vector<uint8_t> data(100, static_cast<uint8_t>(frame + 1));
        ubo->update(data.data(), 100);
        EXPECT_EQ(ubo->bindOffset(), expectedOffsets[frame]) << int(frame);
        EXPECT_EQ(bytesAt(*ubo, expectedOffsets[frame], 100), data);
        finishFrame();
    }
    // The earlier slices kept their frames' data.
    EXPECT_EQ(bytesAt(*ubo, 256, 1)[0], 2);
    EXPECT_EQ(bytesAt(*ubo, 512, 1)[0], 3);

    // A second write within one frame replaces the first in the same slice.
    const std::vector<uint8_t> again(100, 9);
    ubo->update(again.data(), 100);
    EXPECT_EQ(ubo->currentOffset(), 256U);
    EXPECT_EQ(bytesAt(*ubo, 256, 100), again);

    // A device-only buffer has one copy.
    OXMTLBuffer *vbo = make({BU::VERTEX, MU::DEVICE, 100, 4});
    EXPECT_EQ(vbo->mtlBuffer()->length(), 100U);
    EXPECT_EQ(vbo->mtlResourceOptions(), mtl::ResourceStorageModePrivate);
    EXPECT_EQ(vbo->currentOffset(), 0U);
    OXMTLBuffer *managed = make({BU::VERTEX, MU::HOST, 16, 4});
    EXPECT_EQ(managed->mtlBuffer()->storageMode(), mtl::StorageMode::Managed);
}

// The slice a frame writes must not be one that an earlier frame still on the GPU reads.
TEST(MTLBufferSlices, WritesAvoidSlicesReadByFramesInFlight) {
    struct Case {
        const char *name;
        uint8_t currentSlice;
        uint64_t lastWriteFrame; // frame + 1, 0 = never
        std::array<uint64_t, 3> lastUse;
        uint64_t frame;
        uint64_t completed;
        uint32_t slice;
        uint64_t waitFor;
    };
    constexpr uint32_t NONE = SliceChoice::NO_SLICE;
    const Case cases[] = {
        {"fresh buffer", 0, 0, {0, 0, 0}, 0, 0, 0, 0},
        {"every frame writes, older frames done", 2, 3, {1, 2, 3}, 3, 1, 0, 0},
        // Written in frame 0 and bound by frames 0-2: frame 3 must leave slice 0 to frames 1 and 2.
        {"slice still read by frames in flight", 0, 1, {3, 0, 0}, 3, 1, 1, 0},
        {"second write in one frame", 1, 5, {0, 5, 0}, 4, 2, 1, 0},
        {"every slice busy", 0, 4, {5, 4, 3}, 4, 2, NONE, 3},
        {"busy slices, one completed since", 0, 4, {5, 4, 3}, 4, 3, 2, 0},
    };
    for (const Case &c : cases) {
        OXMTLGPUBuffer buffer;
        buffer.lastUpdateCycle = c.currentSlice;
        buffer.lastWriteFrame = c.lastWriteFrame;
        buffer.sliceLastUse = c.lastUse;
        const SliceChoice choice = chooseWriteSlice(buffer, c.frame, c.completed);
        EXPECT_EQ(choice.slice, c.slice) << c.name;
        EXPECT_EQ(choice.waitFor, c.waitFor) << c.name;
    }
}

TEST_F(MTLBufferTest, IndirectDrawsBecomeMetalArgumentRecords) {
    OXMTLBuffer *indirect = make({BU::INDIRECT, MU::HOST | MU::DEVICE, 2 * sizeof(DrawInfo), sizeof(DrawInfo)});
    ASSERT_NE(indirect->mtlBuffer(), nullptr);
    DrawInfo draws[2]{};
    draws[0].indexCount = 6;
    draws[0].firstIndex = 3;
    draws[0].vertexOffset = -2;
    draws[0].firstInstance = 7;
    draws[1].vertexCount = 4;
    draws[1].instanceCount = 5;
    indirect->update(draws, sizeof(draws));
    EXPECT_TRUE(indirect->isDrawIndirectByIndex());
    OXMTLBuffer::IndexedIndirectArguments args[2];
    std::memcpy(args, indirect->mtlBuffer()->contents(), sizeof(args));
    EXPECT_EQ(args[0].indexCount, 6U);
    EXPECT_EQ(args[0].instanceCount, 1U);
    EXPECT_EQ(args[0].indexStart, 3U);
    EXPECT_EQ(args[0].baseVertex, -2);
    EXPECT_EQ(args[0].baseInstance, 7U);
    EXPECT_EQ(args[1].indexCount, 0U); // indexed because the first record is
    EXPECT_EQ(args[1].instanceCount, 5U);

    draws[0].indexCount = 0;
    draws[0].vertexCount = 3;
    draws[0].firstVertex = 2;
    indirect->update(draws, sizeof(draws));
    EXPECT_FALSE(indirect->isDrawIndirectByIndex());
    OXMTLBuffer::PrimitiveIndirectArguments plain[2];
    std::memcpy(plain, static_cast<uint8_t *>(indirect->mtlBuffer()->contents()) + indirect->currentOffset(), sizeof(plain));
    EXPECT_EQ(plain[0].vertexCount, 3U);
    EXPECT_EQ(plain[0].vertexStart, 2U);
    EXPECT_EQ(plain[0].instanceCount, 1U);
    EXPECT_EQ(plain[0].baseInstance, 7U);
    EXPECT_EQ(plain[1].vertexCount, 4U);

    // Less than one record, or more records than the buffer holds, write nothing beyond it.
    const std::string out = ox::test::captureStdout([&] {
        indirect->update(draws, sizeof(DrawInfo) - 1);
        indirect->update(draws, 3 * sizeof(DrawInfo));
    });
    EXPECT_NE(out.find("Buffer update out of range"), std::string::npos) << out;
}

TEST_F(MTLBufferTest, ViewsBindAtTheirOffsetAndOwnNothing) {
    OXMTLBuffer *source = make({BU::UNIFORM, MU::HOST | MU::DEVICE, 512, 512});
    finishFrame(); // frame 1: writes go to slice 1
    const std::vector<uint8_t> data(512, 3);
    source->update(data.data(), 512);
    auto *view = static_cast<OXMTLBuffer *>(device->createBuffer(BufferViewInfo{source, 64, 128}));
    EXPECT_EQ(view->mtlBuffer(), source->mtlBuffer());
    EXPECT_EQ(view->currentOffset(), source->currentOffset() + 64);
    EXPECT_EQ(source->currentOffset(), 512U);
    const std::string out = ox::test::captureStdout([&] { view->update(data.data(), 16); });
    EXPECT_NE(out.find("[WARN]: Cannot update a buffer view."), std::string::npos) << out;
    auto *gc = OXMTLGPUGarbageCollectionPool::getInstance();
    const size_t pending = gc->pendingCount();
    delete view;
    EXPECT_EQ(gc->pendingCount(), pending);
    EXPECT_NE(source->mtlBuffer(), nullptr);

    // The source's Metal buffer is released once the submission after its retirement completed.
    source->destroy();
    EXPECT_EQ(gc->pendingCount(), pending + 1);
    finishFrame();
    EXPECT_TRUE(eventually([&] {
        device->frameSync(); // where the device looks for completed submissions
        return gc->pendingCount() == 0;
    }));
    EXPECT_EQ(device->getMemoryStatus().bufferSize, 0U);
}

TEST_F(MTLBufferTest, IndexStridesAndRefusals) {
    EXPECT_EQ(make({BU::INDEX, MU::DEVICE, 12, 2})->indexType(), mtl::IndexType::UInt16);
    EXPECT_EQ(make({BU::INDEX, MU::DEVICE, 12, 4})->indexType(), mtl::IndexType::UInt32);
    const std::string out = ox::test::captureStdout([&] {
        EXPECT_EQ(make({BU::INDEX, MU::DEVICE, 12, 3})->indexType(), mtl::IndexType::UInt16);
    });
    EXPECT_NE(out.find("OXMTLBuffer:: Illegal index buffer stride."), std::string::npos) << out;

    OXMTLBuffer *empty = make({BU::VERTEX, MU::HOST | MU::DEVICE, 0, 4});
    EXPECT_EQ(empty->mtlBuffer(), nullptr);
    const uint8_t byte = 1;
    empty->update(&byte, 0);

    OXMTLBuffer *transfer = make({BU::TRANSFER_SRC, MU::HOST | MU::DEVICE, 64, 1});
    EXPECT_EQ(transfer->mtlBuffer(), nullptr);

    // Resizing makes a new Metal buffer and retires the old one.
    OXMTLBuffer *vbo = make({BU::VERTEX, MU::HOST | MU::DEVICE, 64, 4});
    mtl::Buffer *before = vbo->mtlBuffer();
    vbo->resize(1000);
    EXPECT_NE(vbo->mtlBuffer(), before);
    EXPECT_EQ(vbo->mtlBuffer()->length(), 3U * 1024);
    EXPECT_EQ(device->getMemoryStatus().bufferSize, 12U * 3 + 64 + 1000);
}

} // namespace
} // namespace ox::gfx::test
