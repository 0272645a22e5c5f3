#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"

#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace ox::render {
namespace {

// Integers travel as binary64 numbers; see toBlobInteger for the refusals.
template <class A>
OX_BLOB_READ uint32_t readUint32(A &archive) {
    return toBlobUint32(archive.readNumber());
}

template <class A>
OX_BLOB_READ std::string_view readText(A &archive) {
    if constexpr (requires { archive.readStringInPlace(); }) {
        return archive.readStringInPlace();
    } else {
        return archive.readString();
    }
}

// A count is a 32-bit value. Every element takes at least one 8-byte number, so a count larger
// than that is a lie, and is refused before it sizes anything.
template <class A>
OX_BLOB_READ uint32_t readCount(A &archive) {
    const uint32_t count = readUint32(archive);
    if (count > archive.remaining() / sizeof(double)) {
        throwLoadGraphFailed("a count is larger than the bytes left allow");
    }
    return count;
}

template <class T>
concept Record = requires(OutputArchive &out, T &record) { ::ox::render::save(out, record); };
template <class T>
concept Map = requires { typename T::key_type; typename T::mapped_type; };
template <class T>
concept Sequence = !Map<T> && requires(T &items) { items.resize(0); items.begin(); };
template <class T>
concept Set = !Map<T> && requires(T &set, typename T::key_type key) { set.insert(std::move(key)); };

// How many numbers a record is read from when numbers are all it holds (no string, count or
// nested container), else 0: runs of such records are checked against the blob once and read in
// bulk. Records answer through the field lists below.
template <class T>
constexpr unsigned numbersOnly(const T * /*type*/) {
    return std::is_arithmetic_v<T> || std::is_enum_v<T> ? 1 : 0;
}
constexpr unsigned numbersOfAll(std::initializer_list<unsigned> fields) {
    unsigned total = 0;
    for (const unsigned numbers : fields) {
        if (numbers == 0) {
            return 0;
        }
        total += numbers;
    }
    return total;
}
// The fields a record starts with that hold numbers only, and the numbers they take: through the
// byte archive they are read as one run, checked against the blob once.
struct LeadingNumbers {
    unsigned fields{0};
    unsigned numbers{0};
};
constexpr LeadingNumbers leadingNumbers(std::initializer_list<unsigned> fields) {
    LeadingNumbers lead;
    for (const unsigned numbers : fields) {
        if (numbers == 0) {
            break;
        }
        ++lead.fields;
        lead.numbers += numbers;
    }
    return lead;
}
constexpr unsigned numbersOnly(const gfx::Uniform * /*type*/);
constexpr unsigned numbersOnly(const gfx::UniformBlock * /*type*/);
constexpr unsigned numbersOnly(const gfx::DescriptorSetLayoutBinding * /*type*/);
template <class T>
constexpr unsigned kNumbersOnly = numbersOnly(static_cast<const T *>(nullptr));

// Everything is declared before the templates below, which find the overloads by ordinary lookup.
template <class A>
void readItem(A &archive, uint32_t &value);
template <class A>
void readItem(A &archive, uint8_t &value);
template <class A>
void readItem(A &archive, PmrString &text);
template <class A>
void readItem(A &archive, std::string &text);
template <class A>
void readItem(A &archive, gfx::Uniform &uniform);
template <class A>
void readItem(A &archive, gfx::UniformBlock &block);
template <class A>
void readItem(A &archive, gfx::DescriptorSetLayoutBinding &binding);
void writeItem(OutputArchive &archive, uint32_t value);
void writeItem(OutputArchive &archive, uint8_t value);
void writeItem(OutputArchive &archive, const PmrString &text);
void writeItem(OutputArchive &archive, const std::string &text);
void writeItem(OutputArchive &archive, const gfx::Uniform &uniform);
void writeItem(OutputArchive &archive, const gfx::UniformBlock &block);
void writeItem(OutputArchive &archive, const gfx::DescriptorSetLayoutBinding &binding);

template <class A, class E>
    requires std::is_enum_v<E>
OX_BLOB_READ void readItem(A &archive, E &value) {
    std::underlying_type_t<E> number{};
    readItem(archive, number);
    value = static_cast<E>(number); // enumerations are carried as they are, unchecked
}
template <class E>
    requires std::is_enum_v<E>
void writeItem(OutputArchive &archive, E value) {
    writeItem(archive, static_cast<std::underlying_type_t<E>>(value));
}

template <class A, Record T>
void readItem(A &archive, T &record) {
    readFields(archive, record); // found by argument-dependent lookup
}
template <Record T>
void writeItem(OutputArchive &archive, const T &record) {
    save(archive, record);
}

template <class A, Sequence T>
void readItem(A &archive, T &items) {
    constexpr unsigned numbers = kNumbersOnly<typename T::value_type>;
    const auto count = readCount(archive);
    if constexpr (numbers > 0 && requires { archive.takeNumbers(0); }) {
        NumberRun run(archive.takeNumbers(size_t{count} * numbers));
        items.resize(count);
        for (auto &item : items) {
            readItem(run, item);
        }
    } else {
        items.resize(count);
        for (auto &item : items) {
            readItem(archive, item);
        }
    }
}
template <Sequence T>
void writeItem(OutputArchive &archive, const T &items) {
    archive.writeNumber(static_cast<double>(items.size()));
    for (const auto &item : items) {
        writeItem(archive, item);
    }
}

template <class T>
T makeItem(const Allocator &alloc) {
    if constexpr (std::is_constructible_v<T, const Allocator &>) {
        return T(alloc);
    } else {
        return T{};
    }
}

// Pairs may come in any order; the first pair with a key wins, later ones are read and dropped.
// In a node-based map the value is read in place, in the node.
template <class A, class T>
void readPairSlowly(A &archive, T &map, typename T::key_type &&key, const Allocator &alloc) {
    if constexpr (requires { map.extract_sequence(); }) {
        // A flat map's insertion in the middle does not hand its allocator to the value.
        auto value = makeItem<typename T::mapped_type>(alloc);
        readItem(archive, value);
        map.emplace(std::move(key), std::move(value));
    } else {
        const auto size = map.size();
        auto at = map.try_emplace(map.end(), std::move(key));
        if (map.size() != size) {
            readItem(archive, at->second);
        } else {
            auto dropped = makeItem<typename T::mapped_type>(alloc);
            readItem(archive, dropped);
        }
    }
}

// Hands read() the source of a map's count pairs: a run checked against the blob once when the
// pairs are numbers only and the archive is the byte one, else the archive.
template <class T, class A, class Read>
void readPairsFrom(A &archive, uint32_t count, Read &&read) {
    constexpr unsigned numbers =
        numbersOfAll({kNumbersOnly<typename T::key_type>, kNumbersOnly<typename T::mapped_type>});
    if constexpr (numbers > 0 && requires { archive.takeNumbers(0); }) {
        NumberRun run(archive.takeNumbers(size_t{count} * numbers));
        read(run);
    } else {
        read(archive);
    }
}

template <class A, Map T>
void readItem(A &archive, T &map) {
    const auto count = readCount(archive);
    const Allocator alloc(map.get_allocator());
    readPairsFrom<T>(archive, count, [&](auto &source) {
        // After a run is taken, so that a count the bytes cannot hold sizes nothing.
        if constexpr (requires { map.reserve(count); }) {
            map.reserve(count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            auto key = makeItem<typename T::key_type>(alloc);
            readItem(source, key);
            readPairSlowly(source, map, std::move(key), alloc);
        }
    });
}

// Whether the key read last follows the one before it in the map's order: byte-wise for strings,
// compared eight bytes at a time (name tables share long prefixes).
template <class K>
bool follows(const K &before, const K &key) {
    return before < key;
}
bool follows(const PmrString &before, const PmrString &key) {
    const std::string_view a = view(before);
    const std::string_view b = view(key);
    const size_t common = std::min(a.size(), b.size());
    // Big-endian words compare as their bytes do.
    const auto wordAt = [](std::string_view text, size_t at) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof(word));
        return __builtin_bswap64(word);
    };
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= common; i += sizeof(uint64_t)) {
        if (wordAt(a, i) != wordAt(b, i)) {
            return wordAt(a, i) < wordAt(b, i);
        }
    }
    if (i < common && common >= sizeof(uint64_t)) {
        // The last word overlaps bytes already found equal, which leave the order to the rest.
        const size_t last = common - sizeof(uint64_t);
        if (wordAt(a, last) != wordAt(b, last)) {
            return wordAt(a, last) < wordAt(b, last);
        }
        i = common;
    }
    for (; i < common; ++i) {
        if (a[i] != b[i]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
    }
    return a.size() < b.size();
}

