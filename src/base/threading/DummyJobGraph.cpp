#include "base/threading/DummyJobGraph.h"

#include <cstdlib>
#include <new>

#include "base/Log.h"

namespace ox {

namespace {
constexpr size_t NODES_PER_CHUNK = 64;
} // namespace

DummyGraphNode *DummyGraphNode::freeList = nullptr;
std::vector<DummyGraphNode *> DummyGraphNode::allocatedChunks;

DummyGraphNode::DummyGraphNode() {
    _successors.max_load_factor(1.0F);
    _predecessors.max_load_factor(1.0F);
}

DummyGraphNode::~DummyGraphNode() { delete _callback; }

void DummyGraphNode::allocChunk() {
    auto *chunk = new (std::nothrow) DummyGraphNode[NODES_PER_CHUNK];
    OX_FAIL_IF(chunk == nullptr, , "DummyGraphNode: cannot allocate a chunk of %zu nodes", NODES_PER_CHUNK);
    allocatedChunks.push_back(chunk);
    for (size_t i = 0; i + 1 < NODES_PER_CHUNK; ++i) {
        chunk[i]._next = &chunk[i + 1];
    }
    chunk[NODES_PER_CHUNK - 1]._next = nullptr;
    freeList = chunk;
}

DummyGraphNode *DummyGraphNode::alloc() {
    if (freeList == nullptr) {
        allocChunk();
        if (freeList == nullptr) {
            // Without memory for nodes nothing can be scheduled; a job system cannot report it.
            OX_LOGF("DummyGraphNode: out of memory");
            std::abort();
        }
    }
    DummyGraphNode *node = freeList;
    freeList = node->_next;
    node->reset();
    return node;
}

void DummyGraphNode::free(DummyGraphNode *node) {
    node->_next = freeList;
    freeList = node;
}

void DummyGraphNode::freeAll() {
    for (DummyGraphNode *chunk : allocatedChunks) {
        delete[] chunk;
    }
    allocatedChunks.clear();
    freeList = nullptr;
}

void DummyGraphNode::reset() {
    _successors.clear();
    _predecessors.clear();
    delete _callback;
    _callback = nullptr;
}

void DummyGraphNode::succeed(DummyGraphNode *other) {
    other->_successors.insert(this);
    _predecessors.insert(other);
}

void DummyGraphNode::precede(DummyGraphNode *other) { other->succeed(this); }

void DummyGraphNode::walk(DummyGraphNode *node, uint32_t generation) {
    for (DummyGraphNode *p : node->_predecessors) {
        if (p->_generation == generation) {
            walk(p, generation);
        }
    }
    if (node->_generation == generation) {
        if (node->_callback != nullptr) {
            node->_callback->execute();
        }
        ++node->_generation;
    }
    for (DummyGraphNode *s : node->_successors) {
        if (s->_generation == generation) {
            walk(s, generation);
        }
    }
}

// ---- DummyGraph ----

DummyGraph::~DummyGraph() { clear(); }

void DummyGraph::link(size_t from, size_t to) { _nodes[from]->precede(_nodes[to]); }

void DummyGraph::run() {
    for (DummyGraphNode *node : _nodes) {
        if (!excuted(node)) {
            DummyGraphNode::walk(node, _generation);
        }
    }
    ++_generation;
}

void DummyGraph::clear() {
    for (DummyGraphNode *node : _nodes) {
        DummyGraphNode::free(node);
    }
    _nodes.clear();
}

// ---- DummyJobGraph ----

DummyJobGraph::~DummyJobGraph() {
    for (DummyGraphNode *node : _nodes) {
        DummyGraphNode::free(node);
    }
}

void DummyJobGraph::makeEdge(uint32_t j1, uint32_t j2) { _nodes[j1]->precede(_nodes[j2]); }

void DummyJobGraph::run() noexcept {
    for (DummyGraphNode *node : _nodes) {
        if (!excuted(node)) {
            DummyGraphNode::walk(node, _generation);
        }
    }
    ++_generation;
    for (DummyGraphNode *node : _nodes) {
        DummyGraphNode::free(node);
    }
    _nodes.clear();
}

} // namespace ox
