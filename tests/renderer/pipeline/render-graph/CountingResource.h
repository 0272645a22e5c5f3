#pragma once

#include <boost/container/pmr/memory_resource.hpp>
#include <boost/container/pmr/monotonic_buffer_resource.hpp>
#include <boost/container/pmr/global_resource.hpp>

#include <cstddef>

namespace ox::render::test {

// A memory resource that counts what it hands out; each instance is equal only to itself, so
// two of them make records copy between resources instead of taking storage over.
class CountingResource final : public boost::container::pmr::memory_resource {
public:
    explicit CountingResource(boost::container::pmr::memory_resource *upstream) : _upstream(upstream) {}

    size_t allocations{0};
    size_t live{0};
    size_t liveBytes{0};
    size_t peakBytes{0}; // the most liveBytes ever reached

private:
    void *do_allocate(size_t bytes, size_t alignment) override {
        ++allocations;
        ++live;
        liveBytes += bytes;
        peakBytes = liveBytes > peakBytes ? liveBytes : peakBytes;
        return _upstream->allocate(bytes, alignment);
    }
    void do_deallocate(void *p, size_t bytes, size_t alignment) override {
        --live;
        liveBytes -= bytes;
        _upstream->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const memory_resource &other) const noexcept override { return this == &other; }

    boost::container::pmr::memory_resource *_upstream;
};

// While it lives, anything that falls back on the default memory resource is counted here: a
// record that was handed an allocator must not.
class DefaultResourceGuard {
public:
    DefaultResourceGuard() : _previous(boost::container::pmr::set_default_resource(&fallback)) {}
    ~DefaultResourceGuard() { boost::container::pmr::set_default_resource(_previous); }
    DefaultResourceGuard(const DefaultResourceGuard &) = delete;
    DefaultResourceGuard &operator=(const DefaultResourceGuard &) = delete;

    CountingResource fallback{boost::container::pmr::new_delete_resource()};

private:
    boost::container::pmr::memory_resource *_previous;
};

} // namespace ox::render::test
