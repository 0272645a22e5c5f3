// Reading the layout-graph blob: the byte fixtures written by fixtures/make_layout_blobs.py load as
// expected and write back byte for byte; malformed blobs, every truncation included, are refused
// with "load graph failed" before any count sizes anything; the tolerated oddities still load.

#include <gtest/gtest.h>

#include <boost/container/pmr/global_resource.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"

namespace ox::render {
namespace {

std::string readFixture(const std::string &name) {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void loadBlob(const std::string &bytes, LayoutGraphData &g) {
    BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
    load(archive, g);
}

std::string saveGraph(const LayoutGraphData &g) {
    std::string out;
    BinaryOutputArchive archive(out);
    save(archive, g);
    return out;
}

// The message, or "" when the blob loaded.
std::string refusal(const std::string &bytes, LayoutGraphData &g) {
    try {
        loadBlob(bytes, g);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "";
}

uint32_t pathOf(const LayoutGraphData &g, std::string_view path) {
    const auto it = g.pathIndex.find(path);
    return it == g.pathIndex.end() ? NULL_VERTEX : it->second;
}

// Boost's flat_map::at takes no string_view.
template <class Map>
const typename Map::mapped_type &valueAt(const Map &map, std::string_view key) {
    const auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range(std::string(key));
    return it->second;
}

struct LayoutGraphBlob : ::testing::Test {
    Allocator alloc;
    LayoutGraphData g{alloc};
};

TEST_F(LayoutGraphBlob, TheEmptyGraphLoadsAndWritesBackTheSame72Bytes) {
    const auto bytes = readFixture("empty.layoutgraph");
    ASSERT_EQ(bytes.size(), 72U);
    loadBlob(bytes, g);
    EXPECT_EQ(g.numVertices(), 0U);
    EXPECT_TRUE(g.pathIndex.empty() && g.localIDNames.empty() && g.effects.empty());
    EXPECT_EQ(saveGraph(g), bytes);
}

TEST_F(LayoutGraphBlob, AStageWithAPhaseLinksThemAndIndexesBothPaths) {
    const auto bytes = readFixture("stage_phase.layoutgraph");
    ASSERT_EQ(bytes.size(), 202U);
    loadBlob(bytes, g);
    ASSERT_EQ(g.numVertices(), 2U);
    EXPECT_EQ(g.stages.size(), 1U);
    EXPECT_EQ(g.phases.size(), 1U);
    EXPECT_EQ(kindOf(g.vertices[1].handle), 2U);
    EXPECT_EQ(std::vector<uint32_t>(g.vertices[0].outEdges.begin(), g.vertices[0].outEdges.end()),
              std::vector<uint32_t>{1});
    EXPECT_TRUE(g.vertices[0].inEdges.empty());
    EXPECT_EQ(parent(1, g), 0U);
    EXPECT_EQ(pathOf(g, "/S"), 0U);
    EXPECT_EQ(pathOf(g, "/S/P"), 1U);
    EXPECT_EQ(saveGraph(g), bytes);
}

TEST_F(LayoutGraphBlob, TheRealisticGraphLoadsEveryTableAndWritesBackByteForByte) {
    const auto bytes = readFixture("realistic.layoutgraph");
    loadBlob(bytes, g);
    ASSERT_EQ(g.numVertices(), 6U);
    EXPECT_EQ(pathOf(g, "/default"), 0U);
    EXPECT_EQ(pathOf(g, "/default/default"), 1U);
    EXPECT_EQ(pathOf(g, "/default/reflect-map"), 2U);
    EXPECT_EQ(pathOf(g, "/deferred/lighting/default"), 5U);
    EXPECT_EQ(valueAt(g.layoutNameIndex, "lighting"), 4U);
    EXPECT_EQ(g.vertexCodes[0], 1U);

    const auto id = [&](std::string_view name) { return valueAt(g.descriptorIndex, name); };
    const auto *pass = findDescriptorSet(g, 0, UpdateFrequency::PER_PASS);
    ASSERT_NE(pass, nullptr);
    const auto &set = pass->descriptorSetLayoutData;
    EXPECT_EQ(set.capacity, 6U);
    EXPECT_EQ(set.uniformBlockCapacity, 3U);
    EXPECT_EQ(set.samplerTextureCapacity, 3U);
    ASSERT_EQ(set.descriptorBlocks.size(), 2U);
    EXPECT_EQ(set.descriptorBlocks[1].type, DescriptorTypeOrder::SAMPLER_TEXTURE);
    EXPECT_EQ(set.descriptorBlocks[1].offset, 3U);
    EXPECT_EQ(set.descriptorBlocks[1].descriptors[1].type, gfx::Type::SAMPLER_CUBE);
    EXPECT_EQ(set.bindingMap.at(id("ox_environment")), 4U);
    EXPECT_EQ(set.bindingMap.at(id("ox_spotShadowMap")), 5U);
    const auto &camera = set.uniformBlocks.at(id("OXCamera"));
    EXPECT_EQ(camera.binding, 1U);
    EXPECT_EQ(camera.members.at(0).name, "ox_matView");
    EXPECT_EQ(camera.members.at(0).type, gfx::Type::MAT4);
    ASSERT_EQ(pass->descriptorSetLayoutInfo.bindings.size(), 6U);
    EXPECT_EQ(pass->descriptorSetLayoutInfo.bindings[3].descriptorType, gfx::DescriptorType::SAMPLER_TEXTURE);
    EXPECT_EQ(pass->descriptorSetLayoutInfo.bindings[3].stageFlags, gfx::ShaderStageFlagBit::FRAGMENT);
    EXPECT_EQ(pass->descriptorSetLayout, nullptr);
    EXPECT_EQ(get(RenderStageTag{}, 0, g).descriptorVisibility.at(id("OXGlobal")), gfx::ShaderStageFlagBit::ALL);

    const auto &light = findDescriptorSet(g, 1, UpdateFrequency::PER_PHASE)->descriptorSetLayoutData;
    EXPECT_EQ(light.uniformBlocks.at(id("OXForwardLight")).members.size(), 5U);
    const auto &phase = get(RenderPhaseTag{}, 1, g);
    EXPECT_EQ(view(phase.label), "default");
    ASSERT_EQ(phase.shaderPrograms.size(), 1U);
    EXPECT_EQ(phase.programIndex.begin()->second, 0U);
    EXPECT_EQ(phase.shaderPrograms[0].layout.descriptorSets.count(UpdateFrequency::PER_BATCH), 1U);

    const auto uniform = valueAt(g.uniformIndex, "ox_matViewProj");
    EXPECT_EQ(view(g.localIDNames.at(uniform.value)), "ox_matViewProj");
    for (uint32_t i = 0; i < g.localIDNames.size(); ++i) {
        const auto it = g.descriptorIndex.find(view(g.localIDNames[i]));
        if (it != g.descriptorIndex.end()) {
            EXPECT_EQ(it->second.value, i) << view(g.localIDNames[i]);
        }
    }
    const auto &pass0 = valueAt(g.effects, "builtin-standard").techniques.begin()->second.passes.at(0);
    EXPECT_EQ(pass0.bindingData.at(UpdateFrequency::PER_BATCH).descriptorBindings.at(id("mainTexture")), 1U);

    EXPECT_EQ(saveGraph(g), bytes); // every field read in the order written
}

// A chain of stages, each the child of the one before, named by nameBytes bytes each.
std::string chainBlob(uint32_t depth, size_t nameBytes) {
    std::string out;
    BinaryOutputArchive archive(out);
    for (const double head : {double(depth), double(depth - 1), double(depth), 0.0}) archive.writeNumber(head);
    for (uint32_t v = 0; v < depth; ++v) {
        archive.writeNumber(0); // a stage
        archive.writeNumber(v == 0 ? 4294967295.0 : double(v - 1));
        archive.writeString(std::string(nameBytes, static_cast<char>('a' + v % 26)));
        for (int item = 0; item < 4; ++item) archive.writeNumber(0); // code, two set maps, visibility
    }
    for (int table = 0; table < 5; ++table) archive.writeNumber(0);
    return out;
}

// Every vertex's whole path is indexed, so a deep chain of long names costs its depth times its
// names' bytes: a 1 MB chain of 10,000 vertices once took 100 MB and seconds to load. Paths may
// take a fixed multiple of the blob: a shallow chain loads, a deep one is refused, and either
// way loading stays within time and memory linear in the blob.
TEST(LayoutGraphBlobPaths, ADeepChainLoadsOrIsRefusedInTimeAndMemoryLinearInTheBlob) {
    struct Case {
        uint32_t depth;
        size_t nameBytes;
        bool loads;
    };
    for (const Case c : {Case{150, 44, true}, Case{10000, 44, false}}) {
        SCOPED_TRACE(c.depth);
        const std::string bytes = chainBlob(c.depth, c.nameBytes);
        test::CountingResource resource(pmr::new_delete_resource());
        LayoutGraphData g{Allocator(&resource)};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(refusal(bytes, g), c.loads ? "" : "load graph failed");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), 3.0); // milliseconds here; the unbounded load took seconds
        EXPECT_LT(resource.peakBytes, 16 * bytes.size() + (size_t{4} << 20U)) << "of a " << bytes.size() << "-byte blob";
        if (c.loads) {
            ASSERT_EQ(g.numVertices(), c.depth);
            EXPECT_EQ(parent(c.depth - 1, g), c.depth - 2);
            EXPECT_EQ(findVertexByPath(c.depth - 2, g.names.back(), g), c.depth - 1);
        }
    }
}

TEST(LayoutGraphBlobMemory, EverythingComesFromTheGraphsResource) {
    const auto bytes = readFixture("realistic.layoutgraph");
    test::CountingResource resource(pmr::new_delete_resource());
    LayoutGraphData g{Allocator(&resource)};
    test::DefaultResourceGuard guard;
    BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::new_delete_resource());
    load(archive, g);
    EXPECT_EQ(guard.fallback.allocations, 0U) << "a record fell back on the default resource";
    EXPECT_GT(resource.allocations, 0U);
}

TEST_F(LayoutGraphBlob, MalformedBlobsAreRefused) {
    for (const auto *name : {"kind_2", "parent_is_itself", "parent_after_vertex", "parent_nan", "vertex_count_nan",
                             "vertex_count_infinite", "vertex_count_minus_one", "vertex_count_2_pow_63",
                             "vertex_count_2_pow_31", "name_length_2_pow_60", "names_count_2_pow_31"}) {
        LayoutGraphData fresh{alloc};
        EXPECT_EQ(refusal(readFixture(std::string("refused/") + name + ".layoutgraph"), fresh), "load graph failed")
            << name;
    }
}

TEST_F(LayoutGraphBlob, AnUnknownKindKeepsTheVerticesReadBeforeIt) {
    EXPECT_EQ(refusal(readFixture("refused/kind_2.layoutgraph"), g), "load graph failed");
    EXPECT_EQ(g.numVertices(), 1U);
    EXPECT_EQ(pathOf(g, "/S"), 0U);
}

TEST(LayoutGraphBlobTruncation, EveryShortenedBlobIsRefused) {
    for (const auto *name : {"empty.layoutgraph", "stage_phase.layoutgraph", "realistic.layoutgraph"}) {
        const auto bytes = readFixture(name);
        for (size_t size = 0; size < bytes.size(); ++size) {
            LayoutGraphData g{Allocator()};
            ASSERT_EQ(refusal(bytes.substr(0, size), g), "load graph failed") << name << " cut at " << size;
        }
    }
}

// Pairs out of key order and repeated keys inside a vertex: in the ordered map of sets, in a set's
// binding map (pairs of numbers only) and in the stage's hashed visibility map. The first pair
// with a key wins, the repeated one is read in full and dropped, and the bytes after each are read
// where they belong (here: the set's bindings and the vertex that follows).
TEST_F(LayoutGraphBlob, PairsOutOfOrderAndRepeatedInsideAVertexKeepTheFirstAndReadOn) {
    std::string bytes;
    BinaryOutputArchive out(bytes);
    const auto numbers = [&](std::initializer_list<double> values) {
        for (const double v : values) out.writeNumber(v);
    };
    const auto set = [&](double slot, std::initializer_list<double> bindingPairs) {
        numbers({slot, 1, 1, 0}); // slot, capacity, uniform-block and sampler-texture capacities
        numbers({1, 0, 1, 0, 1, 1, 0, 0, 0}); // one uniform-buffer block at binding 0
        numbers({1, 4, 0, 1});                // of one descriptor, ID 4
        numbers({0});                         // no uniform block layouts
        numbers({double(bindingPairs.size() / 2)});
        numbers(bindingPairs);
        numbers({1, 0, 1, 1, 0x3F}); // one gfx binding
    };
    numbers({2, 1, 1, 1});
    numbers({0, 4294967295.0});
    out.writeString("S");
    numbers({0, 3});
    numbers({3}); // PER_PASS first
    set(7, {5, 0, 2, 1, 5, 9, 7, 2});
    numbers({3}); // PER_PASS again: read and dropped
    set(8, {});
    numbers({1}); // PER_BATCH after PER_PASS
    set(9, {});
    numbers({0});                          // no auxiliary sets
    numbers({3, 6, 0x10, 2, 0x1, 6, 0x3F}); // visibility: 6, 2, then 6 again
    numbers({1, 0});
    out.writeString("P");
    numbers({0, 0, 0});
    out.writeString("");
    numbers({0, 0});
    numbers({0, 0, 0, 0, 0});

    ASSERT_EQ(refusal(bytes, g), "");
    ASSERT_EQ(g.numVertices(), 2U);
    const auto &sets = g.layouts[0].descriptorSets;
    ASSERT_EQ(sets.size(), 2U);
    EXPECT_EQ(sets.begin()->first, UpdateFrequency::PER_BATCH);
    EXPECT_EQ(sets.at(UpdateFrequency::PER_BATCH).descriptorSetLayoutData.slot, 9U);
    const auto &pass = sets.at(UpdateFrequency::PER_PASS);
    EXPECT_EQ(pass.descriptorSetLayoutData.slot, 7U);
    std::string bindings;
    for (const auto &[id, binding] : pass.descriptorSetLayoutData.bindingMap) {
        bindings += std::to_string(id.value) + ":" + std::to_string(binding) + " ";
    }
    EXPECT_EQ(bindings, "2:1 5:0 7:2 ");
    ASSERT_EQ(pass.descriptorSetLayoutData.descriptorBlocks.size(), 1U);
    EXPECT_EQ(pass.descriptorSetLayoutData.descriptorBlocks[0].descriptors.at(0).descriptorID.value, 4U);
    ASSERT_EQ(pass.descriptorSetLayoutInfo.bindings.size(), 1U);
    EXPECT_EQ(pass.descriptorSetLayoutInfo.bindings[0].stageFlags, gfx::ShaderStageFlagBit::ALL);
    const auto &visibility = get(RenderStageTag{}, 0, g).descriptorVisibility;
    EXPECT_EQ(visibility.size(), 2U);
    EXPECT_EQ(visibility.at(NameLocalID{6}), gfx::ShaderStageFlagBit::FRAGMENT);
    EXPECT_EQ(pathOf(g, "/S/P"), 1U);
}

// A name table's keys in the order given: the table comes out sorted byte-wise, shorter prefix
// first, and finds every key, whether the keys ascend (taken as they come) or turn back anywhere,
// in the first eight bytes, in a tail shorter than eight or as a longer name before its prefix.
TEST(LayoutGraphBlobNameOrder, ANameTableIsSortedAndFindsEveryKeyInAnyOrder) {
    const std::vector<std::vector<std::string>> orders = {
        {"a", "ab", "b", "ox_extra0001", "ox_extra0002", "ox_extra00020", "ox_extra1"},
        {"ox_extra0002", "ox_extra0001"},
        {"ox_extra00020", "ox_extra0002"},
        {"ox_extrb", "ox_extra9"},
        {"pass_sixteen_b_x", "pass_sixteen_a_y"},
        {"\xff", "\x01"},
        {"ab", "a", "abc"},
    };
    for (const auto &keys : orders) {
        std::string bytes;
        BinaryOutputArchive out(bytes);
        for (int head = 0; head < 4; ++head) out.writeNumber(0);
        out.writeNumber(0); // no local names
        out.writeNumber(double(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            out.writeString(keys[i]);
            out.writeNumber(double(i));
        }
        for (int table = 0; table < 3; ++table) out.writeNumber(0);
        LayoutGraphData g{Allocator()};
        ASSERT_EQ(refusal(bytes, g), "") << keys.front();
        auto sorted = keys;
        std::sort(sorted.begin(), sorted.end()); // unsigned bytes, as char_traits<char> compares
        std::vector<std::string> loaded;
        for (const auto &[name, id] : g.descriptorIndex) loaded.emplace_back(view(name));
        EXPECT_EQ(loaded, sorted);
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(valueAt(g.descriptorIndex, keys[i]).value, i) << keys[i];
        }
    }
}

TEST_F(LayoutGraphBlob, ToleratedOdditiesStillLoad) {
    struct Case {
        const char *name;
        void (*check)(const LayoutGraphData &g);
    };
    const Case cases[] = {
        {"counts_truncate", // 2.9 vertices read as 2
         [](const LayoutGraphData &g) { EXPECT_EQ(g.numVertices(), 2U); }},
        {"kind_minus_half", // -0.5 reads 0: a stage
         [](const LayoutGraphData &g) { EXPECT_EQ(kindOf(g.vertices.at(0).handle), 1U); }},
        {"counts_disagree", // edge, stage and phase counts only reserve
         [](const LayoutGraphData &g) {
             EXPECT_EQ(g.stages.size(), 1U);
             EXPECT_EQ(g.phases.size(), 1U);
             EXPECT_EQ(pathOf(g, "/S/P"), 1U);
         }},
        {"stage_count_2_pow_31", // reserves no more than the vertices
         [](const LayoutGraphData &g) {
             EXPECT_EQ(g.stages.size(), 1U);
             EXPECT_EQ(g.phases.size(), 1U);
             EXPECT_LE(g.stages.capacity(), 2U);
             EXPECT_EQ(pathOf(g, "/S/P"), 1U);
         }},
        {"count_wraps", // 2^32 + 2 vertices: the low 32 bits
         [](const LayoutGraphData &g) { EXPECT_EQ(g.numVertices(), 2U); }},
        {"parent_minus_one", // a root, as 4294967295 is
         [](const LayoutGraphData &g) {
             EXPECT_TRUE(g.vertices.at(0).inEdges.empty());
             EXPECT_EQ(pathOf(g, "/S"), 0U);
             EXPECT_EQ(pathOf(g, "/S/P"), 1U);
         }},
        {"first_key_wins",
         [](const LayoutGraphData &g) {
             EXPECT_EQ(g.descriptorIndex.size(), 2U);
             EXPECT_EQ(valueAt(g.descriptorIndex, "a").value, 0U);
             EXPECT_EQ(valueAt(g.descriptorIndex, "b").value, 1U); // read after the dropped pair
         }},
        {"descending_keys",
         [](const LayoutGraphData &g) {
             ASSERT_EQ(g.descriptorIndex.size(), 2U);
             EXPECT_EQ(view(g.descriptorIndex.begin()->first), "a");
             EXPECT_EQ(valueAt(g.descriptorIndex, "b").value, 1U);
         }},
        {"trailing_bytes", [](const LayoutGraphData &g) { EXPECT_EQ(g.numVertices(), 0U); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutGraphData fresh{alloc};
        ASSERT_EQ(refusal(readFixture(std::string("quirks/") + c.name + ".layoutgraph"), fresh), "");
        c.check(fresh);
    }
}

} // namespace
} // namespace ox::render
