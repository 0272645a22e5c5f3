// The layout graph's records and shape: defaults, paths of added vertices, the first vertex
// keeping a repeated path, and moves between memory resources.

#include <gtest/gtest.h>

#include <string>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render {
namespace {

using test::CountingResource;

TEST(LayoutGraphData, RecordsDefaultToNoneAndReadOnly) {
    const Allocator alloc;
    const DescriptorSetLayoutData set(alloc);
    EXPECT_EQ(set.slot, 0xFFFFFFFFU);
    EXPECT_EQ(set.capacity + set.uniformBlockCapacity + set.samplerTextureCapacity, 0U);
    EXPECT_TRUE(set.descriptorBlocks.empty() && set.uniformBlocks.empty() && set.bindingMap.empty());
    EXPECT_EQ(set.uniformBlocks.max_load_factor(), 1.0F);

    const DescriptorBlockData block(alloc);
    EXPECT_EQ(block.accessType, gfx::MemoryAccessBit::READ_ONLY);
    EXPECT_EQ(block.type, DescriptorTypeOrder::UNIFORM_BUFFER);
    EXPECT_EQ(static_cast<uint32_t>(block.visibility) + block.offset + block.capacity +
                  static_cast<uint32_t>(block.viewDimension) + static_cast<uint32_t>(block.sampleType) +
                  static_cast<uint32_t>(block.format),
              0U);
    const DescriptorData descriptor;
    EXPECT_EQ(descriptor.descriptorID.value, 0xFFFFFFFFU);
    EXPECT_EQ(descriptor.count, 1U);

    const LayoutGraphData::Vertex vertex(alloc);
    EXPECT_EQ(kindOf(vertex.handle), 1U); // a render stage
    EXPECT_EQ(payloadIndexOf(vertex.handle), 0U);
}

TEST(LayoutGraphData, BlockKeysCompareFieldByFieldInOrder) {
    using F = UpdateFrequency;
    using T = DescriptorTypeOrder;
    const DescriptorBlockIndex low{F::PER_INSTANCE, 4, T::STORAGE_IMAGE, gfx::ShaderStageFlagBit::ALL};
    const DescriptorBlockIndex high{F::PER_PASS, 4, T::UNIFORM_BUFFER, gfx::ShaderStageFlagBit::NONE};
    EXPECT_LT(low, high); // frequency decides before type and visibility
    const DescriptorBlockIndex vertexOnly{F::PER_PASS, 4, T::UNIFORM_BUFFER, gfx::ShaderStageFlagBit::VERTEX};
    EXPECT_LT(high, vertexOnly);
}

struct LayoutGraphShape : ::testing::Test {
    Allocator alloc;
    LayoutGraphData g{alloc};

