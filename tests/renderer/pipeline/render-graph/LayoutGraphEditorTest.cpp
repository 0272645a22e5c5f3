// The editor-side layout graph: its records' defaults and key order, copies and moves between
// memory resources, and the archive round trip, refusals included.

#include <gtest/gtest.h>

#include <boost/container/pmr/global_resource.hpp>

#include <cstring>
#include <stdexcept>
#include <string>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"

namespace ox::render {
namespace {

using test::CountingResource;

TEST(LayoutGraphEditor, RecordsDefaultToEmptyAndReadOnly) {
    const Allocator alloc;
    const DescriptorGroupBlockIndex key;
    EXPECT_EQ(key.updateFrequency, UpdateFrequency::PER_INSTANCE);
    EXPECT_EQ(key.parameterKind, 4U);
    EXPECT_EQ(key.accessType, gfx::MemoryAccessBit::READ_ONLY);
    EXPECT_EQ(key.format, gfx::Format::UNKNOWN);
    const Descriptor descriptor;
    EXPECT_EQ(descriptor.type, gfx::Type::UNKNOWN);
    EXPECT_EQ(descriptor.count, 1U);
    const DescriptorBlock block(alloc);
    EXPECT_EQ(block.capacity + block.count, 0U);
    EXPECT_TRUE(block.descriptors.empty() && block.uniformBlocks.empty());
    const LayoutGraph g(alloc);
    EXPECT_EQ(g.numVertices(), 0U);
    EXPECT_TRUE(g.descriptors.empty() && g.stages.empty() && g.phases.empty() && g.pathIndex.empty());
}

TEST(LayoutGraphEditor, GroupBlockKeysCompareFieldByFieldInOrder) {
    using F = UpdateFrequency;
    DescriptorGroupBlockIndex low;
    low.updateFrequency = F::PER_BATCH;
    low.format = gfx::Format::RGBA32F;
    DescriptorGroupBlockIndex high;
    high.updateFrequency = F::PER_PASS;
    EXPECT_LT(low, high); // frequency decides before the format
    DescriptorGroupBlockIndex written = high;
    written.accessType = gfx::MemoryAccessBit::WRITE_ONLY;
    EXPECT_LT(high, written);
}

// Something in every member that holds storage: a pass stage with a block and a group block, a
// subpass stage under it and a phase under that.
void fill(LayoutGraph &g) {
    const Allocator alloc = g.names.get_allocator();
    const std::string longName = "a-name-long-enough-to-need-heap-storage-of-its-own";
    DescriptorDB db(alloc);
    DescriptorBlock &block = db.blocks[DescriptorBlockIndex{UpdateFrequency::PER_PASS, 4,
                                                            DescriptorTypeOrder::UNIFORM_BUFFER,
                                                            gfx::ShaderStageFlagBit::ALL}];
    block.descriptors.emplace(PmrString("OXGlobal", alloc), Descriptor{gfx::Type::UNKNOWN, 1});
    block.uniformBlocks.emplace(PmrString("OXGlobal", alloc),
                                gfx::UniformBlock{0, 0, "OXGlobal", {{"ox_time", gfx::Type::FLOAT4, 1}}, 1, 0});
    block.capacity = 1;
    block.count = 1;
    DescriptorGroupBlockIndex groupKey;
    groupKey.updateFrequency = UpdateFrequency::PER_PASS;
    groupKey.descriptorType = DescriptorTypeOrder::STORAGE_IMAGE;
    groupKey.accessType = gfx::MemoryAccessBit::WRITE_ONLY;
    groupKey.format = gfx::Format::RGBA8;
    DescriptorBlock &group = db.groupBlocks[groupKey];
    group.descriptors.emplace(PmrString(longName.c_str(), alloc), Descriptor{gfx::Type::IMAGE2D, 2});
    group.capacity = 2;
    group.count = 1;
    const auto pass = addVertex(RenderStageTag{}, NULL_VERTEX, longName, std::move(db), 7, g);
    const auto sub = addVertex(RenderStageTag{}, pass, "U", DescriptorDB(alloc), 3, g);
    RenderPhase phase(alloc);
    phase.shaders.insert(makeString(longName, alloc));
    phase.shaders.insert(makeString("builtin-unlit", alloc));
    addVertex(RenderPhaseTag{}, sub, "Q", DescriptorDB(alloc), std::move(phase), g);
}

std::string describe(const LayoutGraph &g) {
    std::string out;
    for (const auto &[path, v] : g.pathIndex) out += std::string(view(path)) + "=" + std::to_string(v) + ";";
    for (const uint8_t stage : g.stages) out += std::to_string(stage) + ",";
    for (const auto &shader : g.phases.at(0).shaders) out += std::string(view(shader)) + ",";
    const DescriptorBlock &block = g.descriptors.at(0).blocks.begin()->second;
    out += std::to_string(block.capacity) + block.uniformBlocks.begin()->second.members.at(0).name;
    const auto &[groupKey, group] = *g.descriptors.at(0).groupBlocks.begin();
    out += std::to_string(static_cast<uint32_t>(groupKey.format)) + std::string(view(group.descriptors.begin()->first)) +
           std::to_string(group.descriptors.begin()->second.count);
    out += "," + std::to_string(g.vertices.at(2).inEdges.at(0)) + "," + std::to_string(g.descriptors.size());
    return out;
}

std::string saveGraph(const LayoutGraph &g) {
    std::string out;
    BinaryOutputArchive archive(out);
    save(archive, g);
    return out;
}

// The message, or "" when the bytes loaded.
std::string loadGraph(const std::string &bytes, LayoutGraph &g) {
    BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
    try {
        load(archive, g);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "";
}

TEST(LayoutGraphEditor, ACopyIsDrawnFromItsOwnResourceAndAMoveTakesStorageOverOnlyWithinOne) {
    CountingResource from(pmr::new_delete_resource());
    CountingResource to(pmr::new_delete_resource());
    LayoutGraph source{Allocator(&from)};
    test::DefaultResourceGuard guard;
    fill(source);
    const auto expected = describe(source);

    const auto before = from.allocations;
    const LayoutGraph copy(source, Allocator(&to));
    EXPECT_EQ(describe(copy), expected);
    EXPECT_EQ(describe(source), expected); // the source keeps everything
    EXPECT_EQ(from.allocations, before);
    EXPECT_GT(to.live, 0U);

    LayoutGraph moved(std::move(source), Allocator(&to)); // another resource: rebuilt there
    EXPECT_EQ(describe(moved), expected);
    EXPECT_EQ(from.allocations, before);
    const auto inTarget = to.allocations;
    LayoutGraph again(std::move(moved), Allocator(&to)); // the same resource: taken over
    EXPECT_EQ(describe(again), expected);
    EXPECT_EQ(to.allocations, inTarget);
    EXPECT_EQ(guard.fallback.allocations, 0U) << "a record fell back on the default resource";
}

TEST(LayoutGraphEditor, AGraphWritesBytesThatLoadIntoTheSameGraph) {
    LayoutGraph g{Allocator()};
    fill(g);
    const std::string bytes = saveGraph(g);
    LayoutGraph loaded{Allocator()};
    ASSERT_EQ(loadGraph(bytes, loaded), "");
    EXPECT_EQ(describe(loaded), describe(g));
    EXPECT_EQ(saveGraph(loaded), bytes);
}

// The editor form's bytes are outside input as much as the run-time form's.
TEST(LayoutGraphEditor, ShortenedOrMalformedBytesAreRefused) {
    LayoutGraph g{Allocator()};
    fill(g);
    const std::string bytes = saveGraph(g);
    for (size_t size = 0; size < bytes.size(); ++size) {
        LayoutGraph cut{Allocator()};
        ASSERT_EQ(loadGraph(bytes.substr(0, size), cut), "load graph failed") << "cut at " << size;
    }
    std::string unknownKind = bytes;
    const double two = 2;
    std::memcpy(unknownKind.data() + 4 * sizeof(double), &two, sizeof(two)); // the first vertex's kind
    LayoutGraph refused{Allocator()};
    EXPECT_EQ(loadGraph(unknownKind, refused), "load graph failed");
}

} // namespace
} // namespace ox::render