// Blobs list a sorted map's keys in ascending order: while they come so, each pair is read
// straight into the end of the map's sequence, which is then adopted as it is (one comparison a
// key, nothing moved). From the first key out of order on, pairs take the map's own insertion.
template <class S, class T>
void readSortedPairs(S &source, T &map, uint32_t count) {
    const Allocator alloc(map.get_allocator());
    auto pairs = map.extract_sequence();
    pairs.reserve(pairs.size() + count);
    uint32_t i = 0;
    for (; i < count; ++i) {
        pairs.emplace_back();
        auto &pair = pairs.back();
        readItem(source, pair.first);
        if (pairs.size() > 1 && !follows(pairs[pairs.size() - 2].first, pair.first)) {
            break;
        }
        readItem(source, pair.second);
    }
    if (i == count) {
        map.adopt_sequence(boost::container::ordered_unique_range, std::move(pairs));
        return;
    }
    auto key = std::move(pairs.back().first);
    pairs.pop_back();
    map.adopt_sequence(boost::container::ordered_unique_range, std::move(pairs));
    readPairSlowly(source, map, std::move(key), alloc);
    for (++i; i < count; ++i) {
        auto next = makeItem<typename T::key_type>(alloc);
        readItem(source, next);
        readPairSlowly(source, map, std::move(next), alloc);
    }
}

