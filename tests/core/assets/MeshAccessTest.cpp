#include "MeshFixture.h"
#include "core/assets/MapBuffer.h"

namespace ox::test {
namespace {

using MeshAccessTest = DeviceAssetTest;

// Two bundles: positions (RGB32F) then colours (RGBA8) in bundle 0, texture coordinates in
// bundle 1 (R32F each), RGBA16F tangents in bundle 2; 2 vertices each.
IntrusivePtr<Mesh> layeredMesh() {
    std::vector<uint8_t> bytes;
    appendValues(bytes, std::vector<float>{1, 2, 3});
    appendValues(bytes, std::vector<uint8_t>{10, 20, 30, 40});
    appendValues(bytes, std::vector<float>{4, 5, 6});
    appendValues(bytes, std::vector<uint8_t>{50, 60, 70, 80});
    appendValues(bytes, std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F});
    appendValues(bytes, std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0x4400, 0xBC00, 0, 1, 2});
    MeshCreateInfo info;
    info.structInfo.vertexBundles = {
        bundle({0, 32, 2, 16}, {attribute("a_position", gfx::Format::RGB32F), attribute("a_color", gfx::Format::RGBA8)}),
        bundle({32, 16, 2, 8}, {attribute("a_texCoord", gfx::Format::R32F), attribute("a_position", gfx::Format::R32F)}),
        bundle({48, 16, 2, 8}, {attribute("a_tangent", gfx::Format::RGBA16F)}),
    };
    info.structInfo.primitives = {primitive({1, 0, 2})};
    info.data = bytesArray(bytes);
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    return mesh;
}

template <typename T>
std::vector<T> elements(const TypedArray &array) {
    const auto *held = std::get_if<TypedArrayTemp<T>>(&array);
    if (!held) return {};
    return std::vector<T>(held->data(), held->data() + held->length());
}

TEST_F(MeshAccessTest, ReadAttributeFindsTheFirstBundleInPrimitiveOrder) {
    auto mesh = layeredMesh();
    EXPECT_EQ(elements<float>(mesh->readAttribute(0, "a_texCoord")), (std::vector<float>{0.25F, 0.75F}));
    EXPECT_EQ(elements<float>(mesh->readAttribute(0, "a_position")), (std::vector<float>{0.5F, 1.0F}))
        << "bundle 1 comes first in the primitive";
    EXPECT_EQ(elements<uint8_t>(mesh->readAttribute(0, "a_color")), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}))
        << "raw bytes, 12 bytes into each vertex";
    EXPECT_EQ(elements<uint16_t>(mesh->readAttribute(0, "a_tangent")),
              (std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0x4400, 0xBC00, 0, 1, 2}));
    struct Miss {
        int32_t primitive;
        const char *name;
    };
    for (const auto &miss : {Miss{0, "a_tex"}, Miss{-1, "a_color"}, Miss{1, "a_color"}, Miss{0, "a_normal"}}) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(mesh->readAttribute(miss.primitive, miss.name))) << miss.name;
        EXPECT_EQ(mesh->readAttributeFormat(miss.primitive, miss.name), nullptr) << miss.name;
    }
    const auto *format = mesh->readAttributeFormat(0, "a_tangent");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->size, 8U);
    EXPECT_EQ(format->count, 4U);
}

TEST_F(MeshAccessTest, CopyAttributeWritesAtStrideAndOffset) {
    auto mesh = layeredMesh();
    IntrusivePtr<ArrayBuffer> target = new ArrayBuffer(40);
    std::memset(target->getData(), 0xEE, 40);
    ASSERT_TRUE(mesh->copyAttribute(0, "a_texCoord", target.get(), 16, 4));
    std::vector<uint8_t> expected(40, 0xEE);
    const float first = 0.25F;
    const float second = 0.75F;
    std::memcpy(expected.data() + 4, &first, 4);
    std::memcpy(expected.data() + 20, &second, 4);
    EXPECT_EQ(std::vector<uint8_t>(target->getData(), target->getData() + 40), expected);
    // Mend: a target too short for the last vertex is refused, nothing written.
    IntrusivePtr<ArrayBuffer> small = new ArrayBuffer(23);
    EXPECT_FALSE(mesh->copyAttribute(0, "a_texCoord", small.get(), 16, 4));
    EXPECT_FALSE(mesh->copyAttribute(0, "a_texCoord", nullptr, 16, 4));
}

