#include <zlib.h>
#include <meshoptimizer.h>

#include "MeshFixture.h"
#include "core/assets/MeshUtils.h"

namespace ox::test {
namespace {

using MeshTest = DeviceAssetTest;

TEST_F(MeshTest, HashOfTheDataBytes) {
    struct Case {
        const char *name;
        std::optional<std::vector<uint8_t>> bytes;
        uint32_t hash;
    };
    const Case cases[] = {
        {"one zero byte", std::vector<uint8_t>{0}, 3891571556U},
        {"abc", std::vector<uint8_t>{'a', 'b', 'c'}, 1867707972U},
        {"no data", std::nullopt, 974970688U},
        {"empty data", std::vector<uint8_t>{}, 666U},
    };
    for (const auto &c : cases) {
        IntrusivePtr<Mesh> mesh = new Mesh();
        if (c.bytes) mesh->assign({}, bytesArray(*c.bytes));
        EXPECT_EQ(mesh->getHash(), c.hash) << c.name;
    }
    IntrusivePtr<Mesh> mesh = new Mesh();
    EXPECT_EQ(mesh->getHash(), 974970688U);
    mesh->setData(bytesArray({0}).getScriptObject());
    EXPECT_EQ(mesh->getHash(), 974970688U) << "cached until reset";
    mesh->assign({}, bytesArray({0}));
    EXPECT_EQ(mesh->getHash(), 3891571556U);
}

TEST_F(MeshTest, UploadsBundlesAndIndicesPerPrimitive) {
    auto info = positionMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    info.structInfo.primitives.push_back(primitive({}));
    info.structInfo.primitives.push_back(primitive({0}));
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    const auto &subMeshes = mesh->getRenderingSubMeshes();
    ASSERT_EQ(subMeshes.size(), 2U) << "a primitive without bundles gets no sub-mesh";
    EXPECT_EQ(subMeshes[1]->subMeshIdx(), 2U);
    EXPECT_EQ(subMeshes[0]->mesh(), mesh.get());
    EXPECT_EQ(valuesOf<float>(recorded(subMeshes[0]->getVertexBuffers()[0].get())->lastUpdate()),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(valuesOf<uint16_t>(recorded(subMeshes[0]->getIndexBuffer())->lastUpdate()),
              (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(subMeshes[1]->getIndexBuffer(), nullptr);
    EXPECT_TRUE(mesh->isUploaded());
}

// Mend: every bundle's attributes, not only the first bundle's, describe a static sub-mesh.
TEST_F(MeshTest, StaticSubMeshTakesTheAttributesOfAllItsBundles) {
    std::vector<uint8_t> bytes(3 * 12 + 3 * 8);
    MeshCreateInfo info;
    info.structInfo.vertexBundles = {bundle({0, 36, 3, 12}, {attribute("a_position", gfx::Format::RGB32F)}),
                                     bundle({36, 24, 3, 8}, {attribute("a_texCoord", gfx::Format::RG32F)})};
    info.structInfo.primitives = {primitive({0, 1})};
    info.data = bytesArray(bytes);
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    ASSERT_EQ(mesh->getSubMeshCount(), 1U);
    const auto &attributes = mesh->getRenderingSubMeshes()[0]->getAttributes();
    ASSERT_EQ(attributes.size(), 2U);
    EXPECT_EQ(attributes[1].name, "a_texCoord");
}

std::vector<uint8_t> indexedBytes(uint32_t vertexCount, uint32_t stride, const std::vector<uint32_t> &indices,
                                  uint32_t *indexOffset) {
    std::vector<uint8_t> bytes(size_t{vertexCount} * 12);
    *indexOffset = static_cast<uint32_t>(bytes.size());
    for (uint32_t index : indices) {
        const size_t at = bytes.size();
        bytes.resize(at + stride);
        std::memcpy(bytes.data() + at, &index, stride);
    }
    return bytes;
}

// 1-byte lists are widened (mend: Metal has no 8-bit index type); 32-bit lists on a device
// without 32-bit indices keep their low halves up to 65,535 vertices and are skipped beyond.
TEST_F(MeshTest, IndexWidthsTheDeviceTakes) {
    struct Case {
        const char *name;
        uint32_t vertexCount;
        uint32_t stride;
        bool uintIndices;
        std::optional<uint32_t> uploadedStride;
    };
    const Case cases[] = {
        {"8-bit widened", 3, 1, false, 2U},
        {"32-bit kept", 3, 4, true, 4U},
        {"32-bit narrowed at 65,535 vertices", 65535, 4, false, 2U},
        {"32-bit skipped at 65,536 vertices", 65536, 4, false, std::nullopt},
    };
    for (const auto &c : cases) {
        device->setFeature(gfx::Feature{0}, c.uintIndices);
        uint32_t indexOffset = 0;
        const std::vector<uint32_t> indices{2, 1, 0};
        auto bytes = indexedBytes(c.vertexCount, c.stride, indices, &indexOffset);
        MeshCreateInfo info;
        info.structInfo.vertexBundles = {bundle({0, indexOffset, c.vertexCount, 12}, {attribute("a_position", gfx::Format::RGB32F)})};
        info.structInfo.primitives = {primitive({0}, IMeshBufferView{indexOffset, 3 * c.stride, 3, c.stride})};
        info.data = bytesArray(bytes);
        IntrusivePtr<Mesh> mesh = new Mesh();
        mesh->reset(std::move(info));
        const std::string log = logOf([&] { mesh->initialize(); });
        if (!c.uploadedStride) {
            EXPECT_EQ(mesh->getSubMeshCount(), 0U) << c.name;
            EXPECT_NE(log.find("vertexCount (65536) is larger than ushort"), std::string::npos) << c.name;
            continue;
        }
        ASSERT_EQ(mesh->getSubMeshCount(), 1U) << c.name;
        const auto *ib = recorded(mesh->getRenderingSubMeshes()[0]->getIndexBuffer());
        EXPECT_EQ(ib->getStride(), *c.uploadedStride) << c.name;
        std::vector<uint32_t> uploaded;
        for (size_t i = 0; i < 3; ++i) {
            uint32_t value = 0;
            std::memcpy(&value, ib->lastUpdate().data() + i * *c.uploadedStride, *c.uploadedStride);
            uploaded.push_back(value);
        }
        EXPECT_EQ(uploaded, indices) << c.name;
    }
}

// Hostile layouts are refused before a byte is read: one error line, no sub-mesh, no abort.
TEST_F(MeshTest, HostileLayoutsAreRefused) {
    struct Case {
        const char *name;
        void (*edit)(MeshStruct &);
        const char *line;
    };
    const Case cases[] = {
        {"vertex view past the data", [](MeshStruct &s) { s.vertexBundles[0].view.offset = 0xFFFFFFF0U; },
         "vertex view lies outside"},
        {"vertex count past the view", [](MeshStruct &s) { s.vertexBundles[0].view.count = 1000; },
         "fewer bytes than count x stride"},
        {"missing bundle", [](MeshStruct &s) { s.primitives[0].vertexBundelIndices = {0, 7}; },
         "missing vertex bundle"},
        {"index stride 3", [](MeshStruct &s) { s.primitives[0].indexView->stride = 3; }, "not 1, 2 or 4"},
        {"index count past the view", [](MeshStruct &s) { s.primitives[0].indexView->count = 0x80000000U; },
         "fewer bytes than count x stride"},
        {"vertex larger than stride", [](MeshStruct &s) { s.vertexBundles[0].view.stride = 4; },
         "larger than its stride"},
        {"morph view past the data",
         [](MeshStruct &s) {
             s.morph = Morph{};
             s.morph->subMeshMorphs.push_back(SubMeshMorph{{"a_position"}, {MorphTarget{{{40, 4000, 1000, 4}}}}, {}});
         },
         "morph view lies outside"},
        {"encoded vertex size 6", [](MeshStruct &s) { s.encoded = true; s.vertexBundles[0].view.stride = 6; },
         "multiple of 4"},
        {"encoded index count 10", [](MeshStruct &s) { s.encoded = true; s.primitives[0].indexView->count = 10; },
         "multiple of 3"},
        {"encoded index width 1", [](MeshStruct &s) { s.encoded = true; s.primitives[0].indexView->stride = 1; },
         "width is not 2 or 4"},
        {"encoded count beyond the stream", [](MeshStruct &s) { s.encoded = true; s.vertexBundles[0].view.count = 0x10000000U; },
         "cannot hold"},
        {"bad codec header", [](MeshStruct &s) { s.encoded = true; }, "does not decode"},
        {"not a zlib stream", [](MeshStruct &s) { s.compressed = true; }, "zlib error"},
    };
    for (const auto &c : cases) {
        auto info = positionMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        c.edit(info.structInfo);
        IntrusivePtr<Mesh> mesh = new Mesh();
        mesh->reset(std::move(info));
        const std::string log = logOf([&] { mesh->initialize(); });
        EXPECT_EQ(mesh->getSubMeshCount(), 0U) << c.name;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.name << ": " << log;
    }
}

TEST_F(MeshTest, TruncatedZlibStreamUploadsNothing) {
    auto info = positionMesh({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2});
    const uint8_t *plain = info.data.data();
    uLongf packedLength = compressBound(info.data.byteLength());
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, plain, info.data.byteLength()), Z_OK);
    packed.resize(packedLength / 2);
    info.data = bytesArray(packed);
    info.structInfo.compressed = true;
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    const std::string log = logOf([&] { mesh->initialize(); });
    EXPECT_EQ(mesh->getSubMeshCount(), 0U);
    EXPECT_NE(log.find("zlib error"), std::string::npos) << log;
}

// A mesh in all three reduced forms, with a morph region behind the index stream.
struct ReducedMesh {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::vector<float> morph;
    MeshCreateInfo info;
};

ReducedMesh reducedMesh(uint32_t vertexCount, bool compressed) {
    ReducedMesh m;
    // Position as RGB16F, then a pad to 8 bytes (RG8, 2 bytes): stride 8, a multiple of 4.
    std::vector<uint8_t> vertices;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const _Float16 xyz[3] = {static_cast<_Float16>(v * 0.5F), static_cast<_Float16>(-1.0F * (v % 7)),
                                 static_cast<_Float16>(0.25F)};
        for (auto h : xyz) m.positions.push_back(static_cast<float>(h));
        appendValues(vertices, std::vector<_Float16>(xyz, xyz + 3));
        appendValues(vertices, std::vector<uint8_t>{static_cast<uint8_t>(v), 7});
    }
    for (uint32_t t = 0; t + 2 < vertexCount; t += 3) m.indices.insert(m.indices.end(), {uint16_t(t), uint16_t(t + 1), uint16_t(t + 2)});
    m.morph = {0.5F, -0.5F, 2.0F, 3.0F};
    std::vector<uint8_t> vertexStream(meshopt_encodeVertexBufferBound(vertexCount, 8));
    vertexStream.resize(meshopt_encodeVertexBuffer(vertexStream.data(), vertexStream.size(), vertices.data(), vertexCount, 8));
    std::vector<uint8_t> indexStream(meshopt_encodeIndexBufferBound(m.indices.size(), vertexCount));
    indexStream.resize(meshopt_encodeIndexBuffer(indexStream.data(), indexStream.size(), m.indices.data(), m.indices.size()));
    std::vector<uint8_t> bytes = vertexStream;
    const auto indexOffset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), indexStream.begin(), indexStream.end());
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    const auto morphOffset = static_cast<uint32_t>(bytes.size());
    appendValues(bytes, m.morph);
    auto &s = m.info.structInfo;
    s.vertexBundles = {bundle({0, static_cast<uint32_t>(vertexStream.size()), vertexCount, 8},
                              {attribute("a_position", gfx::Format::RGB16F), attribute("a_pad", gfx::Format::RG8)})};
    s.primitives = {primitive({0}, IMeshBufferView{indexOffset, static_cast<uint32_t>(indexStream.size()),
                                                   static_cast<uint32_t>(m.indices.size()), 2})};
    s.morph = Morph{};
    s.morph->subMeshMorphs.push_back(SubMeshMorph{{"a_position"}, {MorphTarget{{{morphOffset, 16, 4, 4}}}}, {}});
    s.encoded = true;
    s.quantized = true;
    if (compressed) {
        uLongf packedLength = compressBound(bytes.size());
        std::vector<uint8_t> packed(packedLength);
        compress(packed.data(), &packedLength, bytes.data(), bytes.size());
        packed.resize(packedLength);
        bytes = packed;
        s.compressed = true;
    }
    m.info.data = bytesArray(bytes);
    return m;
}