// Blobs list a sorted map's keys in ascending order: while they come so, each pair is read
// straight into the end of the map's sequence, which is then adopted as it is (one comparison a
// key, nothing moved). From the first key out of order on, pairs take the map's own insertion.
template <class A, Map T>
    requires requires(T &map) { map.extract_sequence(); }
void readItem(A &archive, T &map) {
    const auto count = readCount(archive);
    readPairsFrom<T>(archive, count, [&](auto &source) { readSortedPairs(source, map, count); });
}

// A set is its count, then its keys; a key read twice is kept once.
template <class A, Set T>
void readItem(A &archive, T &set) {
    const auto count = readCount(archive);
    const Allocator alloc(set.get_allocator());
    for (uint32_t i = 0; i < count; ++i) {
        auto key = makeItem<typename T::key_type>(alloc);
        readItem(archive, key);
        set.insert(std::move(key));
    }
}
template <Set T>
void writeItem(OutputArchive &archive, const T &set) {
    archive.writeNumber(static_cast<double>(set.size()));
    for (const auto &key : set) {
        writeItem(archive, key);
    }
}

// Hashed maps are written in key order, so that a graph always writes the same bytes.
template <Map T>
void writeItem(OutputArchive &archive, const T &map) {
    std::vector<const typename T::value_type *> pairs;
    pairs.reserve(map.size());
    for (const auto &pair : map) {
        pairs.push_back(&pair);
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    archive.writeNumber(static_cast<double>(pairs.size()));
    for (const auto *pair : pairs) {
        writeItem(archive, pair->first);
        writeItem(archive, pair->second);
    }
}

template <class A>
OX_BLOB_READ void readItem(A &archive, uint32_t &value) { value = readUint32(archive); }
template <class A>
OX_BLOB_READ void readItem(A &archive, uint8_t &value) {
    value = static_cast<uint8_t>(toBlobInteger(archive.readNumber())); // the low 8 bits
}
template <class A>
void readItem(A &archive, PmrString &text) {
    const auto bytes = readText(archive);
    text.assign(bytes.data(), bytes.size());
}
template <class A>
void readItem(A &archive, std::string &text) {
    // Appending to the emptied string skips the overlap checks of a general assignment.
    const auto bytes = readText(archive);
    text.clear();
    text.append(bytes.data(), bytes.size());
}
void writeItem(OutputArchive &archive, uint32_t value) { archive.writeNumber(static_cast<double>(value)); }
void writeItem(OutputArchive &archive, uint8_t value) { archive.writeNumber(static_cast<double>(value)); }
void writeItem(OutputArchive &archive, const PmrString &text) { archive.writeString(view(text)); }
void writeItem(OutputArchive &archive, const std::string &text) { archive.writeString(text); }

} // namespace

// The fields of a record in blob order, once for reading and writing. Reading is a template on
// the archive so that loading from bytes calls the byte archive directly.
#define OX_LAYOUT_READ_FIELD(r, record, field) readItem(archive, record.field);
#define OX_LAYOUT_READ_LEADING_FIELD(r, record, i, field) \
    if constexpr ((i) < lead.fields) {                    \
        readItem(run, record.field);                      \
    } else {                                              \
        readItem(archive, record.field);                  \
    }