TEST_F(MeshAccessTest, EmptyBundleReadsNothingAndCopiesTrivially) {
    auto info = positionMesh({});
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mesh->readAttribute(0, "a_position")));
    EXPECT_TRUE(mesh->copyAttribute(0, "a_position", nullptr, 12, 0));
}

// Mend: views that leave the data read nothing instead of foreign memory.
TEST_F(MeshAccessTest, AttributesOutsideTheDataReadNothing) {
    auto info = positionMesh({1, 2, 3, 4, 5, 6});
    info.structInfo.vertexBundles[0].view.count = 100000;
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    std::string log = logOf([&] { EXPECT_TRUE(std::holds_alternative<std::monostate>(mesh->readAttribute(0, "a_position"))); });
    EXPECT_NE(log.find("outside the mesh data"), std::string::npos);
    IntrusivePtr<ArrayBuffer> target = new ArrayBuffer(1 << 22);
    EXPECT_FALSE(mesh->copyAttribute(0, "a_position", target.get(), 12, 0));
}

TEST_F(MeshAccessTest, IndicesAreViewsOnTheData) {
    for (const uint32_t stride : {4U, 3U}) {
        std::vector<uint8_t> bytes(100 + 24);
        const uint32_t indices[6] = {5, 4, 3, 2, 1, 0};
        std::memcpy(bytes.data() + 100, indices, 24);
        MeshCreateInfo info;
        info.structInfo.vertexBundles = {bundle({0, 96, 8, 12}, {attribute("a_position", gfx::Format::RGB32F)})};
        info.structInfo.primitives = {primitive({0}, IMeshBufferView{100, 6 * stride, 6, stride})};
        info.data = bytesArray(bytes);
        IntrusivePtr<Mesh> mesh = new Mesh();
        mesh->reset(std::move(info));
        auto view = mesh->readIndices(0);
        auto *u32 = std::get_if<Uint32Array>(&view);
        ASSERT_NE(u32, nullptr) << stride;
        EXPECT_EQ(u32->byteOffset(), 100U);
        EXPECT_EQ(u32->byteLength(), 24U);
        u32->data()[0] = 77;
        uint32_t stored = 0;
        std::memcpy(&stored, mesh->getData().data() + 100, 4);
        EXPECT_EQ(stored, 77U) << "writing the view changes the mesh";
    }
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(positionMesh({0, 0, 0}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mesh->readIndices(0))) << "no index view";
}

TEST_F(MeshAccessTest, CopyIndicesConvertsToTheTargetKind) {
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(positionMesh({0, 0, 0, 1, 1, 1, 2, 2, 2}, {2, 0, 1}));
    TypedArray floats = Mesh::createTypedArrayWithGFXFormat(gfx::Format::R32F, 3);
    ASSERT_TRUE(mesh->copyIndices(0, floats));
    EXPECT_EQ(elements<float>(floats), (std::vector<float>{2, 0, 1}));
    TypedArray empty;
    EXPECT_TRUE(mesh->copyIndices(0, empty));
    TypedArray small = Mesh::createTypedArrayWithGFXFormat(gfx::Format::R32F, 2);
    EXPECT_FALSE(mesh->copyIndices(0, small)) << "mend: a target shorter than the list is refused";
    EXPECT_FALSE(mesh->copyIndices(3, floats));
}

