#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "3d/MorphRendering.h"
#include "3d/MorphTextures.h"
#include "3d/ModelsFixture.h"
#include "core/RenderServices.h"
#include "core/assets/RenderingSubMesh.h"
#include "gfx/base/GFXTexture.h"

namespace ox::test {
namespace {

constexpr uint32_t INFO_FLOAT = 60; // ox_displacementTextureInfo starts at byte 240

class MorphRenderingTest : public ModelsTest {
protected:
    // An instance of the mesh's morph rendering; the mesh is initialised first.
    IntrusivePtr<MorphRenderingInstance> instanceOf(const MorphRecipe &recipe) {
        mesh = morphMesh(recipe);
        mesh->initialize();
        MorphRendering *rendering = mesh->getMorphRendering();
        EXPECT_NE(rendering, nullptr);
        return rendering ? rendering->createInstance() : nullptr;
    }
    // The bytes last copied into the texture (or the texture a bound view shows).
    std::vector<float> lastUploadTo(const gfx::Texture *texture) const {
        if (texture && texture->isTextureView()) texture = texture->getViewInfo().texture;
        for (auto it = device->allUploads().rbegin(); it != device->allUploads().rend(); ++it) {
            if (it->texture == texture) return valuesOf<float>(it->bytes);
        }
        return {};
    }
    IntrusivePtr<Mesh> mesh;
};

std::vector<std::string> patchNames(const std::vector<scene::IMacroPatch> &patches) {
    std::vector<std::string> out;
    for (const auto &patch : patches) out.push_back(patch.name);
    return out;
}

TEST_F(MorphRenderingTest, TexturesAreTheSmallestPowerOfTwoHoldingEveryTarget) {
    struct Case {
        bool floatTextures;
        uint32_t vertices;
        uint32_t targets;
        uint32_t width, height;
        gfx::Format format;
    };
    const Case cases[] = {
        {true, 100, 3, 32, 16, gfx::Format::RGBA32F},  // 300 texels -> 512
        {false, 100, 3, 64, 32, gfx::Format::RGBA8},   // 1,200 texels -> 2,048
        {true, 0, 3, 4, 2, gfx::Format::RGBA32F},      // nothing to hold still makes 8 texels
        {true, 5, 0, 4, 2, gfx::Format::RGBA32F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.targets << " targets, float "
                                        << c.floatTextures);
        setFloatTextures(c.floatTextures);
        IntrusivePtr<MorphRenderingInstance> instance = instanceOf({c.vertices, c.targets});
        ASSERT_TRUE(instance);
        gfx::DescriptorSet *set = localSet();
        instance->adaptPipelineState(0, set);
        gfx::Texture *texture = set->getTexture(8);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), c.width);
        EXPECT_EQ(texture->getHeight(), c.height);
        EXPECT_EQ(texture->getFormat(), c.format);
        const std::vector<float> block = valuesOf<float>(lastUpdate(set->getBuffer(4)));
        ASSERT_EQ(block.size(), 64U);
        EXPECT_EQ(block[INFO_FLOAT], static_cast<float>(c.width));
        EXPECT_EQ(block[INFO_FLOAT + 1], static_cast<float>(c.height));
        EXPECT_EQ(block[INFO_FLOAT + 2], static_cast<float>(c.vertices));
        EXPECT_EQ(block[INFO_FLOAT + 3], 0.0F);
    }
}

TEST_F(MorphRenderingTest, TextureSizesStopAtAGibibyte) {
    struct Case {
        bool floatTextures;
        uint64_t vec4s;
        bool fits;
    };
    const Case cases[] = {
        {true, uint64_t{1} << 26, true},        // 8192 x 8192 x 16 bytes
        {true, (uint64_t{1} << 26) + 1, false}, // rounds up to 2 GiB
        {false, uint64_t{1} << 26, true},
        {false, (uint64_t{1} << 26) + 1, false},
        {true, uint64_t{1} << 40, false}, // never wraps to a small count
    };
    for (const Case &c : cases) {
        setFloatTextures(c.floatTextures);
        const auto layout = morphTextureLayout(device, c.vec4s);
        EXPECT_EQ(layout.has_value(), c.fits) << c.vec4s << " float " << c.floatTextures;
    }
}