#define OX_LAYOUT_READ_FIELDS(Type, record, ...)                                                            \
    constexpr LeadingNumbers lead =                                                                        \
        leadingNumbers({BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_FIELD_NUMBERS, Type, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))}); \
    if constexpr (lead.numbers > 1 && requires { archive.takeNumbers(0); }) {                              \
        NumberRun run(archive.takeNumbers(lead.numbers));                                                  \
        BOOST_PP_SEQ_FOR_EACH_I(OX_LAYOUT_READ_LEADING_FIELD, record, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) \
    } else {                                                                                               \
        BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_READ_FIELD, record, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))         \
    }
#define OX_LAYOUT_WRITE_FIELD(r, record, field) writeItem(archive, record.field);
#define OX_LAYOUT_FIELD_NUMBERS(r, Type, field) \
    kNumbersOnly<std::remove_cvref_t<decltype(std::declval<Type &>().field)>>,
#define OX_LAYOUT_NUMBERS_ONLY(Type, ...)                                                              \
    constexpr unsigned numbersOnly(const Type * /*type*/) {                                           \
        return numbersOfAll({BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_FIELD_NUMBERS, Type, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))}); \
    }
#define OX_LAYOUT_GFX_FIELDS(Type, ...)                                                             \
    OX_LAYOUT_NUMBERS_ONLY(Type, __VA_ARGS__)                                                       \
    template <class A>                                                                              \
    void readItem(A &archive, Type &record) {                                                       \
        OX_LAYOUT_READ_FIELDS(Type, record, __VA_ARGS__)                                            \
    }                                                                                               \
    void writeItem(OutputArchive &archive, const Type &record) {                                    \
        BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_WRITE_FIELD, record, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) \
    }
#define OX_LAYOUT_FIELDS(Type, ...)                                                                 \
    OX_LAYOUT_NUMBERS_ONLY(Type, __VA_ARGS__)                                                       \
    template <class A>                                                                              \
    void readFields(A &archive, Type &record) {                                                     \
        OX_LAYOUT_READ_FIELDS(Type, record, __VA_ARGS__)                                            \
    }                                                                                               \
    void load(InputArchive &archive, Type &record) { readFields(archive, record); }                 \
    void save(OutputArchive &archive, const Type &record) {                                         \
        BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_WRITE_FIELD, record, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) \
    }

namespace {
OX_LAYOUT_GFX_FIELDS(gfx::Uniform, name, type, count)
OX_LAYOUT_GFX_FIELDS(gfx::UniformBlock, set, binding, name, members, count)
OX_LAYOUT_GFX_FIELDS(gfx::DescriptorSetLayoutBinding, binding, descriptorType, count, stageFlags)
} // namespace

OX_LAYOUT_FIELDS(UniformData, uniformID, uniformType, offset, size)
OX_LAYOUT_FIELDS(UniformBlockData, bufferSize, uniforms)
OX_LAYOUT_FIELDS(NameLocalID, value)
OX_LAYOUT_FIELDS(DescriptorData, descriptorID, type, count)
OX_LAYOUT_FIELDS(DescriptorBlockData, type, visibility, offset, capacity, accessType, viewDimension, sampleType,
                 format, descriptors)
OX_LAYOUT_FIELDS(DescriptorSetLayoutData, slot, capacity, uniformBlockCapacity, samplerTextureCapacity,
                 descriptorBlocks, uniformBlocks, bindingMap)
OX_LAYOUT_FIELDS(DescriptorSetData, descriptorSetLayoutData, descriptorSetLayoutInfo.bindings)
OX_LAYOUT_FIELDS(PipelineLayoutData, descriptorSets, auxDescriptorSets)
OX_LAYOUT_FIELDS(ShaderBindingData, descriptorBindings)
OX_LAYOUT_FIELDS(ShaderLayoutData, layoutData, bindingData)
OX_LAYOUT_FIELDS(TechniqueData, passes)
OX_LAYOUT_FIELDS(EffectData, techniques)
OX_LAYOUT_FIELDS(ShaderProgramData, layout)
OX_LAYOUT_FIELDS(RenderStageData, descriptorVisibility)
OX_LAYOUT_FIELDS(RenderPhaseData, label, shaderPrograms, programIndex)
OX_LAYOUT_FIELDS(Descriptor, type, count)
OX_LAYOUT_FIELDS(DescriptorBlock, descriptors, uniformBlocks, capacity, count)
OX_LAYOUT_FIELDS(DescriptorBlockIndex, updateFrequency, parameterKind, descriptorType, visibility)
OX_LAYOUT_FIELDS(DescriptorGroupBlockIndex, updateFrequency, parameterKind, descriptorType, visibility, accessType,
                 viewDimension, sampleType, format)
