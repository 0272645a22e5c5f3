#include "MTLDeviceFixture.h"

#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLTexture.h"
#include "gfx/metal/MTLTransfers.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace ox::gfx::test {
namespace {

using Pixel = std::array<uint8_t, 4>;

// Records into command buffers of its own queue, kept so tests can read their command logs.
class RecordingTarget final : public OXMTLTransferTarget {
public:
    explicit RecordingTarget(mtl::Device *device) : _queue(device->newCommandQueue()) {}
    mtl::CommandBuffer *getMTLCommandBuffer() override {
        if (!_current) _current = _queue->commandBuffer();
        return _current.get();
    }
    void commitMTLCommandBuffer() override {
        if (!_current) return;
        _current->commit();
        committed.push_back(std::move(_current));
    }
    // Commits what is recorded and waits for it; the command log of everything recorded.
    std::vector<mtl::testing::LoggedCommand> finish() {
        commitMTLCommandBuffer();
        std::vector<mtl::testing::LoggedCommand> log;
        for (auto &cb : committed) {
            cb->waitUntilCompleted();
            for (auto &entry : mtl::testing::commandLog(cb.get())) log.push_back(entry);
        }
        committed.clear();
        return log;
    }
    std::vector<mtl::Ref<mtl::CommandBuffer>> committed;

private:
    mtl::Ref<mtl::CommandQueue> _queue;
    mtl::Ref<mtl::CommandBuffer> _current;
};

std::vector<mtl::testing::LoggedCommand> calls(const std::vector<mtl::testing::LoggedCommand> &log,
                                               const std::string &call) {
    std::vector<mtl::testing::LoggedCommand> out;
    for (const auto &entry : log) {
        if (entry.call == call) out.push_back(entry);
    }
    return out;
}

class MTLTransfersTest : public MTLDeviceTest {
protected:
    void SetUp() override {
        mtl::testing::setCommandLogEnabled(true);
        MTLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        target = std::make_unique<RecordingTarget>(device->mtlDevice());
    }
    void TearDown() override {
        if (target) target->finish();
        target.reset();
        mtl::testing::setCommandLogEnabled(false);
        MTLDeviceTest::TearDown();
    }