TEST_F(MorphRenderingTest, GpuTexturesHoldEveryTargetsDisplacementsByVertex) {
    for (const bool floatTextures : {true, false}) {
        setFloatTextures(floatTextures);
        IntrusivePtr<MorphRenderingInstance> instance = instanceOf({5, 3});
        gfx::DescriptorSet *set = localSet();
        instance->adaptPipelineState(0, set);
        const std::vector<float> floats = lastUploadTo(set->getTexture(8));
        ASSERT_GE(floats.size(), 3U * 5 * 4);
        for (uint32_t t = 0; t < 3; ++t) {
            for (uint32_t v = 0; v < 5; ++v) {
                const float *entry = &floats[(t * 5 + v) * 4];
                for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(entry[c], defaultDisplacement(t, v, c));
                EXPECT_EQ(entry[3], 0.0F);
            }
        }
    }
    // The shader addresses the textures by vertex: the sub-mesh got its vertex-id channel.
    EXPECT_TRUE(mesh->getRenderingSubMeshes()[0]->getVertexIdChannel().has_value());
}

TEST_F(MorphRenderingTest, SixtyTargetsBlendOnTheGpuAndSixtyOneOnTheCpu) {
    IntrusivePtr<MorphRenderingInstance> gpu = instanceOf({4, 60});
    EXPECT_EQ(patchNames(gpu->requiredPatches(0)),
              (std::vector<std::string>{"OX_USE_MORPH", "OX_MORPH_TARGET_COUNT", "OX_MORPH_TARGET_HAS_POSITION",
                                        "OX_MORPH_TARGET_USE_TEXTURE"}));
    EXPECT_EQ(gpu->requiredPatches(0)[1].value, MacroValue(int32_t{60}));

    IntrusivePtr<MorphRenderingInstance> cpu = instanceOf({4, 61, {"a_normal", "a_position", "a_tangent"}});
    const auto patches = cpu->requiredPatches(0);
    EXPECT_EQ(patchNames(patches), (std::vector<std::string>{"OX_USE_MORPH", "OX_MORPH_TARGET_COUNT",
                                                         "OX_MORPH_TARGET_HAS_POSITION", "OX_MORPH_TARGET_HAS_NORMAL",
                                                         "OX_MORPH_TARGET_HAS_TANGENT", "OX_MORPH_TARGET_USE_TEXTURE",
                                                         "OX_MORPH_PRECOMPUTED"}));
    EXPECT_EQ(patches[1].value, MacroValue(int32_t{61}));
    // The CPU path's block carries no vertex count: the shader reads precomputed entries.
    gfx::DescriptorSet *set = localSet();
    cpu->adaptPipelineState(0, set);
    EXPECT_EQ(valuesOf<float>(lastUpdate(set->getBuffer(4)))[INFO_FLOAT + 2], 0.0F);
}

TEST_F(MorphRenderingTest, GpuWeightsUploadTheWholeBlockAndNeverPassTheWeights) {
    IntrusivePtr<MorphRenderingInstance> instance = instanceOf({4, 60});
    gfx::DescriptorSet *set = localSet();
    instance->adaptPipelineState(0, set);
    const gfx::Buffer *block = set->getBuffer(4);
    const size_t updates = device->log().count("Buffer.update");

    std::vector<float> seventy(70);
    for (size_t i = 0; i < seventy.size(); ++i) seventy[i] = static_cast<float>(i) + 0.5F;
    instance->setWeights(0, seventy);
    EXPECT_EQ(device->log().count("Buffer.update"), updates + 1);
    std::vector<float> floats = valuesOf<float>(lastUpdate(block));
    ASSERT_EQ(floats.size(), 64U);
    for (uint32_t i = 0; i < 60; ++i) EXPECT_EQ(floats[i], seventy[i]);
    EXPECT_EQ(floats[INFO_FLOAT], 16.0F) << "a weight past the 60th overwrote the texture info";
    EXPECT_EQ(floats[INFO_FLOAT + 2], 4.0F);

    instance->setWeights(0, {7.0F, 8.0F});
    floats = valuesOf<float>(lastUpdate(block));
    EXPECT_EQ(floats[0], 7.0F);
    EXPECT_EQ(floats[1], 8.0F);
    EXPECT_EQ(floats[2], 0.0F) << "a missing weight counts as 0";
    EXPECT_EQ(floats[59], 0.0F);
}