    uint32_t stage(uint32_t parentID, const char *name) {
        return addVertex(RenderStageTag{}, parentID, name, 7, PipelineLayoutData(alloc), RenderStageData(alloc), g);
    }
    uint32_t phase(uint32_t parentID, const char *name) {
        return addVertex(RenderPhaseTag{}, parentID, name, 9, PipelineLayoutData(alloc), RenderPhaseData(alloc), g);
    }
    std::string pathOf(uint32_t v) const {
        for (const auto &[path, id] : g.pathIndex) {
            if (id == v) return std::string(view(path));
        }
        return "<none>";
    }
};

TEST_F(LayoutGraphShape, AddedVerticesLinkBothWaysAndIndexTheirPaths) {
    const auto pass = stage(NULL_VERTEX, "S");
    const auto sub = stage(pass, "U");
    const auto q = phase(sub, "Q");
    const auto p = phase(pass, "P");

    EXPECT_TRUE(g.vertices[pass].inEdges.empty());
    EXPECT_EQ(parent(pass, g), NULL_VERTEX);
    EXPECT_EQ(parent(q, g), sub);
    EXPECT_EQ(std::vector<uint32_t>(g.vertices[pass].outEdges.begin(), g.vertices[pass].outEdges.end()),
              (std::vector<uint32_t>{sub, p}));
    EXPECT_EQ(pathOf(pass), "/S");
    EXPECT_EQ(pathOf(sub), "/S/U");
    EXPECT_EQ(pathOf(q), "/S/U/Q");
    EXPECT_EQ(pathOf(p), "/S/P");

    // One entry per vertex in each per-vertex vector; payloads by kind in order of addition.
    EXPECT_EQ(g.names.size(), 4U);
    EXPECT_EQ(g.vertexCodes.size(), 4U);
    EXPECT_EQ(g.layouts.size(), 4U);
    EXPECT_EQ(g.stages.size(), 2U);
    EXPECT_EQ(g.phases.size(), 2U);
    EXPECT_EQ(kindOf(g.vertices[p].handle), 2U);
    EXPECT_EQ(payloadIndexOf(g.vertices[p].handle), 1U);
    EXPECT_EQ(g.vertexCodes[q], 9U);
}

TEST_F(LayoutGraphShape, ARepeatedPathKeepsTheFirstVertex) {
    const auto first = stage(NULL_VERTEX, "default");
    const auto second = stage(NULL_VERTEX, "default");
    EXPECT_NE(first, second);
    EXPECT_EQ(g.pathIndex.size(), 1U);
    EXPECT_EQ(g.pathIndex.find(std::string_view("/default"))->second, first);
}

TEST_F(LayoutGraphShape, AMissingFrequencyFindsNoSet) {
    PipelineLayoutData layout(alloc);
    layout.descriptorSets.emplace(UpdateFrequency::PER_PASS, DescriptorSetData(alloc));
    layout.descriptorSets.at(UpdateFrequency::PER_PASS).descriptorSetLayoutData.bindingMap.emplace(NameLocalID{3}, 5U);
    const auto v = addVertex(RenderStageTag{}, NULL_VERTEX, "S", 0, std::move(layout), RenderStageData(alloc), g);
    ASSERT_NE(findDescriptorSet(g, v, UpdateFrequency::PER_PASS), nullptr);
    EXPECT_EQ(findDescriptorSet(g, v, UpdateFrequency::PER_PASS)->descriptorSetLayoutData.bindingMap.at(NameLocalID{3}),
              5U);
    EXPECT_EQ(findDescriptorSet(g, v, UpdateFrequency::PER_PHASE), nullptr);
}

// A graph with something in every member that holds storage.
void fill(LayoutGraphData &g) {
    const Allocator alloc = g.names.get_allocator();
    const std::string longName = "a-stage-name-long-enough-to-need-heap-storage-of-its-own";
    PipelineLayoutData layout(alloc);
    DescriptorSetLayoutData set(alloc);
    set.slot = 2;
    DescriptorBlockData block(DescriptorTypeOrder::SAMPLER_TEXTURE, gfx::ShaderStageFlagBit::FRAGMENT, 2, alloc);
    block.descriptors.push_back({NameLocalID{0}, gfx::Type::SAMPLER2D, 2});
    set.descriptorBlocks.push_back(std::move(block));
    set.uniformBlocks.emplace(NameLocalID{0}, gfx::UniformBlock{0, 1, "CCGlobal", {}, 1, 0});
    set.bindingMap.emplace(NameLocalID{0}, 1U);
    layout.descriptorSets.emplace(UpdateFrequency::PER_PASS,
                                  DescriptorSetData(std::move(set), nullptr, nullptr, alloc));
    const auto s = addVertex(RenderStageTag{}, NULL_VERTEX, longName, 1, std::move(layout), RenderStageData(alloc), g);
    RenderPhaseData phase(alloc);
    phase.label.assign(longName.c_str());
    phase.shaderPrograms.emplace_back();
    phase.programIndex.emplace(PmrString(longName.c_str(), alloc), 0U);
    addVertex(RenderPhaseTag{}, s, longName, 2, PipelineLayoutData(alloc), std::move(phase), g);
    g.localIDNames.emplace_back(longName.c_str());
    g.descriptorIndex.emplace(PmrString(longName.c_str(), alloc), NameLocalID{0});
    g.layoutNameIndex.emplace(PmrString(longName.c_str(), alloc), s);
    EffectData effect(alloc);
    effect.techniques[PmrString("opaque", alloc)].passes.emplace_back();
    g.effects.emplace(PmrString(longName.c_str(), alloc), std::move(effect));
    g.constantMacros = "#define X 1\n";
}

std::string describe(const LayoutGraphData &g) {
    std::string out;
    for (const auto &[path, v] : g.pathIndex) out += std::string(view(path)) + "=" + std::to_string(v) + ";";
    const auto &set = g.layouts[0].descriptorSets.at(UpdateFrequency::PER_PASS).descriptorSetLayoutData;
    out += std::to_string(set.slot) + "," + std::to_string(set.descriptorBlocks.at(0).descriptors.at(0).count) + "," +
           set.uniformBlocks.at(NameLocalID{0}).name + "," + std::to_string(set.bindingMap.at(NameLocalID{0}));
    out += "," + std::string(view(g.phases.at(0).label)) + "," + std::to_string(g.phases[0].shaderPrograms.size());
    out += "," + std::to_string(g.effects.begin()->second.techniques.begin()->second.passes.size());
    out += "," + std::string(view(g.localIDNames.at(0))) + "," + g.constantMacros;
    out += "," + std::to_string(g.vertices[1].inEdges.at(0)) + "," + std::to_string(g.vertexCodes[1]);
    return out;
}

TEST(LayoutGraphDataMove, AnotherResourceRebuildsEverythingThereTheSameResourceTakesItOver) {
    CountingResource from(pmr::new_delete_resource());
    CountingResource to(pmr::new_delete_resource());
    LayoutGraphData source{Allocator(&from)};
    {
        test::DefaultResourceGuard guard;
        fill(source);
        EXPECT_EQ(guard.fallback.allocations, 0U) << "a record fell back on the default resource";
    }
    const auto expected = describe(source);

    const auto before = from.allocations;
    LayoutGraphData moved(std::move(source), Allocator(&to));
    EXPECT_EQ(describe(moved), expected);
    EXPECT_EQ(from.allocations, before); // nothing new drawn from the source's resource
    EXPECT_GT(to.live, 0U);

    const auto inTarget = to.allocations;
    LayoutGraphData again(std::move(moved), Allocator(&to));
    EXPECT_EQ(describe(again), expected);
    EXPECT_EQ(to.allocations, inTarget); // same resource: storage taken over
}

} // namespace
} // namespace ox::render
