#include "MetalFixture.h"

namespace {

TEST_F(MetalTest, StorageModesDecideWhetherTheCpuSeesTheMemory) {
    struct Case {
        mtl::ResourceOptions options;
        mtl::StorageMode mode;
        bool hasContents;
    };
    const Case cases[] = {
        {mtl::ResourceStorageModeShared, mtl::StorageMode::Shared, true},
        {mtl::ResourceStorageModeManaged, mtl::StorageMode::Managed, true},
        {mtl::ResourceStorageModePrivate, mtl::StorageMode::Private, false},
        {mtl::ResourceStorageModeShared | mtl::ResourceCPUCacheModeWriteCombined, mtl::StorageMode::Shared, true},
    };
    for (const Case &c : cases) {
        mtl::Ref<mtl::Buffer> buffer = device->newBuffer(100, c.options);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->length(), 100u);
        EXPECT_EQ(buffer->storageMode(), c.mode);
        EXPECT_EQ(buffer->resourceOptions(), c.options);
        EXPECT_EQ(buffer->contents() != nullptr, c.hasContents);
    }
    EXPECT_FALSE(device->newBuffer(0, mtl::ResourceStorageModeShared));
    EXPECT_FALSE(device->newBuffer(1ull << 60, mtl::ResourceStorageModeShared));
    // Past the device's largest buffer: refused before any memory is taken.
    const size_t allocations = mtl::testing::memoryAllocationCount(device.get());
    EXPECT_GE(device->maxBufferLength(), 1ull << 27);
    EXPECT_FALSE(device->newBuffer(device->maxBufferLength() + 1, mtl::ResourceStorageModePrivate));
    EXPECT_EQ(mtl::testing::memoryAllocationCount(device.get()), allocations);
    EXPECT_FALSE(device->newBuffer(16, mtl::ResourceStorageModeMemoryless));
}

TEST_F(MetalTest, SmallBuffersShareMemoryBlocks) {
    size_t before = mtl::testing::memoryAllocationCount(device.get());
    std::vector<mtl::Ref<mtl::Buffer>> buffers;
    for (int i = 0; i < 200; ++i) buffers.push_back(device->newBuffer(1000, mtl::ResourceStorageModeShared));
    EXPECT_LE(mtl::testing::memoryAllocationCount(device.get()) - before, 1u);
}

TEST_F(MetalTest, BlitCopiesBetweenSharedManagedAndPrivateBuffers) {
    std::vector<uint8_t> bytes = patternBytes(1001);
    mtl::Ref<mtl::Buffer> source = sharedBuffer(bytes);
    mtl::Ref<mtl::Buffer> middle = device->newBuffer(2000, mtl::ResourceStorageModePrivate);
    mtl::Ref<mtl::Buffer> managed = device->newBuffer(1001, mtl::ResourceStorageModeManaged);
    mtl::Ref<mtl::Buffer> result = device->newBuffer(1001, mtl::ResourceStorageModeShared);
    std::memcpy(managed->contents(), bytes.data(), bytes.size());
    managed->didModifyRange({0, 1001});

    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->copyFromBuffer(source.get(), 0, middle.get(), 999, 1001);
    blit->copyFromBuffer(middle.get(), 999, result.get(), 0, 1001);
    blit->endEncoding();
    run(cb.get());
    EXPECT_EQ(std::memcmp(result->contents(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(mtl::testing::readBuffer(managed.get()), bytes);
}

TEST_F(MetalTest, FillBufferWritesExactlyItsRange) {
    mtl::Ref<mtl::Buffer> buffer = sharedBuffer(std::vector<uint8_t>(19, 0));
    struct Case {
        mtl::Range range;
        uint8_t value;
    };
    // Unaligned head and tail, a range inside one word, and the whole buffer.
    const Case cases[] = {{{3, 10}, 0xAB}, {{17, 1}, 0x11}, {{1, 2}, 0x22}};
    std::vector<uint8_t> expected(19, 0);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    for (const Case &c : cases) {
        blit->fillBuffer(buffer.get(), c.range, c.value);
        std::fill_n(expected.begin() + c.range.location, c.range.length, c.value);
    }
    blit->fillBuffer(buffer.get(), {10, 10}, 0xFF); // runs past the end: refused
    blit->endEncoding();
    run(cb.get());
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(buffer->contents()),
                                   static_cast<uint8_t *>(buffer->contents()) + 19),
              expected);
}

TEST_F(MetalTest, CopiesOutsideABufferAreRefused) {
    mtl::Ref<mtl::Buffer> source = sharedBuffer(patternBytes(64));
    mtl::Ref<mtl::Buffer> target = sharedBuffer(std::vector<uint8_t>(64, 7));
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->copyFromBuffer(source.get(), 60, target.get(), 0, 8);
    blit->copyFromBuffer(source.get(), 0, target.get(), ~0ull - 4, 8); // offset + size overflows
    blit->endEncoding();
    blit->copyFromBuffer(source.get(), 0, target.get(), 0, 8); // after endEncoding: dropped
    run(cb.get());
    EXPECT_EQ(mtl::testing::readBuffer(target.get()), std::vector<uint8_t>(64, 7));
}

} // namespace