TEST_F(MorphRenderingTest, BindsBlockAndKnownAttributesAndWarnsOfOthers) {
    IntrusivePtr<MorphRenderingInstance> instance =
        instanceOf({4, 2, {"a_position", "a_normal", "a_tangent", "a_color"}});
    gfx::DescriptorSet *set = localSet();
    device->log().clear();
    const std::string log = captureStdout([&] { instance->adaptPipelineState(0, set); });
    EXPECT_NE(log.find("Unexpected attribute!"), std::string::npos);
    EXPECT_NE(set->getBuffer(4), nullptr);
    std::vector<const gfx::Texture *> textures;
    for (uint32_t binding : {8U, 9U, 10U}) {
        EXPECT_NE(set->getTexture(binding), nullptr) << binding;
        EXPECT_NE(set->getSampler(binding), nullptr) << binding;
        textures.push_back(set->getTexture(binding));
    }
    EXPECT_NE(textures[0], textures[1]);
    EXPECT_NE(textures[1], textures[2]);
    // Three textures and samplers, one block, then the set is updated.
    EXPECT_EQ(device->log().count("DescriptorSet.bindTexture"), 3U);
    EXPECT_EQ(device->log().count("DescriptorSet.bindBuffer"), 1U);
    EXPECT_EQ(device->log().names().back(), "DescriptorSet.update");
}

TEST_F(MorphRenderingTest, CpuBlendMatchesADoublePrecisionBlend) {
    constexpr uint32_t TARGETS = 100;
    constexpr uint32_t VERTICES = 37;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-2.0F, 2.0F);
    std::vector<float> table(TARGETS * VERTICES * 3);
    for (float &value : table) value = spread(random);
    // Target 5 moves far: a weight of 1e-8 on it would still show if it were blended.
    for (uint32_t i = 0; i < VERTICES * 3; ++i) table[(5 * VERTICES) * 3 + i] = 1.0e6F;
    MorphRecipe recipe{VERTICES, TARGETS, {"a_position"},
                       [&](uint32_t t, uint32_t v, uint32_t c) { return table[(t * VERTICES + v) * 3 + c]; }};
    IntrusivePtr<MorphRenderingInstance> instance = instanceOf(recipe);
    gfx::DescriptorSet *set = localSet();
    instance->adaptPipelineState(0, set);
    const gfx::Texture *texture = set->getTexture(8);

    std::vector<float> first(TARGETS, 1.0F);
    instance->setWeights(0, first);
    std::vector<float> weights(TARGETS);
    for (float &w : weights) w = spread(random) * 0.5F;
    weights[0] = 0.0F;  // the old blend must not survive
    weights[5] = 1e-8F; // below 2^-23: contributes nothing
    weights[9] = 0.0F;
    instance->setWeights(0, weights);

    const std::vector<float> blended = lastUploadTo(texture);
    ASSERT_GE(blended.size(), VERTICES * 4U);
    for (uint32_t v = 0; v < VERTICES; ++v) {
        for (uint32_t c = 0; c < 3; ++c) {
            double expected = 0.0;
            for (uint32_t t = 0; t < TARGETS; ++t) {
                if (t == 5) continue;
                expected += static_cast<double>(table[(t * VERTICES + v) * 3 + c]) * weights[t];
            }
            EXPECT_NEAR(blended[v * 4 + c], expected, 1e-4) << "vertex " << v << " component " << c;
        }
        EXPECT_EQ(blended[v * 4 + 3], 0.0F);
    }
}

