#include "renderer/pipeline/render-graph/records/SetupRecord.h"

#include <atomic>

namespace ox::render {

namespace {
// Numbers are never reused, by this record or another graph's, so one a reader kept from another
// graph or an earlier set-up never names what a graph holds now by chance.
std::atomic<uint64_t> lastContentsNumber{0};
} // namespace

void SetupRecord::differ(const void *bytes, size_t size) {
    if (!_told) return; // names nothing whatever follows
    if (_matching) {
        _now.assign(_last.begin(), _last.begin() + static_cast<std::ptrdiff_t>(_cursor));
        _matching = false;
    }
    const auto *begin = static_cast<const uint8_t *>(bytes);
    _now.insert(_now.end(), begin, begin + size);
}

uint64_t SetupRecord::contents() const {
    if (!_told) return 0;
    // All of the last set-up's calls again, and no other.
    if (_matching && _cursor == _last.size()) return _lastContents;
    if (_contents == 0) _contents = ++lastContentsNumber;
    return _contents;
}

void SetupRecord::restart() {
    if (_told) {
        const uint64_t done = contents();
        if (_matching) {
            _last.resize(_cursor); // what this set-up repeated of the last one is all it did
        } else {
            _last.swap(_now);
        }
        _lastContents = done;
        _matching = true;
    } else {
        _last.clear();
        _lastContents = 0;
        _matching = false;
    }
    _now.clear();
    _cursor = 0;
    _told = true;
    _contents = 0;
}

} // namespace ox::render