    OXMTLTexture *texture(Format format, uint32_t width, uint32_t height, uint32_t levels = 1,
                          TextureFlagBit flags = TextureFlagBit::NONE, TextureType type = TextureType::TEX2D) {
        TextureInfo info;
        info.type = type;
        info.format = format;
        info.width = width;
        info.height = height;
        info.levelCount = levels;
        info.layerCount = type == TextureType::CUBE ? 6 : 1;
        info.flags = flags;
        info.usage = TextureUsageBit::SAMPLED | TextureUsageBit::TRANSFER_DST | TextureUsageBit::TRANSFER_SRC |
                     (GFX_FORMAT_INFOS[toNumber(format)].hasDepth ? TextureUsageBit::DEPTH_STENCIL_ATTACHMENT
                                                                   : TextureUsageBit::NONE);
        return keep<OXMTLTexture>(device->createTexture(info));
    }
    static Pixel at(const std::vector<uint8_t> &pixels, uint32_t width, uint32_t x, uint32_t y) {
        const size_t i = (size_t{y} * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    // Uploads a width × height RGBA8 image made of four solid quadrants.
    void quadrants(OXMTLTexture *t, uint32_t width, uint32_t height, const std::array<Pixel, 4> &colors) {
        std::vector<uint8_t> pixels(size_t{width} * height * 4);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const Pixel &p = colors[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
                std::memcpy(&pixels[(size_t{y} * width + x) * 4], p.data(), 4);
            }
        }
        BufferTextureCopy region;
        region.texExtent = {width, height, 1};
        const uint8_t *data = pixels.data();
        mtltransfer::copyBuffersToTexture(*target, &data, t, &region, 1);
    }

    std::unique_ptr<RecordingTarget> target;
};

TEST_F(MTLTransfersTest, PrivateBufferUpdatesAreStagedCopies) {
    BufferInfo info;
    info.usage = BufferUsageBit::VERTEX;
    info.memUsage = MemoryUsageBit::DEVICE;
    info.size = 256;
    auto *buffer = keep<OXMTLBuffer>(device->createBuffer(info));
    ASSERT_EQ(buffer->mtlBuffer()->storageMode(), mtl::StorageMode::Private);
    std::vector<uint8_t> first(100, 0xA1), second(100, 0xB2);
    mtltransfer::updateBuffer(*target, buffer, first.data(), 100);
    mtltransfer::updateBuffer(*target, buffer, second.data(), 100);
    const auto copies = calls(target->finish(), "copyFromBuffer");
    ASSERT_EQ(copies.size(), 2U);
    EXPECT_EQ(copies[0].args, (std::vector<uint64_t>{0, 0, 100}));   // one staging buffer,
    EXPECT_EQ(copies[1].args, (std::vector<uint64_t>{100, 0, 100})); // bumped by 100
    EXPECT_EQ(device->stagingPool()->entries().size(), 1U);
    EXPECT_EQ(mtl::testing::readBuffer(buffer->mtlBuffer())[99], 0xB2);

    // The buffer's own update of private memory goes through the device's stream.
    buffer->update(first.data(), 100);
    device->present();
    device->waitForCompletedFrames(device->frameNumber());
    EXPECT_EQ(mtl::testing::readBuffer(buffer->mtlBuffer())[0], 0xA1);

    std::string log = ox::test::captureStdout([&] { mtltransfer::updateBuffer(*target, nullptr, first.data(), 1); });
    EXPECT_NE(log.find("buffer is nullptr"), std::string::npos);
    log = ox::test::captureStdout([&] { mtltransfer::updateBuffer(*target, buffer, first.data(), 257); });
    EXPECT_NE(log.find("overrun"), std::string::npos);
}

TEST_F(MTLTransfersTest, RGB8UploadsExpandAndFollowTheRowStride) {
    struct Case {
        uint32_t stride;
        size_t copies;
        uint64_t rows; // texel rows per copy
    };
    for (const Case c : {Case{0, 1, 4}, Case{8, 4, 1}}) {
        SCOPED_TRACE(c.stride);
        OXMTLTexture *t = texture(Format::RGB8, 4, 4);
        EXPECT_EQ(t->convertedFormat(), Format::RGBA8);
        const uint32_t rowTexels = c.stride ? c.stride : 4;
        std::vector<uint8_t> rgb(size_t{rowTexels} * 4 * 3);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < rowTexels; ++x) {
                uint8_t *p = &rgb[(size_t{y} * rowTexels + x) * 3];
                p[0] = static_cast<uint8_t>(x * 10 + y), p[1] = static_cast<uint8_t>(100 + y), p[2] = 7;
            }
        }
        BufferTextureCopy region;
        region.buffStride = c.stride;
        region.texExtent = {4, 4, 1};
        const uint8_t *data = rgb.data();
        mtltransfer::copyBuffersToTexture(*target, &data, t, &region, 1);
        const auto copies = calls(target->finish(), "copyFromBufferToTexture");
        ASSERT_EQ(copies.size(), c.copies);
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].args[1], 16U) << "bytes per row of four RGBA8 texels";
            EXPECT_EQ(copies[i].args[4], c.rows);
            EXPECT_EQ(copies[i].args[9], i * c.rows) << "destination row";
        }
        const std::vector<uint8_t> back = mtl::testing::readTexture(t->mtlTexture());
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(at(back, 4, x, y), (Pixel{static_cast<uint8_t>(x * 10 + y), static_cast<uint8_t>(100 + y), 7, 255}));
            }
        }
    }
}

