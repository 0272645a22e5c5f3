#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ox {

// A job graph with the interface of a parallel job system but no workers: running it executes
// every job once on the calling thread, each after the jobs it depends on. Single-threaded.
// The graph must be acyclic.

class DummyGraphNodeTaskItf {
public:
    virtual ~DummyGraphNodeTaskItf() = default;
    virtual void execute() = 0;
};

template <typename F>
class DummyGraphNodeTaskImpl final : public DummyGraphNodeTaskItf {
public:
    explicit DummyGraphNodeTaskImpl(F &&fn) : _fn(std::forward<F>(fn)) {}
    void execute() override { _fn(); }

private:
    std::decay_t<F> _fn;
};

class DummyGraphNode final {
public:
    DummyGraphNode();
    ~DummyGraphNode();
    DummyGraphNode(const DummyGraphNode &) = delete;
    DummyGraphNode &operator=(const DummyGraphNode &) = delete;

    // Nodes come from a process-wide pool of 64-node chunks, so a graph built every frame
    // allocates nothing once the pool is warm.
    static DummyGraphNode *alloc();
    static void free(DummyGraphNode *node);
    static void freeAll();

    void reset();
    void succeed(DummyGraphNode *other); // this node runs after other
    void precede(DummyGraphNode *other); // this node runs before other

private:
    static void allocChunk();
    // Runs the node once in the pass `generation`, after its predecessors, then its successors.
    static void walk(DummyGraphNode *node, uint32_t generation);

    DummyGraphNodeTaskItf *_callback{nullptr};
    std::unordered_set<DummyGraphNode *> _successors;
    std::unordered_set<DummyGraphNode *> _predecessors;
    DummyGraphNode *_next{nullptr};
    uint32_t _generation{0};

    static DummyGraphNode *freeList;
    static std::vector<DummyGraphNode *> allocatedChunks;

    friend class DummyGraph;
    friend class DummyJobGraph;
};

// The same walk over a graph of plain nodes addressed by index.
class DummyGraph final {
public:
    DummyGraph() = default;
    ~DummyGraph();
    DummyGraph(const DummyGraph &) = delete;
    DummyGraph &operator=(const DummyGraph &) = delete;

    template <typename F>
    size_t addNode(F &&fn);
    void link(size_t from, size_t to);
    // One pass: every node once, after its predecessors.
    void run();
    void clear();

private:
    bool excuted(DummyGraphNode *node) const { return node->_generation != _generation; }

    uint32_t _generation{0};
    std::vector<DummyGraphNode *> _nodes;
};

class DummyJobGraph final {
public:
    DummyJobGraph() = default;
    ~DummyJobGraph();
    DummyJobGraph(const DummyJobGraph &) = delete;
    DummyJobGraph &operator=(const DummyJobGraph &) = delete;

    template <typename F>
    uint32_t createJob(F &&fn);
    // A job calling fn(i) for i = begin, begin + step, ... while i < end.
    template <typename F>
    uint32_t createForEachIndexJob(uint32_t begin, uint32_t end, uint32_t step, F &&fn);
    // Job j1 runs before job j2.
    void makeEdge(uint32_t j1, uint32_t j2);
    // Runs every job once, then hands the nodes back to the pool; the graph can be filled again.
    void run() noexcept;

    uint32_t size() const noexcept { return static_cast<uint32_t>(_nodes.size()); }

private:
    bool excuted(DummyGraphNode *node) const { return node->_generation != _generation; }

    uint32_t _generation{0};
    std::vector<DummyGraphNode *> _nodes;
};

// The job system paired with DummyJobGraph: no workers, no state. Created on first use.
class DummyJobSystem final {
public:
    static DummyJobSystem *getInstance() {
        static DummyJobSystem instance;
        return &instance;
    }
};

template <typename F>
size_t DummyGraph::addNode(F &&fn) {
    DummyGraphNode *node = DummyGraphNode::alloc();
    node->_callback = new DummyGraphNodeTaskImpl<F>(std::forward<F>(fn));
    node->_generation = _generation;
    _nodes.push_back(node);
    return _nodes.size() - 1;
}

template <typename F>
uint32_t DummyJobGraph::createJob(F &&fn) {
    DummyGraphNode *node = DummyGraphNode::alloc();
    node->_callback = new DummyGraphNodeTaskImpl<F>(std::forward<F>(fn));
    node->_generation = _generation;
    _nodes.push_back(node);
    return static_cast<uint32_t>(_nodes.size() - 1);
}

template <typename F>
uint32_t DummyJobGraph::createForEachIndexJob(uint32_t begin, uint32_t end, uint32_t step, F &&fn) {
    return createJob([begin, end, step, callable = std::forward<F>(fn)]() mutable {
        // 64-bit index: a step that overshoots UINT32_MAX must end the loop, not wrap around.
        for (uint64_t i = begin; i < end; i += step == 0 ? 1 : step) {
            callable(static_cast<uint32_t>(i));
        }
    });
}

} // namespace ox
