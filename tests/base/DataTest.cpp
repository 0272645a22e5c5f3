#include "base/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ox {
namespace {

Data makeData(const char *text) {
    Data d;
    d.copy(reinterpret_cast<const unsigned char *>(text), static_cast<uint32_t>(strlen(text)));
    return d;
}

TEST(Data, CopyIsDeepAndEmptyCopyAllocatesNothing) {
    Data source = makeData("abc");
    Data copy(source);
    ASSERT_EQ(copy.getSize(), 3U);
    EXPECT_NE(copy.getBytes(), source.getBytes());
    EXPECT_EQ(memcmp(copy.getBytes(), "abc", 3), 0);

    Data empty;
    Data emptyCopy(empty);
    EXPECT_EQ(emptyCopy.getBytes(), nullptr);
    EXPECT_TRUE(emptyCopy.isNull());

    copy = copy; // self-assignment keeps the bytes
    EXPECT_EQ(memcmp(copy.getBytes(), "abc", 3), 0);
    copy = empty;
    EXPECT_TRUE(copy.isNull());
}

TEST(Data, MoveStealsAndLeavesSourceEmpty) {
    Data source = makeData("xyz");
    unsigned char *bytes = source.getBytes();
    Data target(std::move(source));
    EXPECT_EQ(target.getBytes(), bytes);
    EXPECT_EQ(source.getBytes(), nullptr);
    EXPECT_EQ(source.getSize(), 0U);

    Data other = makeData("q");
    other = std::move(target);
    EXPECT_EQ(other.getBytes(), bytes);
    EXPECT_TRUE(target.isNull());

    other.move(other); // moving into itself leaves it empty
    EXPECT_TRUE(other.isNull());
}

TEST(Data, IsNullForPointerWithZeroSize) {
    Data d;
    auto *block = static_cast<unsigned char *>(malloc(4));
    d.fastSet(block, 0);
    EXPECT_EQ(d.getBytes(), block);
    EXPECT_TRUE(d.isNull());
}

TEST(Data, FastSetOfOwnBufferKeepsIt) {
    Data d = makeData("abcd");
    d.fastSet(d.getBytes(), 2); // must not free the block it is about to keep
    ASSERT_EQ(d.getSize(), 2U);
    EXPECT_EQ(memcmp(d.getBytes(), "ab", 2), 0);
}

TEST(Data, TakeBufferEmptiesWithOrWithoutSizePointer) {
    Data d = makeData("hello");
    uint32_t size = 0;
    unsigned char *bytes = d.takeBuffer(&size);
    EXPECT_EQ(size, 5U);
    EXPECT_TRUE(d.isNull());
    free(bytes);

    d = makeData("again");
    bytes = d.takeBuffer(nullptr);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(d.getBytes(), nullptr);
    EXPECT_EQ(d.getSize(), 0U);
    free(bytes);
}

TEST(Data, ResizeKeepsPrefixAndSameSizeChangesNothing) {
    Data d = makeData("abcdef");
    unsigned char *before = d.getBytes();
    d.resize(6);
    EXPECT_EQ(d.getBytes(), before);
    d.resize(3);
    ASSERT_EQ(d.getSize(), 3U);
    EXPECT_EQ(memcmp(d.getBytes(), "abc", 3), 0);
    d.resize(100);
    ASSERT_EQ(d.getSize(), 100U);
    EXPECT_EQ(memcmp(d.getBytes(), "abc", 3), 0);
    d.resize(0);
    EXPECT_TRUE(d.isNull());
}

} // namespace
} // namespace ox
