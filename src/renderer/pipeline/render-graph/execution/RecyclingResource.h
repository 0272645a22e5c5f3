#pragma once

// An upstream for a per-frame pool: blocks too large for the pool's own size classes are kept
// when freed and handed out again for a request they can hold, so a frame shaped like the last
// takes nothing from the heap. What is kept is bounded by the most that was live at once; it
// goes back to the heap when the resource ends.

#include <boost/container/pmr/memory_resource.hpp>

#include <cstddef>
#include <vector>

namespace ox::render {

class RecyclingResource final : public boost::container::pmr::memory_resource {
public:
    explicit RecyclingResource(boost::container::pmr::memory_resource *upstream) : _upstream(upstream) {}
    ~RecyclingResource() override;
    RecyclingResource(const RecyclingResource &) = delete;
    RecyclingResource &operator=(const RecyclingResource &) = delete;

    size_t keptBlocks() const { return _free.size(); }

private:
    struct Block {
        void *pointer;
        size_t bytes;
    };
    void *do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void *p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const memory_resource &other) const noexcept override { return this == &other; }

    boost::container::pmr::memory_resource *_upstream;
    std::vector<Block> _free;
};

} // namespace ox::render