TEST_F(MTLTransfersTest, CompressedUploadsStartOnABlock) {
    OXMTLTexture *t = texture(Format::BC1, 16, 16);
    std::vector<uint8_t> blocks(2 * 2 * 8);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i + 1);
    BufferTextureCopy region;
    region.texOffset = {5, 5, 0};
    region.texExtent = {8, 8, 1};
    const uint8_t *data = blocks.data();
    mtltransfer::copyBuffersToTexture(*target, &data, t, &region, 1);
    const auto copies = calls(target->finish(), "copyFromBufferToTexture");
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(copies[0].args[8], 8U);
    EXPECT_EQ(copies[0].args[9], 8U);
    const std::vector<uint8_t> back = mtl::testing::readTexture(t->mtlTexture());
    // Rows of four 8-byte blocks: the data sits in blocks (2, 2), (3, 2), (2, 3), (3, 3).
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 2 * 32 + 16, back.begin() + 2 * 32 + 32),
              std::vector<uint8_t>(blocks.begin(), blocks.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 3 * 32 + 16, back.end()),
              std::vector<uint8_t>(blocks.begin() + 16, blocks.end()));
}

TEST_F(MTLTransfersTest, MipmapsAreGeneratedForColourTexturesOnly) {
    OXMTLTexture *color = texture(Format::RGBA8, 8, 8, 4, TEXTURE_FLAG_GEN_MIPMAP);
    OXMTLTexture *depth = texture(Format::DEPTH, 8, 8, 4, TEXTURE_FLAG_GEN_MIPMAP);
    quadrants(color, 8, 8, {Pixel{40, 80, 120, 255}, Pixel{40, 80, 120, 255}, Pixel{40, 80, 120, 255}, Pixel{40, 80, 120, 255}});
    EXPECT_EQ(calls(target->finish(), "generateMipmapsForTexture").size(), 1U);
    EXPECT_EQ(at(mtl::testing::readTexture(color->mtlTexture(), 2), 2, 1, 1), (Pixel{40, 80, 120, 255}));

    std::vector<float> depths(64, 0.5F);
    BufferTextureCopy region;
    region.texExtent = {8, 8, 1};
    const auto *data = reinterpret_cast<const uint8_t *>(depths.data());
    // Depth images cannot be filtered down: asking the layer would be refused with an error.
    const std::string errors =
        ox::test::captureStdout([&] { mtltransfer::copyBuffersToTexture(*target, &data, depth, &region, 1); });
    EXPECT_EQ(errors, "");
    const auto log = target->finish();
    EXPECT_EQ(calls(log, "copyFromBufferToTexture").size(), 1U);
    EXPECT_TRUE(calls(log, "generateMipmapsForTexture").empty());
}

TEST_F(MTLTransfersTest, ReadbacksCopyEveryRegionAndRefuseOthers) {
    OXMTLTexture *t = texture(Format::RGBA8, 8, 8, 2, TextureFlagBit::NONE, TextureType::CUBE);
    const std::array<Pixel, 4> colors{Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255}, Pixel{0, 0, 255, 255}, Pixel{9, 9, 9, 9}};
    quadrants(t, 8, 8, colors);
    std::vector<uint8_t> face3(4 * 4 * 4, 77); // level 1 of face 3
    BufferTextureCopy up;
    up.texExtent = {4, 4, 1};
    up.texSubres = {1, 3, 1};
    const uint8_t *data = face3.data();
    mtltransfer::copyBuffersToTexture(*target, &data, t, &up, 1);

    std::vector<uint8_t> a(4 * 4 * 4), b(2 * 2 * 4), untouched(4, 1);
    std::array<BufferTextureCopy, 3> regions{};
    regions[0].texOffset = {4, 4, 0}; // the bottom-right quadrant of face 0
    regions[0].texExtent = {4, 4, 1};
    regions[1].texOffset = {1, 1, 0};
    regions[1].texExtent = {2, 2, 1};
    regions[1].texSubres = {1, 3, 1};
    regions[2].texOffset = {7, 7, 0}; // past the edge: refused
    regions[2].texExtent = {2, 2, 1};
    std::array<uint8_t *, 3> buffers{a.data(), b.data(), untouched.data()};
    const std::string log =
        ox::test::captureStdout([&] { mtltransfer::copyTextureToBuffers(*target, t, buffers.data(), regions.data(), 3); });
    EXPECT_NE(log.find("region 2 lies outside"), std::string::npos);
    // The read-back committed everything recorded before it and waited.
    ASSERT_EQ(target->committed.size(), 1U);
    EXPECT_EQ(target->committed[0]->status(), mtl::CommandBufferStatus::Completed);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(at(a, 4, i % 4, i / 4), colors[3]) << i;
    EXPECT_EQ(b, std::vector<uint8_t>(16, 77));
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 1));
}

