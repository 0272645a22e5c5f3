#include "MTLDeviceFixture.h"

#include "gfx/metal/MTLGPUGarbageCollectionPool.h"

#include <vector>

namespace ox::gfx::test {
namespace {

constexpr uint32_t MiB = 1U << 20;

class MTLStagingPoolTest : public MetalLayerTest {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        device = mtl::createSystemDefaultDevice();
        ASSERT_TRUE(device);
    }
    void TearDown() override {
        device = nullptr;
        MetalLayerTest::TearDown();
    }
    mtl::Ref<mtl::Device> device;
};

TEST_F(MTLStagingPoolTest, AllocationsBumpThroughMegabyteBuffers) {
    OXMTLGPUStagingPool pool(device.get());
    const OXMTLStagingAllocation a = pool.allocate(100, 256);
    const OXMTLStagingAllocation b = pool.allocate(100, 256);
    ASSERT_NE(a.mtlBuffer, nullptr);
    EXPECT_EQ(a.mtlBuffer, b.mtlBuffer);
    EXPECT_EQ(a.offset, 0U);
    EXPECT_EQ(b.offset, 256U);
    EXPECT_EQ(b.mapped - a.mapped, 256);
    EXPECT_EQ(a.mtlBuffer->length(), MiB);
    EXPECT_EQ(a.mapped, static_cast<uint8_t *>(a.mtlBuffer->contents()));

    const OXMTLStagingAllocation big = pool.allocate(3 * MiB);
    EXPECT_NE(big.mtlBuffer, a.mtlBuffer);
    EXPECT_EQ(big.mtlBuffer->length(), 3 * MiB);
    EXPECT_EQ(big.offset, 0U);

    // A small allocation still fits the first buffer; alignment 0 counts as 1.
    const OXMTLStagingAllocation c = pool.allocate(3, 0);
    EXPECT_EQ(c.mtlBuffer, a.mtlBuffer);
    EXPECT_EQ(c.offset, 356U);
    EXPECT_EQ(pool.entries().size(), 2U);

    pool.reset();
    EXPECT_EQ(pool.allocate(8).offset, 0U);
}

TEST_F(MTLStagingPoolTest, HugeAllocationsAreRefused) {
    OXMTLGPUStagingPool pool(device.get());
    OXMTLStagingAllocation a{};
    const std::string out = ox::test::captureStdout([&] { a = pool.allocate(0xFFFFFFFFU, 0xFFFFFFFFU); });
    EXPECT_EQ(a.mtlBuffer, nullptr);
    EXPECT_NE(out.find("[ERROR]"), std::string::npos);
    EXPECT_TRUE(pool.entries().empty());
}

TEST_F(MTLStagingPoolTest, ShrinkingKeepsTheLeadingSixteenMegabytes) {
    struct Case {
        std::vector<uint32_t> sizesMiB;
        std::vector<bool> inUse;
        size_t kept;
    };
    const Case cases[] = {
        {{8, 8, 4}, {false, false, false}, 2},
        {{64}, {false}, 1},
        {{4, 4, 4, 4, 4}, {false, false, false, false, false}, 4},
        {{16, 4, 4}, {false, true, false}, 2}, // a buffer in use stays
        {{1, 1}, {false, false}, 2},
    };
    for (const Case &c : cases) {
        OXMTLGPUStagingPool pool(device.get());
        for (uint32_t size : c.sizesMiB) {
            // Each allocation fills its buffer, so the next one makes a new buffer.
            ASSERT_NE(pool.allocate(size * MiB).mtlBuffer, nullptr);
        }
        pool.reset();
        for (size_t i = 0; i < c.inUse.size(); ++i) {
            if (c.inUse[i]) const_cast<OXMTLGPUStagingPool::Entry &>(pool.entries()[i]).currentOffset = 1;
        }
        pool.shrinkSize();
        EXPECT_EQ(pool.entries().size(), c.kept) << c.sizesMiB.size() << " buffers, first " << c.sizesMiB[0];
    }
}

TEST(MTLGPUGarbageCollectionPool, ReleasesRunOnceTheSubmissionAfterThemCompleted) {
    auto *gc = OXMTLGPUGarbageCollectionPool::getInstance();
    gc->flush();
    uint64_t next = 5;
    gc->setSerialSource([&next] { return next; });
    std::vector<int> order;
    gc->collect([&] { order.push_back(1); });
    gc->collect([&] { order.push_back(2); });
    next = 6;
    gc->collect([&] { order.push_back(3); });
    gc->collect(nullptr);
    gc->releaseCompleted(4);
    EXPECT_TRUE(order.empty());
    gc->releaseCompleted(5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    gc->flush();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // With no device nothing is in flight: a release runs at once.
    gc->setSerialSource(nullptr);
    gc->collect([&] { order.push_back(4); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(gc->pendingCount(), 0U);
}

} // namespace
} // namespace ox::gfx::test
