// Seeded random frames of compute passes: every write reaches each later access of the resource
// through the access graph, the execution order (declared or reordered) honours every edge, and
// the barriers of each texture chain from one access to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

constexpr const char *NAMES[] = {"r0", "r1", "r2", "r3", "r4", "r5"};

struct Access {
    uint32_t pass;
    uint32_t resource;
    bool write;
};

TEST(AccessInvariant, RandomFramesKeepTheirHazardsOrdered) {
    gfx::test::RecordingDevice device;
    bool anyReordered = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const Allocator alloc;
        ResourceGraph resources(alloc);
        RenderGraph graph(alloc);
        LayoutGraphData layout(alloc);
        for (uint32_t r = 0; r < std::size(NAMES); ++r) {
            ResourceDesc desc;
            desc.dimension = r % 3 == 2 ? ResourceDimension::BUFFER : ResourceDimension::TEXTURE2D;
            desc.width = 16;
            desc.height = 16;
            desc.depthOrArraySize = 1;
            desc.mipLevels = 1;
            desc.format = gfx::Format::RGBA8;
            desc.flags = desc.dimension == ResourceDimension::BUFFER ? ResourceFlags::UNIFORM
                                                                     : ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
            // r1 and r4 are memoryless: the reordering ranks and serialises passes by them.
            const auto residency = r == 0                ? ResourceResidency::PERSISTENT
                                   : r == 1 || r == 4 ? ResourceResidency::MEMORYLESS
                                                      : ResourceResidency::MANAGED;
            addVertex(ManagedTextureTag{}, NAMES[r], desc, ResourceTraits{residency}, {}, ManagedTexture{}, resources,
                      NULL_VERTEX);
        }
        const uint32_t passCount = 1 + rng() % 30;
        std::vector<Access> accesses;
        for (uint32_t p = 0; p < passCount; ++p) {
            ComputePass pass(alloc);
            const uint32_t used = 1 + rng() % 3;
            for (uint32_t k = 0; k < used; ++k) {
                const uint32_t r = rng() % std::size(NAMES);
                if (pass.computeViews.count(PmrString(NAMES[r])) != 0) continue;
                const bool write = rng() % 3 == 0;
                const auto stages = rng() % 2 == 0 ? gfx::ShaderStageFlagBit::COMPUTE : gfx::ShaderStageFlagBit::FRAGMENT;
                pass.computeViews[PmrString(NAMES[r], alloc)].emplace_back(
                    NAMES[r], write ? AccessType::WRITE : AccessType::READ, 0U, gfx::ClearFlagBit::NONE,
                    ClearValueType::NONE, ClearValue{}, stages);
                accesses.push_back({p, r, write});
            }
            const auto id = addVertex(ComputePassTag{}, "pass", "", graph, NULL_VERTEX, std::move(pass));
            graph.sortedVertices.push_back(id);
        }

        FrameGraphDispatcher dispatcher(resources, graph, layout, pmr::new_delete_resource(), alloc);
        ASSERT_TRUE(dispatcher.run()) << "seed " << seed;
        const auto &ag = dispatcher.accessGraph;
        const auto n = ag.numVertices();

        // Reachability by our own closure over the out-edges.
        std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
        for (uint32_t v = n; v-- > 0;) {
            for (const auto to : ag.vertices[v].outEdges) {
                ASSERT_GT(to, v) << "edges run forward, seed " << seed;
                reach[v][to] = true;
                for (uint32_t w = 0; w < n; ++w) {
                    if (reach[to][w]) reach[v][w] = true;
                }
            }
        }
        // Pass p (render-graph vertex p) is access vertex p + 1.
        for (size_t i = 0; i < accesses.size(); ++i) {
            for (size_t j = i + 1; j < accesses.size(); ++j) {
                const auto &a = accesses[i];
                const auto &b = accesses[j];
                if (a.resource != b.resource || a.pass == b.pass || !a.write) continue;
                EXPECT_TRUE(reach[a.pass + 1][b.pass + 1])
                    << "seed " << seed << ": write in pass " << a.pass << " not before pass " << b.pass;
            }
        }
        std::vector<uint32_t> position(n);
        for (uint32_t k = 0; k < ag.executionOrder.size(); ++k) position[ag.executionOrder[k]] = k;
        for (uint32_t v = 0; v < n; ++v) {
            for (const auto to : ag.vertices[v].outEdges) {
                EXPECT_LT(position[v], position[to]) << "seed " << seed;
            }
        }

        // Reordered, every pass still follows everything it depends on, however indirectly.
        for (const float weight : {0.0F, 0.5F}) {
            FrameGraphDispatcher reordering(resources, graph, layout, pmr::new_delete_resource(), alloc);
            reordering.enablePassReorder(true);
            reordering.setParalellWeight(weight);
            ASSERT_TRUE(reordering.run()) << "seed " << seed;
            const auto &order = reordering.accessGraph.executionOrder;
            ASSERT_EQ(order.size(), n) << "seed " << seed;
            std::vector<uint32_t> at(n, n);
            for (uint32_t k = 0; k < n; ++k) {
                ASSERT_LT(order[k], n);
                ASSERT_EQ(at[order[k]], n) << "placed twice, seed " << seed;
                at[order[k]] = k;
            }
            for (uint32_t u = 0; u < n; ++u) {
                for (uint32_t v = 0; v < n; ++v) {
                    if (reach[u][v]) {
                        EXPECT_LT(at[u], at[v]) << "seed " << seed << " weight " << weight;
                    }
                }
            }
            anyReordered = anyReordered || !std::equal(order.begin(), order.end(), ag.executionOrder.begin());
        }

        // Texture barriers chain: each one starts in the state the previous one left.
        for (uint32_t r = 0; r < std::size(NAMES); ++r) {
            if (resources.descs[r].dimension == ResourceDimension::BUFFER) continue;
            std::vector<const ResourceBarrier *> chain;
            for (uint32_t v = 1; v + 1 < n; ++v) {
                for (const auto &b : ag.barrierNodes[v].front) {
                    if (b.resourceID == r && b.kind == 0) chain.push_back(&b);
                }
                for (const auto &b : ag.barrierNodes[v].rear) {
                    if (b.resourceID == r && b.kind != 2) chain.push_back(&b);
                }
            }
            for (size_t k = 1; k < chain.size(); ++k) {
                EXPECT_EQ(chain[k - 1]->after.gfxAccess, chain[k]->before.gfxAccess) << "seed " << seed << " " << NAMES[r];
            }
        }
    }
    EXPECT_TRUE(anyReordered) << "the frames never gave reordering anything to do";
}

} // namespace
} // namespace ox::render