std::vector<float> floatsAt(const Uint8Array &data, const IMeshBufferView &view, uint32_t count) {
    std::vector<float> values(count);
    std::memcpy(values.data(), data.buffer()->getData() + view.offset, count * 4);
    return values;
}

// Mends: decoding clears its flags; morph regions travel with new offsets.
TEST_F(MeshTest, ReducedFormsInitialiseToThePlainBytes) {
    for (const bool compressed : {false, true}) {
        auto m = reducedMesh(30, compressed);
        IntrusivePtr<Mesh> mesh = new Mesh();
        mesh->reset(std::move(m.info));
        mesh->initialize();
        ASSERT_EQ(mesh->getSubMeshCount(), 1U) << compressed;
        const auto &s = mesh->getStruct();
        EXPECT_FALSE(isSet(s.compressed) || isSet(s.encoded) || isSet(s.quantized));
        EXPECT_EQ(s.vertexBundles[0].attributes[0].format, gfx::Format::RGB32F);
        EXPECT_EQ(s.vertexBundles[0].view.stride, 14U);
        const auto *vb = recorded(mesh->getRenderingSubMeshes()[0]->getVertexBuffers()[0].get());
        std::vector<float> uploaded;
        for (size_t v = 0; v < 30; ++v) {
            float xyz[3];
            std::memcpy(xyz, vb->lastUpdate().data() + v * 14, 12);
            uploaded.insert(uploaded.end(), xyz, xyz + 3);
            EXPECT_EQ(vb->lastUpdate()[v * 14 + 12], v) << "untouched attributes are copied";
        }
        EXPECT_EQ(uploaded, m.positions);
        EXPECT_EQ(valuesOf<uint16_t>(recorded(mesh->getRenderingSubMeshes()[0]->getIndexBuffer())->lastUpdate()),
                  m.indices);
        const auto &morphView = s.morph->subMeshMorphs[0]->targets[0].displacements[0];
        EXPECT_EQ(floatsAt(mesh->getData(), morphView, 4), m.morph);
    }
}

