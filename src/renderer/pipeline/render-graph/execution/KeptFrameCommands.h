#pragma once

// What a frame of a graph kept from the frame before recorded, to be issued again by the frames
// after it while nothing it was recorded from has moved. Only what follows from the graph, its
// analysis and its resources is kept as commands; what each frame works out afresh is left in
// the stream as a live step run again in its place: the descriptor preparation of a pass that has
// sets or quad materials (built-in and uniform values change while the graph stays), a scene's
// culled queue, and the blits and dispatches whose materials and batches script changes without
// touching the graph.

#include <cstdint>
#include <span>
#include <vector>

#include "base/Ptr.h"
#include "gfx/base/GFXCommandCapture.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::gfx {
class DescriptorSet;
class RenderPass;
} // namespace ox::gfx

namespace ox::render {

struct KeptFrameCommands {
    enum class LiveKind : uint8_t {
        PREPARE, // a top-level pass's descriptor sets and quad materials, then the sets' check
        SCENE,   // a scene's culled queue
        BEGIN,   // the whole begin of a blit or dispatch
    };
    // A live step: run in its place, after the commands recorded before it, with the visitor's
    // state as it was there.
    struct Live {
        LiveKind kind{LiveKind::PREPARE};
        uint32_t vertex{0};
        uint32_t step{0};        // its place in the pass order
        size_t firstCommand{0};  // the commands recorded before it
        gfx::RenderPass *currentPass{nullptr};
        uint32_t subpassIndex{0};
        int8_t showStatistics{-1}; // the innermost pass's flag; -1 outside any pass
        // PREPARE: the sets the pass's recorded binds took, [firstPrepared, firstPrepared +
        // preparedCount) of `prepared`, and the render passes begun before it.
        uint32_t firstPrepared{0};
        uint32_t preparedCount{0};
        uint32_t passesBefore{0};
    };
    struct PreparedBind {
        size_t slot{0};
        gfx::DescriptorSet *set{nullptr};
    };
    // What the commands were recorded from; a frame issues them again only while all of it stays.
    struct Inputs {
        uint64_t graph{0}; // the serial of the graph's contents (RebuiltGraphCheck)
        uint64_t analysis{0};
        uint64_t resources{0};
        uint64_t renderPassDrops{0};
        bool operator==(const Inputs &) const = default;
    };

    static constexpr size_t NONE = static_cast<size_t>(-1);
    static constexpr size_t PREPARES_NOTHING = NONE - 1;

    // A bind of the set prepared for a slot, checked after the preparation of its pass; a bind
    // outside any pass's preparation cannot be checked, and the commands are not kept.
    void notePrepared(size_t slot, gfx::DescriptorSet *set) {
        if (openPrepare == PREPARES_NOTHING) {
            // No set while the queues keep their layouts; one found anyway is not checked.
            if (set) unchecked = true;
            return;
        }
        if (openPrepare == NONE) {
            unchecked = true;
            return;
        }
        prepared.push_back({slot, set});
        ++lives[openPrepare].preparedCount;
    }
    // The pass just prepared works out nothing each frame (no set, no quad material) for as long
    // as its queues keep their layouts (vertex, pass layout, phase each): its live step goes, and
    // those layouts join what the commands were recorded from, checked once before they are
    // issued again.
    void notePreparesNothing(const RenderGraph &g, std::span<const uint32_t> passQueueLayouts) {
        lives.pop_back();
        for (size_t i = 0; i + 2 < passQueueLayouts.size(); i += 3) {
            const uint32_t v = passQueueLayouts[i];
            if (v >= g.numVertices() || !boost::variant2::holds_alternative<QueueTag>(g.vertices[v].handle)) {
                unchecked = true;
                continue;
            }
            queueLayouts.push_back(
                {payloadIndexOf(g.vertices[v].handle), passQueueLayouts[i + 1], passQueueLayouts[i + 2]});
        }
        openPrepare = PREPARES_NOTHING;
    }
    // Whether the queues of passes without a live step still take the layouts their commands were
    // recorded with. Only while the graph draws what the one they were recorded from drew (its
    // serial among the inputs): its queues' records are then where they were.
    bool sameQueueLayouts(const RenderGraph &g) const {
        for (const QueueLayouts &kept : queueLayouts) {
            if (kept.queue >= g.renderQueues.size()) return false;
            const RenderQueue &queue = g.renderQueues[kept.queue];
            if (queue.passLayoutID != kept.passLayoutID || queue.phaseID != kept.phaseID) return false;
        }
        return true;
    }

    void clear() {
        valid = false;
        unchecked = false;
        commands.clear();
        lives.clear();
        prepared.clear();
        queueLayouts.clear();
        openPrepare = NONE;
        renderPasses = 0;
    }

    bool valid{false};
    Inputs inputs;
    // The frame's buffer seen through the capture while keeping.
    IntrusivePtr<gfx::CommandCapture> capture{new gfx::CommandCapture()};
    gfx::CommandStream commands;
    std::vector<Live> lives;
    std::vector<PreparedBind> prepared;
    // The layouts of the queues of passes without a live step, each queue by its record.
    struct QueueLayouts {
        uint32_t queue{0};
        uint32_t passLayoutID{0};
        uint32_t phaseID{0};
    };
    std::vector<QueueLayouts> queueLayouts;
    size_t openPrepare{NONE}; // the live step of the pass being recorded
    bool unchecked{false};
    uint32_t renderPasses{0};
};

} // namespace ox::render
