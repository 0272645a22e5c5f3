// The value writers: which index each consults, the bytes it stores, and element writes that
// stay inside the entry their array was sized to.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "LayoutFixture.h"
#include "core/ArrayBuffer.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "gfx/support/RecordingDevice.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

// Descriptors get IDs 0-2, uniform members 3-6.
constexpr uint32_t TEX = 0, BUF = 1, SAMPLER = 2, V = 3, M = 4, ARR = 5;

std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

Mat4 numbered(float start) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = start + static_cast<float>(i);
    return m;
}

struct WritersTest : ::testing::Test {
    Allocator alloc;
    LayoutGraphData layout{alloc};
    RenderData data{alloc};
    void SetUp() override { test::addNames(layout, {"ox_tex", "ox_buf", "ox_sampler"}, {"ox_v", "ox_m", "ox_arr", "ox_q"}); }
    std::vector<uint8_t> entry(uint32_t id) const {
        const auto it = data.constants.find(id);
        return it == data.constants.end() ? std::vector<uint8_t>{0xEE} : std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
};

TEST_F(WritersTest, ValueWritersStoreTheRawBytesUnderTheUniformID) {
    struct Case {
        const char *name;
        std::function<void(RenderData &, const LayoutGraphData &)> write;
        uint32_t id;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> mat(64);
    std::memcpy(mat.data(), numbered(1).m, 64);
    std::vector<uint8_t> array(256, 0);
    std::memcpy(array.data() + 128, numbered(100).m, 64);
    std::vector<uint8_t> vecArray = floats({0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0});
    const Case cases[] = {
        {"float after vec4 leaves 4 bytes",
         [](auto &d, auto &l) {
             setVec4Impl(d, l, "ox_v", Vec4(9, 9, 9, 9));
             setFloatImpl(d, l, "ox_v", 1.F);
         },
         V, floats({1.F})},
        {"mat4, column-major", [](auto &d, auto &l) { setMat4Impl(d, l, "ox_m", numbered(1)); }, M, mat},
        {"mat4 array of 4, element 2 at bytes 128-191",
         [](auto &d, auto &l) {
             setMat4ArraySizeImpl(d, l, "ox_arr", 4);
             setMat4ArrayElemImpl(d, l, "ox_arr", numbered(100), 2);
         },
         ARR, array},
        {"vec4 array shrunk keeps its leading bytes",
         [](auto &d, auto &l) {
             setVec4ArraySizeImpl(d, l, "ox_arr", 5);
             setVec4ArrayElemImpl(d, l, "ox_arr", Vec4(5, 6, 7, 8), 1);
             setVec4ArraySizeImpl(d, l, "ox_arr", 3);
         },
         ARR, vecArray},
        {"quaternion x y z w", [](auto &d, auto &l) { setQuaternionImpl(d, l, "ox_v", Quaternion(1, 2, 3, 4)); }, V,
         floats({1, 2, 3, 4})},
        {"colour", [](auto &d, auto &l) { setColorImpl(d, l, "ox_v", gfx::Color{0.5F, 1, 0, 0.25F}); }, V,
         floats({0.5F, 1, 0, 0.25F})},
        {"vec2", [](auto &d, auto &l) { setVec2Impl(d, l, "ox_v", Vec2(3, 4)); }, V, floats({3, 4})},
        {"empty array buffer leaves an empty entry",
         [](auto &d, auto &l) {
             setVec4Impl(d, l, "ox_v", Vec4(1, 1, 1, 1));
             setArrayBufferImpl(d, l, "ox_v", ArrayBuffer());
         },
         V, {}},
        {"a texture name is no uniform", [](auto &d, auto &l) { setVec4Impl(d, l, "ox_tex", Vec4(1, 1, 1, 1)); }, TEX, {0xEE}},
        {"an unknown name changes nothing", [](auto &d, auto &l) { setFloatImpl(d, l, "nope", 1.F); }, V, {0xEE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data.constants.clear();
        c.write(data, layout);
        EXPECT_EQ(entry(c.id), c.bytes);
        EXPECT_LE(data.constants.size(), 1U);
    }
}

TEST_F(WritersTest, ElementWritesOutsideTheSizedEntryWriteNothing) {
    setVec4ArraySizeImpl(data, layout, "ox_arr", 2);
    const std::vector<uint8_t> before = entry(ARR);
    for (uint32_t index : {2U, 3U, 0x0FFFFFFFU, 0xFFFFFFFFU}) {
        const std::string out = ox::test::captureStdout([&] {
            setVec4ArrayElemImpl(data, layout, "ox_arr", Vec4(1, 2, 3, 4), index);
            setMat4ArrayElemImpl(data, layout, "ox_arr", numbered(1), index);
        });
        EXPECT_NE(out.find("[ERROR]"), std::string::npos) << index;
    }
    // A matrix does not fit in two vec4s either.
    setMat4ArrayElemImpl(data, layout, "ox_arr", numbered(1), 0);
    EXPECT_EQ(entry(ARR), before);
    // An entry never sized gets no element and no entry.
    setMat4ArrayElemImpl(data, layout, "ox_m", numbered(1), 0);
    setVec4ArrayElemImpl(data, layout, "ox_v", Vec4(), 0);
    EXPECT_EQ(data.constants.count(M) + data.constants.count(V), 0U);
}

TEST_F(WritersTest, ResourceWritersUseTheDescriptorIndexAndHoldReferences) {
    gfx::test::RecordingDevice device;
    IntrusivePtr<gfx::Buffer> buffer(
        device.createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::UNIFORM, gfx::MemoryUsageBit::HOST, 16, 16}));
    IntrusivePtr<gfx::Texture> texture(device.createTexture(gfx::TextureInfo{}));
    setBufferImpl(data, layout, "ox_buf", buffer);
    setReadWriteTextureImpl(data, layout, "ox_tex", texture);
    setTextureImpl(data, layout, "ox_v", texture); // a uniform name is no descriptor
    EXPECT_EQ(buffer->getRefCount(), 2U);
    EXPECT_EQ(data.textures.size(), 1U);
    EXPECT_EQ(data.textures.at(TEX), texture);

    setBufferImpl(data, layout, "ox_buf", nullptr);
    EXPECT_EQ(buffer->getRefCount(), 1U);
    ASSERT_EQ(data.buffers.count(BUF), 1U);
    EXPECT_EQ(data.buffers.at(BUF), nullptr);

    auto *sampler = reinterpret_cast<gfx::Sampler *>(0x10);
    setSamplerImpl(data, layout, "ox_sampler", sampler);
    EXPECT_EQ(data.samplers.at(SAMPLER), sampler);
    setSamplerImpl(data, layout, "ox_sampler", nullptr);
    ASSERT_EQ(data.samplers.count(SAMPLER), 1U);
    EXPECT_EQ(data.samplers.at(SAMPLER), nullptr);
    EXPECT_TRUE(data.constants.empty());
}

} // namespace
} // namespace ox::render