TEST_F(MeshTest, HalfFloatsStayWhenTheDeviceTakesThem) {
    device->setFormatFeatures(gfx::Format::RG16F, static_cast<gfx::FormatFeatureBit>(0x10));
    auto m = reducedMesh(9, false);
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(m.info));
    mesh->initialize();
    ASSERT_EQ(mesh->getSubMeshCount(), 1U);
    EXPECT_EQ(mesh->getStruct().vertexBundles[0].attributes[0].format, gfx::Format::RGB16F);
    EXPECT_TRUE(isSet(mesh->getStruct().quantized));
}

// Mend: data set on a mesh that made no sub-meshes is uploaded by the next initialize.
TEST_F(MeshTest, InitialiseAfterDataArrivesOnAnEmptyMesh) {
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->initialize();
    EXPECT_TRUE(mesh->isInitialized());
    mesh->reset(positionMesh({0, 0, 0}));
    mesh->initialize();
    EXPECT_EQ(mesh->getSubMeshCount(), 1U);
}

TEST_F(MeshTest, NativeAssetThatIsNoBufferKeepsTheData) {
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(positionMesh({0, 0, 0}));
    const std::string log = logOf([&] { mesh->setNativeAsset(std::any{42}); });
    EXPECT_NE(log.find("no array buffer"), std::string::npos);
    EXPECT_EQ(mesh->getData().byteLength(), 12U);
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(24);
    mesh->setNativeAsset(std::any{buffer.get()});
    EXPECT_EQ(mesh->getData().byteLength(), 24U);
}

TEST_F(MeshTest, DataIsReleasedAfterUploadWhenAccessIsOff) {
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(positionMesh({0, 0, 0}));
    mesh->setAllowDataAccess(false);
    EXPECT_NE(mesh->getData().buffer(), nullptr) << "kept until the upload";
    mesh->initialize();
    EXPECT_EQ(mesh->getData().buffer(), nullptr);
    EXPECT_EQ(mesh->getSubMeshCount(), 1U);
}

TEST_F(MeshTest, JointBufferIndicesDefaultToZero) {
    IntrusivePtr<Mesh> mesh = new Mesh();
    MeshCreateInfo info;
    info.structInfo.primitives = {primitive({}), primitive({}), primitive({})};
    info.structInfo.primitives[0].jointMapIndex = 2;
    info.structInfo.primitives[2].jointMapIndex = 5;
    mesh->reset(std::move(info));
    EXPECT_EQ(mesh->getJointBufferIndices(), (std::vector<int32_t>{2, 0, 5}));
}

} // namespace
} // namespace ox::test
