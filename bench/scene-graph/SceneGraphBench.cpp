// World matrices of every node of a seeded 10k-node tree after TRS edits on a share of the
// nodes (the argument, in percent): the node tree's lazy update (ours, which also decomposes
// world position, rotation and scale) against a plain recursive update that multiplies
// parent × fromRTS for every node (baseline), same tree and edits in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/scene-graph/Node.h"

// The platform library calls the program's entry; the benchmark never runs the platform loop.
int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

constexpr int NODES = 10000;

struct Edit {
    int node;
    ox::Vec3 position;
    ox::Quaternion rotation;
    ox::Vec3 scale;
};

// Parent of node i (an earlier node, -1 for the root) and per-round edits, the same for both.
struct Workload {
    std::vector<int> parents;
    std::vector<std::vector<Edit>> rounds;

    explicit Workload(int percent) {
        std::mt19937 rng(42);
        parents.push_back(-1);
        for (int i = 1; i < NODES; ++i) parents.push_back(std::uniform_int_distribution<int>(0, i - 1)(rng));
        std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
        const int edits = NODES * percent / 100;
        for (int r = 0; r < 16; ++r) {
            std::vector<Edit> round;
            for (int e = 0; e < edits; ++e) {
                const int node = percent == 100 ? e : std::uniform_int_distribution<int>(0, NODES - 1)(rng);
                ox::Quaternion q;
                ox::Quaternion::fromEuler(unit(rng) * 90, unit(rng) * 90, unit(rng) * 90, &q);
                round.push_back({node, ox::Vec3(unit(rng), unit(rng), unit(rng)), q,
                                 ox::Vec3(1 + unit(rng) * 0.1F, 1 + unit(rng) * 0.1F, 1 + unit(rng) * 0.1F)});
            }
            rounds.push_back(std::move(round));
        }
    }
};

void BM_WorldMatrices_nodeTree(benchmark::State &state) {
    const Workload work(static_cast<int>(state.range(0)));
    std::vector<ox::IntrusivePtr<ox::Node>> nodes;
    for (int i = 0; i < NODES; ++i) {
        nodes.emplace_back(new ox::Node());
        if (work.parents[i] >= 0) nodes[work.parents[i]]->addChild(nodes[i]);
    }
    size_t round = 0;
    for (auto _ : state) {
        for (const Edit &e : work.rounds[round++ % work.rounds.size()]) {
            ox::Node *n = nodes[e.node];
            n->setRTSInternal(&e.rotation, &e.position, &e.scale, true);
        }
        for (auto &n : nodes) benchmark::DoNotOptimize(n->getWorldMatrix().m[12]);
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}

struct PlainNode {
    ox::Vec3 position;
    ox::Quaternion rotation;
    ox::Vec3 scale{ox::Vec3::ONE};
    ox::Mat4 world;
    std::vector<int> children;
};

void updatePlain(std::vector<PlainNode> &nodes, int index, const ox::Mat4 &parentWorld) {
    PlainNode &n = nodes[index];
    ox::Mat4 local;
    ox::Mat4::fromRTS(n.rotation, n.position, n.scale, &local);
    ox::Mat4::multiply(parentWorld, local, &n.world);
    for (int child : n.children) updatePlain(nodes, child, n.world);
}

void BM_WorldMatrices_plainRecursive(benchmark::State &state) {
    const Workload work(static_cast<int>(state.range(0)));
    std::vector<PlainNode> nodes(NODES);
    for (int i = 1; i < NODES; ++i) nodes[work.parents[i]].children.push_back(i);
    size_t round = 0;
    for (auto _ : state) {
        for (const Edit &e : work.rounds[round++ % work.rounds.size()]) {
            PlainNode &n = nodes[e.node];
            n.position = e.position;
            n.rotation = e.rotation;
            n.scale = e.scale;
        }
        updatePlain(nodes, 0, ox::Mat4());
        for (auto &n : nodes) benchmark::DoNotOptimize(n.world.m[12]);
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}

BENCHMARK(BM_WorldMatrices_nodeTree)->Arg(1)->Arg(100);
BENCHMARK(BM_WorldMatrices_plainRecursive)->Arg(1)->Arg(100);

} // namespace
