#include "renderer/pipeline/render-graph/BuilderBlocks.h"

#include <new>

namespace ox::render {

namespace {

constexpr std::size_t STEP = 16;          // sizes are kept in steps of this many bytes
constexpr std::size_t CLASSES = 32;       // up to 496 bytes; larger blocks come from the heap
constexpr std::size_t KEPT_PER_CLASS = 512;

// Each kept block holds the next one of its size in its first bytes.
struct KeptBlock {
    KeptBlock *next;
};

// Trivially destroyed, so a builder freed while the thread ends still finds it.
struct KeptLists {
    KeptBlock *heads[CLASSES];
    std::size_t counts[CLASSES];
    bool closed;
};
thread_local KeptLists lists{};

// Hands the thread's kept blocks back to the heap when the thread ends; later frees go straight
// to the heap.
struct ListCloser {
    ~ListCloser() {
        for (std::size_t c = 0; c < CLASSES; ++c) {
            while (KeptBlock *block = lists.heads[c]) {
                lists.heads[c] = block->next;
                ::operator delete(block);
            }
            lists.counts[c] = 0;
        }
        lists.closed = true;
    }
};
thread_local ListCloser closer;

std::size_t classOf(std::size_t size) { return (size + STEP - 1) / STEP; }

} // namespace

void *takeBuilderBlock(std::size_t size) {
    const std::size_t c = classOf(size);
    if (c == 0 || c >= CLASSES) return ::operator new(size);
    (void)&closer; // made on the thread's first builder, so it runs when the thread ends
    if (KeptBlock *block = lists.heads[c]) {
        lists.heads[c] = block->next;
        --lists.counts[c];
        return block;
    }
    return ::operator new(c * STEP);
}

void keepBuilderBlock(void *block, std::size_t size) noexcept {
    const std::size_t c = classOf(size);
    if (c == 0 || c >= CLASSES || lists.closed || lists.counts[c] >= KEPT_PER_CLASS) {
        ::operator delete(block);
        return;
    }
    auto *kept = static_cast<KeptBlock *>(block);
    kept->next = lists.heads[c];
    lists.heads[c] = kept;
    ++lists.counts[c];
}

} // namespace ox::render
