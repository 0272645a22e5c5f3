#include "renderer/pipeline/render-graph/execution/ValueStamps.h"

#include <cstring>

namespace ox::render {

namespace {

using Constants = decltype(RenderData::constants);

constexpr size_t ENTRY_HEADER = sizeof(uint32_t) + sizeof(uint64_t);

struct Entry {
    uint32_t id;
    uint64_t size;
    const uint8_t *bytes;
};
Entry readEntry(const uint8_t *at) {
    Entry entry{};
    std::memcpy(&entry.id, at, sizeof(entry.id));
    std::memcpy(&entry.size, at + sizeof(entry.id), sizeof(entry.size));
    entry.bytes = at + ENTRY_HEADER;
    return entry;
}

// Vectors and matrices compared inline: most values are one or the other.
bool sameBytes(const uint8_t *a, const uint8_t *b, size_t size) {
    switch (size) {
        case 0: return true;
        case 16: return std::memcmp(a, b, 16) == 0;
        case 64: return std::memcmp(a, b, 64) == 0;
        default: return std::memcmp(a, b, size) == 0;
    }
}

// The IDs whose values differ between the copy and the constants (present in one only, or of other
// bytes); both run in ascending ID order. sameKeys: whether every ID is in both at the same size.
void diff(const PmrVector<uint8_t> &copy, const Constants &constants, PmrVector<uint32_t> &changes, bool &sameKeys) {
    changes.clear();
    sameKeys = true;
    const uint8_t *at = copy.data();
    const uint8_t *const end = at + copy.size();
    auto value = constants.begin();
    while (at != end || value != constants.end()) {
        if (at == end) {
            changes.push_back(value++->first);
            sameKeys = false;
            continue;
        }
        const Entry kept = readEntry(at);
        if (value == constants.end() || kept.id < value->first) {
            changes.push_back(kept.id);
            sameKeys = false;
            at += ENTRY_HEADER + kept.size;
            continue;
        }
        if (value->first < kept.id) {
            changes.push_back(value++->first);
            sameKeys = false;
            continue;
        }
        const auto &bytes = value->second;
        if (kept.size != bytes.size()) {
            changes.push_back(kept.id);
            sameKeys = false;
        } else if (!sameBytes(kept.bytes, bytes.data(), bytes.size())) {
            changes.push_back(kept.id);
        }
        at += ENTRY_HEADER + kept.size;
        ++value;
    }
}

void copyValues(const Constants &constants, PmrVector<uint8_t> &copy) {
    size_t size = 0;
    for (const auto &entry : constants) size += ENTRY_HEADER + entry.second.size();
    copy.resize(size);
    uint8_t *at = copy.data();
    for (const auto &[id, value] : constants) {
        const uint64_t length = value.size();
        std::memcpy(at, &id, sizeof(id));
        std::memcpy(at + sizeof(id), &length, sizeof(length));
        if (!value.empty()) std::memcpy(at + ENTRY_HEADER, value.data(), value.size());
        at += ENTRY_HEADER + value.size();
    }
}

// The data's textures, buffers and samplers as ID, object pairs, in map order.
template <class Visit>
void forEachObject(const RenderData &data, Visit &&visit) {
    for (const auto &[id, texture] : data.textures) visit(id, reinterpret_cast<uintptr_t>(texture.get()));
    for (const auto &[id, buffer] : data.buffers) visit(id, reinterpret_cast<uintptr_t>(buffer.get()));
    for (const auto &[id, sampler] : data.samplers) visit(id, reinterpret_cast<uintptr_t>(sampler));
}

// Whether the copy lists the data's objects, and a copy of them when not.
bool keepObjects(const RenderData &data, PmrVector<uintptr_t> &copy) {
    const size_t count = 2 * (data.textures.size() + data.buffers.size() + data.samplers.size());
    bool same = copy.size() == count;
    size_t at = 0;
    forEachObject(data, [&](uint32_t id, uintptr_t object) {
        same = same && copy[at] == id && copy[at + 1] == object;
        at += 2;
    });
    if (same) return true;
    copy.clear();
    forEachObject(data, [&](uint32_t id, uintptr_t object) { copy.insert(copy.end(), {id, object}); });
    return false;
}

} // namespace

uint64_t ValueStamps::stampOf(size_t source, const RenderData &data) {
    if (_sources.size() <= source) _sources.resize(source + 1);
    Source &kept = _sources[source];
    if (kept.look == _look) return kept.stamp;
    kept.look = _look;
    bool sameKeys = false;
    const bool sameObjects = keepObjects(data, kept.objects);
    if (kept.stamp != 0) {
        diff(kept.values, data.constants, _changes, sameKeys);
        if (!(sameKeys && sameObjects)) kept.layout = _next++;
        if (_changes.empty()) return kept.stamp;
        kept.changes.swap(_changes);
    } else {
        kept.changes.clear();
        kept.layout = _next++;
    }
    copyValues(data.constants, kept.values);
    kept.previous = kept.stamp;
    kept.stamp = _next++;
    return kept.stamp;
}

size_t ValueStamps::recordSource(const RenderData &record) {
    size_t i = 0;
    while (i != _records.size() && _records[i] != &record) ++i;
    if (i == _records.size()) {
        if (_records.size() == MAX_RECORDS) {
            _records.clear();
            i = 0;
            ++_look; // the numbers now name other records: what this look compared is no answer
        }
        _records.push_back(&record);
    }
    return 2 + 2 * i;
}

std::optional<std::span<const uint32_t>> ValueStamps::changesSince(size_t source, uint64_t then) const {
    if (source >= _sources.size()) return std::nullopt;
    const Source &kept = _sources[source];
    if (then == kept.stamp) return std::span<const uint32_t>{};
    if (then == 0 || then != kept.previous) return std::nullopt;
    return std::span<const uint32_t>{kept.changes.data(), kept.changes.size()};
}

} // namespace ox::render
