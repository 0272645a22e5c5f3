#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"

namespace ox::middleware {
namespace {

TEST(IOBufferTest, ReserveGrowsByAQuarterPastWhatIsAskedAndKeepsTheBytes) {
    IOBuffer buffer(1024);
    int resized = 0;
    buffer.setResizeCallback([&] { ++resized; });
    buffer.getBuffer()[999] = 0x5A;
    buffer.setCurPos(1000);
    EXPECT_FALSE(buffer.reserve(100));
    EXPECT_EQ(buffer.getCapacity(), 1375U);
    EXPECT_EQ(buffer.getBuffer()[999], 0x5A);
    EXPECT_EQ(buffer.getBuffer()[1374], 0);
    EXPECT_EQ(resized, 1);
    // Room already there: no growth, no callback.
    EXPECT_FALSE(buffer.reserve(100));
    EXPECT_EQ(resized, 1);
}

TEST(IOBufferTest, ReservePastTheMaximumRunsTheFullCallbackBeforeGrowing) {
    IOBuffer buffer(64);
    buffer.setMaxSize(64);
    std::vector<size_t> capacityAtFull;
    buffer.setFullCallback([&] {
        capacityAtFull.push_back(buffer.getCapacity());
        buffer.reset();
    });
    buffer.setCurPos(60);
    EXPECT_FALSE(buffer.reserve(4));
    EXPECT_TRUE(buffer.reserve(8));
    EXPECT_EQ(capacityAtFull, std::vector<size_t>{64});
    EXPECT_EQ(buffer.getCurPos(), 0U);
    // The room asked before the callback still counts: 68 bytes were asked, so it grows to 85.
    EXPECT_EQ(buffer.getCapacity(), 85U);
}

TEST(IOBufferTest, ResizeOnlyGrowsAndAGrowthClearsTheOutOfRangeFlag) {
    IOBuffer buffer(8);
    buffer.setOutRange(true);
    buffer.resize(8, true);
    buffer.resize(4, true);
    EXPECT_EQ(buffer.getCapacity(), 8U);
    EXPECT_TRUE(buffer.isOutRange());
    buffer.getBuffer()[7] = 9;
    buffer.resize(16, false);
    EXPECT_FALSE(buffer.isOutRange());
    EXPECT_EQ(buffer.getBuffer()[7], 0);
}

TEST(IOBufferTest, WritesAndReadsThatDoNotFitStoreNothingAndSetTheFlag) {
    IOBuffer buffer(6);
    buffer.writeUint32(0xAABBCCDD);
    buffer.writeFloat32(1.0F);
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCurPos(), 4U);
    buffer.writeUint16(7);
    EXPECT_EQ(buffer.getCurPos(), 6U);

    EXPECT_EQ(buffer.readUint32(), 0xAABBCCDDU);
    EXPECT_EQ(buffer.readUint16(), 7U);
    buffer.setOutRange(false);
    EXPECT_EQ(buffer.readUint16(), 0U);
    EXPECT_TRUE(buffer.isOutRange());

    // Positions and raw moves script or a file could steer stay inside the bytes too.
    buffer.setOutRange(false);
    buffer.setCurPos(7);
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCurPos(), 6U);
    buffer.setCurPos(2);
    EXPECT_FALSE(buffer.move(5));
    EXPECT_TRUE(buffer.move(4));
    EXPECT_EQ(buffer.getCurPos(), 6U);
}

TEST(IOBufferTest, AHostileReserveIsRefusedWithoutAllocating) {
    IOBuffer buffer(16);
    buffer.setCurPos(8);
    for (size_t n : {IOBuffer::MAX_BYTES + 1, SIZE_MAX - 4, SIZE_MAX}) {
        buffer.setOutRange(false);
        EXPECT_FALSE(buffer.reserve(n)) << n;
        EXPECT_TRUE(buffer.isOutRange()) << n;
        EXPECT_EQ(buffer.getCapacity(), 16U) << n;
        EXPECT_FALSE(buffer.checkSpace(n)) << n;
    }
}

} // namespace
} // namespace ox::middleware
