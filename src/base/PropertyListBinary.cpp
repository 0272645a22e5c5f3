#include "base/PropertyListBinary.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/PropertyListReading.h"

namespace ox::plist {

namespace {

constexpr char kMagic[] = "bplist00";
constexpr size_t kMagicSize = sizeof(kMagic) - 1;
constexpr size_t kTrailerSize = 32;
// As deep as the XML reader lets a document nest its elements.
constexpr unsigned kMaxDepth = 100;
// The objects of the tree a list expands into, shared objects counted wherever they are named:
// libplist builds that tree, and the engine's copy of it, whatever the file's size.
constexpr uint64_t kMaxExpandedObjects = uint64_t{1} << 20;

// libplist walks the object graph recursively and copies an object for every reference to it:
// a deep chain overflows the stack, shared containers expand exponentially, and a reference loop
// is only caught deep inside. This walk over the graph's structure bounds all three before
// libplist sees the bytes, in time and memory linear in the file.
class ObjectGraph {
public:
    ObjectGraph(const unsigned char *bytes, size_t length) : _bytes(bytes), _length(length) {}

    // Empty when the graph is within bounds and its objects can be read; otherwise why not.
    std::string check() {
        if (!readTrailer()) {
            return "has no trailer that fits the file";
        }
        return walk(_top);
    }

private:
    struct Children {
        size_t first{0}; // offset of the first reference
        uint64_t count{0}; // references (a dictionary's keys and values)
        uint64_t keys{0}; // how many of them, from the first, name a dictionary's keys
    };
    enum class Mark : uint8_t { Unseen, Open, Done };

    uint64_t readBig(size_t at, size_t size) const {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            value = value << 8 | _bytes[at + i];
        }
        return value;
    }

    bool readTrailer() {
        if (_length < kMagicSize + kTrailerSize || std::memcmp(_bytes, kMagic, kMagicSize) != 0) {
            return false;
        }
        const size_t trailer = _length - kTrailerSize;
        _offsetSize = _bytes[trailer + 6];
        _refSize = _bytes[trailer + 7];
        const uint64_t objects = readBig(trailer + 8, 8);
        _top = readBig(trailer + 16, 8);
        _table = readBig(trailer + 24, 8);
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8 || objects == 0 || _top >= objects ||
            _table < kMagicSize || _table > trailer || objects > (trailer - _table) / _offsetSize) {
            return false;
        }
        _objects = static_cast<size_t>(objects);
        return true;
    }

    // Object i's place; false when it lies outside the object area.
    bool place(uint64_t index, size_t &at) const {
        const uint64_t offset = readBig(static_cast<size_t>(_table + index * _offsetSize), _offsetSize);
        at = static_cast<size_t>(offset);
        return offset >= kMagicSize && offset < _table;
    }

    // The count an object's marker at `cursor` holds, or the integer after it; `cursor` moves
    // past both.
    bool readCount(size_t &cursor, uint64_t &count) const {
        count = _bytes[cursor++] & 0xF;
        if (count != 0xF) {
            return true;
        }
        if (cursor >= _table || (_bytes[cursor] >> 4) != 0x1) {
            return false;
        }
        const size_t size = size_t{1} << (_bytes[cursor] & 0xF);
        ++cursor;
        if (size > 8 || size > _table - cursor) {
            return false;
        }
        count = readBig(cursor, size);
        cursor += size;
        return true;
    }

    // Where object i's references lie; why not when its place or its header leaves the object
    // area, or it is an integer beyond the 64 bits every integer is read in.
    std::string children(uint64_t index, Children &out) const {
        static const std::string OUTSIDE = "places an object outside its object area";
        size_t cursor = 0;
        if (!place(index, cursor)) {
            return OUTSIDE;
        }
        const unsigned kind = _bytes[cursor] >> 4;
        out = {};
        // libplist keeps the low 64 bits of a 16-byte integer: those of a wider value would be
        // another number.
        if (_bytes[cursor] == 0x14) {
            if (_table - cursor < 17) return OUTSIDE;
            const uint64_t high = readBig(cursor + 1, 8);
            if (high != 0 && !(high == ~uint64_t{0} && (_bytes[cursor + 9] & 0x80) != 0)) {
                return "has an integer outside 64 bits";
            }
        }
        // Arrays, sets and dictionaries hold references; every other object is a leaf here.
        if (kind != 0xA && kind != 0xC && kind != 0xD) {
            return {};
        }
        uint64_t count = 0;
        if (!readCount(cursor, count)) {
            return OUTSIDE;
        }
        const uint64_t slots = _table - cursor;
        const uint64_t references = kind == 0xD ? count * 2 : count;
        if (count > slots || references > slots / _refSize) {
            return OUTSIDE;
        }
        out = {cursor, references, kind == 0xD ? count : 0};
        return {};
    }

    // libplist asserts on reading a dictionary key that is no string, or a UTF-16 one holding a
    // NUL (it ends a one-byte key there).
    bool isKey(uint64_t index) const {
        size_t cursor = 0;
        if (!place(index, cursor)) {
            return false;
        }
        const unsigned kind = _bytes[cursor] >> 4;
        const size_t unit = kind == 0x5 ? 1 : kind == 0x6 ? 2 : 0;
        uint64_t count = 0;
        if (unit == 0 || !readCount(cursor, count) || count > (_table - cursor) / unit) {
            return false;
        }
        for (size_t i = 0; unit == 2 && i < count * unit; i += unit) {
            if (_bytes[cursor + i] == 0 && _bytes[cursor + i + 1] == 0) {
                return false;
            }
        }
        return true;
    }

