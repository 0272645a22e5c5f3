#pragma once

namespace ox {

// Scope of a platform autorelease pool around a batch of work. Linux has no such pools, so the
// scope holds nothing; it stays so that batch boundaries read the same on every platform.
class AutoReleasePool final {
public:
    AutoReleasePool() = default;
    ~AutoReleasePool() { drain(); }
    AutoReleasePool(const AutoReleasePool &) = delete;
    AutoReleasePool &operator=(const AutoReleasePool &) = delete;

    void drain() {}
};

} // namespace ox