TEST_F(MTLTransfersTest, BlitsScaleEachAxisToTheDestination) {
    const std::array<Pixel, 4> colors{Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255}, Pixel{0, 0, 255, 255},
                                      Pixel{255, 255, 255, 255}};
    struct Case {
        uint32_t dstWidth, dstHeight;
    };
    for (const Case c : {Case{4, 4}, Case{16, 8}, Case{4, 16}, Case{8, 8}}) {
        SCOPED_TRACE(testing::Message() << c.dstWidth << "x" << c.dstHeight);
        OXMTLTexture *src = texture(Format::RGBA8, 8, 8);
        OXMTLTexture *dst = texture(c.dstWidth == 8 ? Format::BGRA8 : Format::RGBA8, c.dstWidth, c.dstHeight);
        quadrants(src, 8, 8, colors);
        TextureBlit blit;
        blit.srcExtent = {8, 8, 1};
        blit.dstExtent = {c.dstWidth, c.dstHeight, 1};
        mtltransfer::blitTexture(*target, src, dst, &blit, 1, Filter::LINEAR);
        target->finish();
        const std::vector<uint8_t> back = mtl::testing::readTexture(dst->mtlTexture());
        // Each corner of the destination shows its source quadrant.
        const uint32_t w = c.dstWidth, h = c.dstHeight;
        const std::array<std::pair<uint32_t, uint32_t>, 4> corners{{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}};
        for (size_t q = 0; q < 4; ++q) {
            Pixel expected = colors[q];
            if (c.dstWidth == 8) std::swap(expected[0], expected[2]); // BGRA destination
            const Pixel got = at(back, w, corners[q].first, corners[q].second);
            for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[ch], expected[ch], 8) << "quadrant " << q;
        }
    }
}

TEST_F(MTLTransfersTest, CopiesMoveRegionsBetweenLevels) {
    OXMTLTexture *src = texture(Format::RGBA8, 8, 8);
    OXMTLTexture *dst = texture(Format::RGBA8, 8, 8, 2);
    quadrants(src, 8, 8, {Pixel{1, 1, 1, 1}, Pixel{2, 2, 2, 2}, Pixel{3, 3, 3, 3}, Pixel{4, 4, 4, 4}});
    TextureCopy copy;
    copy.srcOffset = {4, 0, 0};
    copy.dstSubres.mipLevel = 1;
    copy.extent = {4, 4, 1};
    mtltransfer::copyTexture(*target, src, dst, &copy, 1);
    EXPECT_EQ(calls(target->finish(), "copyFromTextureToTexture").size(), 1U);
    EXPECT_EQ(mtl::testing::readTexture(dst->mtlTexture(), 1), std::vector<uint8_t>(64, 2));
}

// The device's own uploads record on its primary command buffer, so what that command buffer
// records after them in the same frame sees the uploaded texels.
TEST_F(MTLTransfersTest, DeviceUploadsRunBeforeTheCommandsRecordedAfterThem) {
    OXMTLTexture *src = texture(Format::RGBA8, 4, 4);
    OXMTLTexture *dst = texture(Format::RGBA8, 4, 4);
    const std::vector<uint8_t> pixels(64, 7);
    BufferTextureCopy region;
    region.texExtent = {4, 4, 1};
    const uint8_t *data = pixels.data();
    TextureCopy copy;
    copy.extent = {4, 4, 1};

    device->frameSync();
    device->acquire(nullptr, 0);
    CommandBuffer *cmdBuff = device->getCommandBuffer();
    cmdBuff->begin();
    device->copyBuffersToTexture(&data, src, &region, 1);
    cmdBuff->copyTexture(src, dst, &copy, 1);
    cmdBuff->end();
    device->flushCommands(&cmdBuff, 1);
    device->getQueue()->submit(&cmdBuff, 1);
    device->present();
    EXPECT_EQ(mtl::testing::readTexture(dst->mtlTexture()), pixels);
}

} // namespace
} // namespace ox::gfx::test