OX_LAYOUT_FIELDS(DescriptorDB, blocks, groupBlocks)
OX_LAYOUT_FIELDS(RenderPhase, shaders)

namespace {
static_assert(kNumbersOnly<DescriptorData> == 3 && kNumbersOnly<gfx::DescriptorSetLayoutBinding> == 4,
              "runs of plain records are read in bulk");
static_assert(kNumbersOnly<gfx::Uniform> == 0 && kNumbersOnly<DescriptorBlockData> == 0,
              "records holding a string or a container are not");
} // namespace

namespace {

enum class VertexKind : uint32_t { STAGE = 0, PHASE = 1 };

// Every vertex's whole path is indexed, so a deep chain of long names would cost its depth times
// its names' bytes. The paths may take this many bytes per byte of the blob (or the floor, for
// small blobs) and no more: loading stays linear in the blob, and a graph beyond it is refused.
constexpr uint64_t PATH_BYTES_PER_BLOB_BYTE = 8;
constexpr uint64_t PATH_BYTES_FLOOR = uint64_t{1} << 20U;

class PathBudget {
public:
    PathBudget(size_t blobBytes, uint32_t numVertices, const Allocator &alloc)
    : _left(std::max(PATH_BYTES_FLOOR, PATH_BYTES_PER_BLOB_BYTE * blobBytes)), _lengths(alloc) {
        _lengths.reserve(numVertices);
    }
    // Charges the path of the next vertex: its parent's path, "/" and its name.
    void charge(uint32_t parentID, size_t nameSize) {
        const uint64_t length = (parentID == NULL_VERTEX ? 0 : _lengths[parentID]) + 1 + nameSize;
        if (length > _left) {
            throwLoadGraphFailed("the vertices' paths would take more bytes than the blob allows");
        }
        _left -= length;
        _lengths.push_back(length);
    }

private:
    uint64_t _left;
    PmrVector<uint64_t> _lengths; // path length of each vertex read
};

// What follows a vertex's name, up to its payload, in each form of the graph; add() reads the
// payload and adds the vertex.
struct RunTimeVertex {
    using Graph = LayoutGraphData;
    using Stage = RenderStageData;
    using Phase = RenderPhaseData;
    explicit RunTimeVertex(const Allocator &alloc) : layout(alloc) {}
    template <class A>
    void readHead(A &archive) {
        readItem(archive, code);
        readFields(archive, layout);
    }
    template <class Tag, class Payload>
    void add(Payload &&payload, uint32_t parentID, std::string_view name, Graph &g) {
        addVertex(Tag{}, parentID, name, code, std::move(layout), std::move(payload), g);
    }
    static void writeHead(OutputArchive &archive, uint32_t v, const Graph &g) {
        writeItem(archive, g.vertexCodes[v]);
        save(archive, g.layouts[v]);
    }

    uint8_t code{0};
    PipelineLayoutData layout;
};

struct EditorVertex {
    using Graph = LayoutGraph;
    using Stage = uint8_t;
    using Phase = RenderPhase;
    explicit EditorVertex(const Allocator &alloc) : descriptors(alloc) {}
    template <class A>
    void readHead(A &archive) { readFields(archive, descriptors); }
    template <class Tag, class Payload>
    void add(Payload &&payload, uint32_t parentID, std::string_view name, Graph &g) {
        addVertex(Tag{}, parentID, name, std::move(descriptors), std::move(payload), g);
    }
    static void writeHead(OutputArchive &archive, uint32_t v, const Graph &g) { save(archive, g.descriptors[v]); }