TEST_F(MeshAccessTest, TypedArrayKindFollowsTheFormat) {
    struct Case {
        gfx::Format format;
        uint32_t count;
        size_t kind;
        uint32_t bytes;
    };
    const Case cases[] = {
        {gfx::Format::RGBA16F, 8, 5, 16}, {gfx::Format::RGB32F, 3, 7, 12}, {gfx::Format::RGB10A2, 2, 7, 8},
        {gfx::Format::RGBA8, 4, 4, 4},    {gfx::Format::R16I, 2, 2, 4},    {gfx::Format::RG8SN, 2, 1, 2},
        {gfx::Format::R32UI, 1, 6, 4},
    };
    for (const auto &c : cases) {
        const TypedArray array = Mesh::createTypedArrayWithGFXFormat(c.format, c.count);
        EXPECT_EQ(array.index(), c.kind) << static_cast<int>(c.format);
        EXPECT_EQ(getTypedArrayLength(array) * getTypedArrayBytesPerElement(array), c.bytes);
    }
}

using MapBufferTest = ScriptAssetTest;

TEST_F(MapBufferTest, VisitsEveryComponentOfEveryWholeElement) {
    IntrusivePtr<ArrayBuffer> bytes = new ArrayBuffer(60);
    DataView view(bytes.get());
    std::vector<std::pair<uint32_t, int32_t>> seen;
    for (uint32_t p = 0; p < 60; p += 2) view.setUint16(p, static_cast<uint16_t>(p));
    mapBuffer(view, [&](const MapBufferValue &value, uint32_t component, const DataView &) -> MapBufferValue {
        seen.emplace_back(component, std::get<int32_t>(value));
        return std::get<int32_t>(value) + 1;
    }, gfx::Format::RGBA16UI, 12U, 56U, 28U, &view);
    const std::vector<std::pair<uint32_t, int32_t>> expected{{0, 12}, {1, 14}, {2, 16}, {3, 18},
                                                            {0, 40}, {1, 42}, {2, 44}, {3, 46}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(view.getUint16(12), 13);
    EXPECT_EQ(view.getUint16(20), 20) << "between elements nothing changes";
}

TEST_F(MapBufferTest, CopyKeepsTheTargetAndWrongKindsLeaveValues) {
    IntrusivePtr<ArrayBuffer> bytes = new ArrayBuffer(10);
    DataView view(bytes.get());
    view.setUint8(0, 1);
    DataView copy = mapBuffer(view, [](const MapBufferValue &, uint32_t, const DataView &) -> MapBufferValue { return 300; },
                              gfx::Format::R8UI, std::nullopt, std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(view.getUint8(0), 1) << "target unchanged";
    EXPECT_EQ(copy.getUint8(0), 44) << "low byte of 300";
    EXPECT_EQ(copy.getUint8(9), 44);

    view.setFloat32(0, 2.5F);
    std::string log = logOf([&] {
        mapBuffer(view, [](const MapBufferValue &, uint32_t, const DataView &) -> MapBufferValue { return 1; },
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, &view);
    });
    EXPECT_EQ(view.getFloat32(0), 2.5F);
    size_t lines = 0;
    for (size_t at = log.find("expect float"); at != std::string::npos; at = log.find("expect float", at + 1)) ++lines;
    EXPECT_EQ(lines, 2U) << "two whole floats in 10 bytes";
}

// Mend: elements past the end of the output view are refused before anything is written.
TEST_F(MapBufferTest, ElementsPastAViewAreRefused) {
    IntrusivePtr<ArrayBuffer> bytes = new ArrayBuffer(16);
    IntrusivePtr<ArrayBuffer> shortOut = new ArrayBuffer(8);
    DataView view(bytes.get());
    DataView out(shortOut.get());
    int calls = 0;
    const std::string log = logOf([&] {
        mapBuffer(view, [&](const MapBufferValue &v, uint32_t, const DataView &) { ++calls; return v; },
                  gfx::Format::R32UI, std::nullopt, std::nullopt, std::nullopt, &out);
        mapBuffer(view, [&](const MapBufferValue &v, uint32_t, const DataView &) { ++calls; return v; },
                  gfx::Format::R32UI, 8U, 16U, std::nullopt, &view);
    });
    EXPECT_EQ(calls, 0);
    EXPECT_NE(log.find("pass the end"), std::string::npos);
}

} // namespace
} // namespace ox::test