TEST_F(MorphRenderingTest, CpuInstancesOwnTheirTexturesAndFewerWeightsCountAsZero) {
    IntrusivePtr<MorphRenderingInstance> a = instanceOf({3, 61});
    IntrusivePtr<MorphRenderingInstance> b = mesh->getMorphRendering()->createInstance();
    gfx::DescriptorSet *setA = localSet();
    gfx::DescriptorSet *setB = localSet();
    a->adaptPipelineState(0, setA);
    b->adaptPipelineState(0, setB);
    ASSERT_NE(setA->getTexture(8), setB->getTexture(8));
    a->setWeights(0, std::vector<float>(61, 1.0F));
    a->setWeights(0, {2.0F}); // only the first target, at 2
    const std::vector<float> blended = lastUploadTo(setA->getTexture(8));
    for (uint32_t v = 0; v < 3; ++v) {
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(blended[v * 4 + c], 2.0F * defaultDisplacement(0, v, c));
    }
    for (float value : lastUploadTo(setB->getTexture(8))) ASSERT_EQ(value, 0.0F) << "b's texture was never blended";
}

TEST_F(MorphRenderingTest, UnusableMorphDataLeavesTheSubMeshUnmorphed) {
    struct Case {
        const char *name;
        std::function<void(MeshStruct &)> spoil;
    };
    const Case cases[] = {
        {"a view shorter than the vertices",
         [](MeshStruct &s) { s.morph->subMeshMorphs[0]->targets[1].displacements[0].count -= 1; }},
        {"a view running past the data",
         [](MeshStruct &s) {
             // Its own length fits; the floats it claims do not.
             IMeshBufferView &view = s.morph->subMeshMorphs[0]->targets[1].displacements[0];
             view.offset += view.length - 4;
             view.length = 4;
         }},
        {"a target without the attribute's view",
         [](MeshStruct &s) { s.morph->subMeshMorphs[0]->targets[0].displacements.clear(); }},
        {"CPU targets without attributes",
         [](MeshStruct &s) {
             auto &morph = *s.morph->subMeshMorphs[0];
             morph.attributes.clear();
             morph.targets.resize(70);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Mesh> spoiled = morphMesh({4, 2});
        MeshStruct layout = spoiled->getStruct();
        c.spoil(layout);
        spoiled->setStruct(layout);
        const std::string log = captureStdout([&] { spoiled->initialize(); });
        ASSERT_NE(spoiled->getMorphRendering(), nullptr);
        IntrusivePtr<MorphRenderingInstance> instance = spoiled->getMorphRendering()->createInstance();
        EXPECT_TRUE(instance->requiredPatches(0).empty());
        EXPECT_NE(log.find("drawn unmorphed"), std::string::npos) << log;
        gfx::DescriptorSet *set = localSet();
        instance->setWeights(0, {1.0F, 1.0F});
        instance->adaptPipelineState(0, set);
        EXPECT_EQ(set->getBuffer(4), nullptr);
    }
}

TEST_F(MorphRenderingTest, SubMeshIndicesOutsideTheMeshAreNoOps) {
    IntrusivePtr<MorphRenderingInstance> instance = instanceOf({4, 2});
    gfx::DescriptorSet *set = localSet();
    for (int32_t index : {-1, 1, 1 << 30}) {
        EXPECT_TRUE(instance->requiredPatches(index).empty());
        instance->setWeights(index, {1.0F});
        instance->adaptPipelineState(index, set);
    }
    EXPECT_EQ(set->getBuffer(4), nullptr);
}

TEST_F(MorphRenderingTest, SubMeshesAreFoundByTheirPrimitiveWhenAnEarlierOneIsNotDrawn) {
    mesh = morphMesh({4, 2});
    MeshStruct layout = mesh->getStruct();
    layout.primitives.insert(layout.primitives.begin(), MeshSubMesh{}); // no bundles: never drawn
    layout.morph->subMeshMorphs.insert(layout.morph->subMeshMorphs.begin(), std::nullopt);
    mesh->setStruct(layout);
    mesh->initialize();
    ASSERT_EQ(mesh->getRenderingSubMeshes().size(), 1U);
    EXPECT_TRUE(mesh->getRenderingSubMeshes()[0]->getVertexIdChannel().has_value());
    IntrusivePtr<MorphRenderingInstance> instance = mesh->getMorphRendering()->createInstance();
    EXPECT_TRUE(instance->requiredPatches(0).empty());
    EXPECT_FALSE(instance->requiredPatches(1).empty());
}

TEST_F(MorphRenderingTest, DisplacementOffsetsCountFromTheBuffersFirstByte) {
    // The data views its buffer from byte 16 on; every offset of the layout counts from byte 0.
    IntrusivePtr<Mesh> plain = morphMesh({3, 2});
    const Uint8Array &bytes = plain->getData();
    std::vector<uint8_t> shifted(16, 0xEE);
    shifted.insert(shifted.end(), bytes.data(), bytes.data() + bytes.byteLength());
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(shifted.data(), static_cast<uint32_t>(shifted.size()));
    MeshCreateInfo info;
    info.structInfo = plain->getStruct();
    info.structInfo.vertexBundles[0].view.offset += 16;
    for (auto &target : info.structInfo.morph->subMeshMorphs[0]->targets) {
        for (auto &view : target.displacements) view.offset += 16;
    }
    info.data = Uint8Array(buffer, 16, buffer->byteLength() - 16);
    mesh = new Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    IntrusivePtr<MorphRenderingInstance> instance = mesh->getMorphRendering()->createInstance();
    gfx::DescriptorSet *set = localSet();
    instance->adaptPipelineState(0, set);
    const std::vector<float> floats = lastUploadTo(set->getTexture(8));
    ASSERT_GE(floats.size(), 6U * 4);
    EXPECT_EQ(floats[0], defaultDisplacement(0, 0, 0));
    EXPECT_EQ(floats[(1 * 3 + 2) * 4 + 1], defaultDisplacement(1, 2, 1));
}

TEST_F(MorphRenderingTest, InstancesOutliveTheirMesh) {
    IntrusivePtr<MorphRenderingInstance> instance = instanceOf({4, 61});
    mesh = nullptr; // the mesh and its data go; the instance keeps what it reads
    EXPECT_EQ(instance->requiredPatches(0).size(), 5U);
    instance->setWeights(0, std::vector<float>(61, 0.5F));
    instance->destroy();
}

TEST_F(MorphRenderingTest, TextureTheDeviceRefusedIsNeverBound) {
    device->caps().maxTextureSize = 16; // the 32 x 16 texture of 300 texels is refused
    IntrusivePtr<MorphRenderingInstance> instance;
    const std::string log = captureStdout([&] { instance = instanceOf({100, 3}); });
    EXPECT_NE(log.find("Unexpected: failed to create morph texture?"), std::string::npos);
    gfx::DescriptorSet *set = localSet();
    instance->adaptPipelineState(0, set);
    EXPECT_EQ(set->getTexture(8), nullptr);
    EXPECT_NE(set->getBuffer(4), nullptr);
}

TEST_F(MorphRenderingTest, MeshWithoutInstalledRenderingSaysSo) {
    services::renderServices().createMorphRendering = nullptr;
    mesh = morphMesh({4, 2});
    const std::string log = captureStdout([&] { mesh->initialize(); });
    EXPECT_EQ(mesh->getMorphRendering(), nullptr);
    EXPECT_NE(log.find("no morph rendering is installed"), std::string::npos);
}

} // namespace
} // namespace ox::test
