#pragma once

// Tells a graph that draws what the last frame's drew from one that changed. Games set their graph
// up afresh every frame (beginSetup starts a new one), and most frames they set up the graph of the
// frame before: such a graph is drawn as the last one was, its kept commands issued again.
//
// The analysis cache already compares what the analysis reads (vertices, ownership, layout names,
// order, the passes and their views); a graph it found equal is compared here in the rest that a
// frame's commands follow from: queues, scenes, draws, dispatches, clears, viewports and the hooks
// named on vertices. Objects compare by identity, so nothing is held past the graph that names
// them. Vertex names are left out (nothing recorded reads them), and so are the values, uniform
// bytes, textures, buffers and samplers alike: descriptor preparation reads them afresh every
// frame, kept or not. A graph with uploads is never found equal: its bytes are the frame's own.
// A graph whose set-up record names the contents the last one's did was made by the same told
// calls over the same layout graph, which name the same objects: it is found equal unwalked.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox::render {

class RenderGraph;

class RebuiltGraphCheck {
public:
    // Whether g draws what the graph of the last call drew: the same graph object unchanged since,
    // or (analysisKept: the analysis cache found the arrays it reads equal to the last graph's) a
    // graph equal in the rest. Called once a frame.
    bool sameAsLast(const RenderGraph &g, bool analysisKept);
    // Whether g is the graph of the last call and has not changed since (sameAsLast: true at once).
    bool unchanged(const RenderGraph &g) const;
    // Moves on with every graph that differs from the one before.
    uint64_t serial() const { return _serial; }

private:
    // The fingerprints of the last graph and of the one being checked; 0 bytes: none to compare.
    std::vector<uint8_t> _last;
    std::vector<uint8_t> _now;
    size_t _lastSize{0};
    const RenderGraph *_graph{nullptr};
    uint64_t _generation{0};
    uint64_t _revision{0};
    uint64_t _serial{0};
    uint64_t _contents{0}; // what the last graph's set-up record named it (0: nothing)
};

} // namespace ox::render
