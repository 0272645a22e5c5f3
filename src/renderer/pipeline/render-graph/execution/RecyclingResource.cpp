#include "renderer/pipeline/render-graph/execution/RecyclingResource.h"

#include <cstring>

namespace ox::render {

namespace {

// Each block starts with a header holding its usable size, so a block handed out for a
// smaller request goes back to the list with its own size.
constexpr size_t HEADER = alignof(std::max_align_t);

} // namespace

RecyclingResource::~RecyclingResource() {
    for (const Block &b : _free) _upstream->deallocate(b.pointer, b.bytes + HEADER, HEADER);
}

void *RecyclingResource::do_allocate(size_t bytes, size_t alignment) {
    if (alignment > HEADER) return _upstream->allocate(bytes, alignment);
    // The smallest kept block that holds the request.
    size_t best = _free.size();
    for (size_t i = 0; i < _free.size(); ++i) {
        if (_free[i].bytes >= bytes && (best == _free.size() || _free[i].bytes < _free[best].bytes)) best = i;
    }
    void *block = nullptr;
    if (best != _free.size()) {
        block = _free[best].pointer;
        _free[best] = _free.back();
        _free.pop_back();
    } else {
        block = _upstream->allocate(bytes + HEADER, HEADER);
        std::memcpy(block, &bytes, sizeof(bytes));
    }
    return static_cast<std::byte *>(block) + HEADER;
}

void RecyclingResource::do_deallocate(void *p, size_t bytes, size_t alignment) {
    if (alignment > HEADER) {
        _upstream->deallocate(p, bytes, alignment);
        return;
    }
    void *block = static_cast<std::byte *>(p) - HEADER;
    size_t size = 0;
    std::memcpy(&size, block, sizeof(size));
    _free.push_back({block, size});
}

} // namespace ox::render
