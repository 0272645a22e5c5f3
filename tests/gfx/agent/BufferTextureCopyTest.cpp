#include "gfx/agent/BufferTextureCopy.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/Ptr.h"
#include "gfx/agent/AgentFixture.h"

namespace ox::gfx::test {
namespace {

// Source bytes 0, 1, 2, ... so every packed byte tells where it came from.
std::vector<uint8_t> ramp(size_t size, uint8_t start = 0) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

class BufferTextureCopyTest : public AgentFixture {
protected:
    Texture *makeTexture(Format format, uint32_t w, uint32_t h, uint32_t layers = 1) {
        TextureInfo info{TextureType::TEX2D, TextureUsageBit::TRANSFER_DST, format, w, h};
        info.layerCount = layers;
        Texture *texture = device->createTexture(info);
        sync();
        log().clear();
        return texture;
    }
    static BufferTextureCopy region(uint32_t w, uint32_t h, uint32_t d = 1, uint32_t layers = 1) {
        BufferTextureCopy r;
        r.texExtent = {w, h, d};
        r.texSubres.layerCount = layers;
        return r;
    }
};

TEST_F(BufferTextureCopyTest, PackedLayersDropRowPaddingAndOffsets) {
    Texture *texture = makeTexture(Format::RGBA8, 8, 8, 2);
    // 2 x 2 texels of 4 bytes out of rows of 3 texels, 8 bytes in, two slices of 3 rows.
    BufferTextureCopy padded = region(2, 2, 2);
    padded.buffOffset = 8;
    padded.buffStride = 3;
    padded.buffTexHeight = 3;
    BufferTextureCopy twoLayers = region(1, 1, 1, 2);
    BufferTextureCopy noRows = region(4, 0);         // consumes its pointer, copies nothing
    BufferTextureCopy noLayers = region(4, 4, 1, 0); // consumes nothing

    auto src = ramp(8 + 2 * 36);
    auto layerA = ramp(4, 100);
    auto layerB = ramp(4, 200);
    auto unused = ramp(16);
    const uint8_t *buffers[] = {src.data(), layerA.data(), layerB.data(), unused.data()};
    const BufferTextureCopy regions[] = {padded, twoLayers, noRows, noLayers};
    device->copyBuffersToTexture(buffers, texture, regions, 4);
    std::fill(src.begin(), src.end(), 0); // the caller may reuse its memory at once
    std::fill(layerA.begin(), layerA.end(), 0);
    sync();

    ASSERT_EQ(actor->uploads().size(), 4U);
    // Slice z starts at 8 + z * 36; rows 12 bytes apart; 8 bytes per packed row.
    std::vector<uint8_t> expected;
    for (uint32_t z = 0; z < 2; ++z) {
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t b = 0; b < 8; ++b)
                expected.push_back(static_cast<uint8_t>(8 + z * 36 + y * 12 + b));
        }
    }
    EXPECT_EQ(actor->uploads()[0], expected);
    EXPECT_EQ(actor->uploads()[1], ramp(4, 100));
    EXPECT_EQ(actor->uploads()[2], ramp(4, 200));
    EXPECT_TRUE(actor->uploads()[3].empty());
    ASSERT_EQ(actor->uploadRegions().size(), 4U);
    for (const auto &r : actor->uploadRegions()) {
        EXPECT_EQ(r.buffOffset, 0U);
        EXPECT_EQ(r.buffStride, 0U);
        EXPECT_EQ(r.buffTexHeight, 0U);
    }
    EXPECT_EQ(actor->uploadRegions()[0].texExtent.depth, 2U);
    delete texture;
}

TEST_F(BufferTextureCopyTest, BlockCompressedRowsCopyOneBlockRowAtATime) {
    // BC1: 4 x 4 texel blocks of 8 bytes. 8 x 8 texels from rows of 12 texels: 2 block rows.
    Texture *texture = makeTexture(Format::BC1, 8, 8);
    BufferTextureCopy r = region(8, 8);
    r.buffStride = 12;
    auto src = ramp(2 * 24);
    const uint8_t *buffers[] = {src.data()};
    device->copyBuffersToTexture(buffers, texture, &r, 1);
    sync();
    ASSERT_EQ(actor->uploads().size(), 1U);
    std::vector<uint8_t> expected = ramp(16);
    const auto secondRow = ramp(16, 24);
    expected.insert(expected.end(), secondRow.begin(), secondRow.end());
    EXPECT_EQ(actor->uploads()[0], expected);
    delete texture;
}

TEST_F(BufferTextureCopyTest, ZeroRegionsStillReachTheTarget) {
    Texture *texture = makeTexture(Format::RGBA8, 4, 4);
    device->copyBuffersToTexture(nullptr, texture, nullptr, 0);
    sync();
    const auto calls = log().take();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].text(), callText("Device.copyBuffersToTexture", {0}));
    EXPECT_EQ(calls[0].object, actorOf(texture));
    delete texture;
}

TEST_F(BufferTextureCopyTest, CommandBufferUploadsTravelWithItsBatch) {
    IntrusivePtr<Texture> texture = makeTexture(Format::RGBA8, 4, 4);
    CommandBuffer *cmdBuff = device->getCommandBuffer();
    BufferTextureCopy r = region(2, 1);
    r.buffStride = 4;
    auto src = ramp(8);
    const uint8_t *buffers[] = {src.data()};
    cmdBuff->copyBuffersToTexture(buffers, texture, &r, 1);
    std::fill(src.begin(), src.end(), 0);
    sync();
    EXPECT_TRUE(log().take().empty());
    flushAndSync(cmdBuff);
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{callText("CommandBuffer.copyBuffersToTexture",
                                                                    {actorOf(texture.get()), list({0}), 1})}));
    EXPECT_EQ(static_cast<RecordingCommandBuffer *>(actorOf(cmdBuff))->uploads(),
              std::vector<std::vector<uint8_t>>{ramp(8)});
}

} // namespace
} // namespace ox::gfx::test