    DescriptorDB descriptors;
};

template <class Vertex, class Tag, class Payload, class A>
void readPayloadAndAdd(A &archive, Vertex &vertex, uint32_t parentID, const PmrString &name,
                       typename Vertex::Graph &g) {
    auto payload = makeItem<Payload>(Allocator(g.vertices.get_allocator()));
    readItem(archive, payload);
    vertex.template add<Tag>(std::move(payload), parentID, view(name), g);
}

// The head (vertex, edge, stage and phase counts) and the vertex records.
template <class Vertex, class A>
void readVertices(A &archive, typename Vertex::Graph &g) {
    const Allocator alloc(g.vertices.get_allocator());
    const size_t blobBytes = archive.remaining();
    const auto numVertices = readCount(archive);
    g.reserve(numVertices);
    archive.readNumber(); // the edge count: the parents give the edges
    // The stage and phase counts only reserve: whatever they say, each vertex's kind decides.
    // Neither reserves beyond the vertices, whose count the bytes bound.
    g.stages.reserve(std::min(readUint32(archive), numVertices));
    g.phases.reserve(std::min(readUint32(archive), numVertices));

    PathBudget paths(blobBytes, numVertices, Allocator(archive.scratch()));
    PmrString name(alloc);
    for (uint32_t v = 0; v < numVertices; ++v) {
        const auto kind = readUint32(archive);
        const auto parentID = readUint32(archive);
        readItem(archive, name);
        Vertex vertex(alloc);
        vertex.readHead(archive);
        // A parent at or after the vertex would link a vertex not there yet, or the vertex to itself.
        if (parentID != NULL_VERTEX && parentID >= v) {
            throwLoadGraphFailed("a vertex names a parent that does not come before it");
        }
        paths.charge(parentID, name.size());
        switch (static_cast<VertexKind>(kind)) {
        case VertexKind::STAGE:
            readPayloadAndAdd<Vertex, RenderStageTag, typename Vertex::Stage>(archive, vertex, parentID, name, g);
            break;
        case VertexKind::PHASE:
            readPayloadAndAdd<Vertex, RenderPhaseTag, typename Vertex::Phase>(archive, vertex, parentID, name, g);
            break;
        default:
            throwLoadGraphFailed("a vertex is neither a stage nor a phase");
        }
    }
}

template <class A>
void loadGraph(A &archive, LayoutGraphData &g) {
    readVertices<RunTimeVertex>(archive, g);
    readItem(archive, g.localIDNames);
    readItem(archive, g.descriptorIndex);
    readItem(archive, g.uniformIndex);
    readItem(archive, g.layoutNameIndex);
    readItem(archive, g.effects);
}

template <class A>
void loadGraph(A &archive, LayoutGraph &g) {
    readVertices<EditorVertex>(archive, g);
}

// Reads through the byte archive's own type when it is one, so that its reads are not virtual.
template <class Graph>
void loadFrom(InputArchive &archive, Graph &g) {
    if (auto *bytes = dynamic_cast<BinaryInputArchive *>(&archive)) {
        loadGraph(*bytes, g);
    } else {
        loadGraph(archive, g);
    }
}

template <class Vertex>
void writeVertices(OutputArchive &archive, const typename Vertex::Graph &g) {
    size_t numEdges = 0;
    for (const auto &vertex : g.vertices) {
        numEdges += vertex.outEdges.size();
    }
    archive.writeNumber(static_cast<double>(g.numVertices()));
    archive.writeNumber(static_cast<double>(numEdges));
    archive.writeNumber(static_cast<double>(g.stages.size()));
    archive.writeNumber(static_cast<double>(g.phases.size()));
    for (uint32_t v = 0; v < g.numVertices(); ++v) {
        const auto &handle = g.vertices[v].handle;
        writeItem(archive, kindOf(handle) - 1);
        writeItem(archive, parent(v, g));
        writeItem(archive, g.names[v]);
        Vertex::writeHead(archive, v, g);
        if (handle.index() == 0) {
            writeItem(archive, get(RenderStageTag{}, v, g));
        } else {
            writeItem(archive, get(RenderPhaseTag{}, v, g));
        }
    }
}

} // namespace

void load(InputArchive &archive, LayoutGraphData &g) { loadFrom(archive, g); }

void save(OutputArchive &archive, const LayoutGraphData &g) {
    writeVertices<RunTimeVertex>(archive, g);
    writeItem(archive, g.localIDNames);
    writeItem(archive, g.descriptorIndex);
    writeItem(archive, g.uniformIndex);
    writeItem(archive, g.layoutNameIndex);
    writeItem(archive, g.effects);
}

void load(InputArchive &archive, LayoutGraph &g) { loadFrom(archive, g); }

void save(OutputArchive &archive, const LayoutGraph &g) { writeVertices<EditorVertex>(archive, g); }

} // namespace ox::render