    // Depth-first over the objects reachable from the top, each expanded once: the tree libplist
    // builds has, for every object, its own node plus its children's trees.
    std::string walk(uint64_t top) {
        std::vector<Mark> marks(_objects, Mark::Unseen);
        std::vector<uint64_t> expanded(_objects, 0);
        std::vector<uint16_t> height(_objects, 0);
        struct Frame {
            uint64_t index;
            Children children;
            uint64_t next;
        };
        std::vector<Frame> stack;
        const auto open = [&](uint64_t index) -> std::string {
            if (stack.size() >= kMaxDepth) {
                return "nests deeper than " + std::to_string(kMaxDepth);
            }
            Children c;
            if (std::string error = children(index, c); !error.empty()) {
                return error;
            }
            marks[index] = Mark::Open;
            stack.push_back({index, c, 0});
            return {};
        };
        if (std::string error = open(top); !error.empty()) {
            return error;
        }
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next == frame.children.count) {
                uint64_t total = 1;
                uint16_t tallest = 0;
                for (uint64_t i = 0; i < frame.children.count; ++i) {
                    const uint64_t child = readBig(frame.children.first + i * _refSize, _refSize);
                    total += expanded[child];
                    tallest = std::max(tallest, height[child]);
                    if (total > kMaxExpandedObjects) {
                        return "expands into more than " + std::to_string(kMaxExpandedObjects) + " objects";
                    }
                }
                expanded[frame.index] = total;
                height[frame.index] = static_cast<uint16_t>(tallest + 1);
                marks[frame.index] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const uint64_t child = readBig(frame.children.first + frame.next * _refSize, _refSize);
            const bool key = frame.next < frame.children.keys;
            ++frame.next;
            if (child >= _objects) {
                return "refers to an object it does not hold";
            }
            if (key && !isKey(child)) {
                return "has a dictionary key that is no string, or a UTF-16 one holding a NUL";
            }
            if (marks[child] == Mark::Open) {
                return "refers to itself";
            }
            if (marks[child] == Mark::Done) {
                // A shared object: its tree is as deep wherever it is named.
                if (stack.size() + height[child] > kMaxDepth) {
                    return "nests deeper than " + std::to_string(kMaxDepth);
                }
                continue;
            }
            if (std::string error = open(child); !error.empty()) {
                return error;
            }
        }
        return {};
    }

    const unsigned char *_bytes;
    size_t _length;
    size_t _offsetSize{0};
    size_t _refSize{0};
    size_t _objects{0};
    uint64_t _top{0};
    uint64_t _table{0};
};

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

void fromNode(plist_t node, Value &out, reading::Walk &walk);

void fromDict(plist_t node, Value &out, reading::Walk &walk) {
    ValueMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char *key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (item == nullptr) {
            std::free(key);
            break;
        }
        const std::string name = key != nullptr ? std::string(key) : std::string();
        std::free(key);
        Value value;
        walk.enter(name);
        fromNode(item, value, walk);
        walk.leave();
        map[name] = std::move(value);
    }
    std::free(iter);
    out = std::move(map);
}

// Walked with an iterator: libplist finds an item by its index walking from the first.
void fromArray(plist_t node, Value &out, reading::Walk &walk) {
    ValueVector vector;
    vector.reserve(plist_array_get_size(node));
    plist_array_iter iter = nullptr;
    plist_array_new_iter(node, &iter);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (item == nullptr) {
            break;
        }
        walk.enter(vector.size());
        vector.emplace_back();
        fromNode(item, vector.back(), walk);
        walk.leave();
    }
    std::free(iter);
    out = std::move(vector);
}

void fromNode(plist_t node, Value &out, reading::Walk &walk) {
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: fromDict(node, out, walk); return;
        case PLIST_ARRAY: fromArray(node, out, walk); return;
        case PLIST_STRING: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(node, &length);
            // Ended at a NUL, as libplist ends the one-byte kind and dictionary keys: the XML this
            // may be written back to holds none.
            out = text != nullptr ? std::string(text, strnlen(text, static_cast<size_t>(length))) : std::string();
            return;
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            out = value != 0;
            return;
        }
        case PLIST_UINT: {
            // Every integer comes as its 64-bit two's complement: the 8-byte kind is signed, a
            // 16-byte one is past 2^63 (wider ones were refused).
            uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            out = reading::low32(bits);
            const auto value = static_cast<int64_t>(bits);
            if (value < INT32_MIN || value > INT32_MAX) walk.cut(out.asInt());
            return;
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            out = value;
            return;
        }
        default: out = Value(); return; // dates, data, UIDs
    }
}

} // namespace

bool isBinary(const char *data, size_t length) {
    return data != nullptr && length >= kMagicSize && std::memcmp(data, kMagic, kMagicSize) == 0;
}

bool parseBinary(const char *data, size_t length, Value &root) {
    if (!isBinary(data, length) || length > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const std::string refusal = ObjectGraph(reinterpret_cast<const unsigned char *>(data), length).check();
    if (!refusal.empty()) {
        reading::refuse("binary", length, refusal);
        return false;
    }
    plist_t parsed = nullptr;
    plist_from_bin(data, static_cast<uint32_t>(length), &parsed);
    const std::unique_ptr<void, PlistFree> owned(parsed);
    if (parsed == nullptr) {
        reading::refuse("binary", length, "holds objects libplist cannot read");
        return false;
    }
    reading::Walk walk;
    fromNode(parsed, root, walk);
    walk.reportCuts("binary", length);
    return true;
}

} // namespace ox::plist
