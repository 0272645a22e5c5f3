#include "renderer/pipeline/custom/LayoutGraphSerialization.h"

#include <boost/preprocessor/seq/for_each.hpp>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace ox::render {
namespace {

// Integers travel as binary64 numbers; see toBlobInteger for the refusals.
uint32_t readUint32(InputArchive &archive) { return static_cast<uint32_t>(toBlobInteger(archive.readNumber())); }

// Every element takes at least one 8-byte number, so a count larger than that is a lie, and is
// refused before it sizes anything.
uint32_t readCount(InputArchive &archive) {
    const auto count = toBlobInteger(archive.readNumber());
    if (count > archive.remaining() / sizeof(double)) {
        throwLoadGraphFailed("a count is larger than the bytes left allow");
    }
    return static_cast<uint32_t>(count);
}

template <class T>
concept Record = requires(InputArchive &in, OutputArchive &out, T &record) {
    ::ox::render::load(in, record);
    ::ox::render::save(out, record);
};
template <class T>
concept Map = requires { typename T::key_type; typename T::mapped_type; };
template <class T>
concept Sequence = !Map<T> && requires(T &items) { items.resize(0); items.begin(); };

// Everything is declared before the templates below, which find the overloads by ordinary lookup.
void readItem(InputArchive &archive, uint32_t &value);
void readItem(InputArchive &archive, uint8_t &value);
void readItem(InputArchive &archive, PmrString &text);
void readItem(InputArchive &archive, std::string &text);
void readItem(InputArchive &archive, gfx::Uniform &uniform);
void readItem(InputArchive &archive, gfx::UniformBlock &block);
void readItem(InputArchive &archive, gfx::DescriptorSetLayoutBinding &binding);
void writeItem(OutputArchive &archive, uint32_t value);
void writeItem(OutputArchive &archive, uint8_t value);
void writeItem(OutputArchive &archive, const PmrString &text);
void writeItem(OutputArchive &archive, const std::string &text);
void writeItem(OutputArchive &archive, const gfx::Uniform &uniform);
void writeItem(OutputArchive &archive, const gfx::UniformBlock &block);
void writeItem(OutputArchive &archive, const gfx::DescriptorSetLayoutBinding &binding);

template <class E>
    requires std::is_enum_v<E>
void readItem(InputArchive &archive, E &value) {
    std::underlying_type_t<E> number{};
    readItem(archive, number);
    value = static_cast<E>(number); // enumerations are carried as they are, unchecked
}
template <class E>
    requires std::is_enum_v<E>
void writeItem(OutputArchive &archive, E value) {
    writeItem(archive, static_cast<std::underlying_type_t<E>>(value));
}

template <Record T>
void readItem(InputArchive &archive, T &record) {
    load(archive, record);
}
template <Record T>
void writeItem(OutputArchive &archive, const T &record) {
    save(archive, record);
}

template <Sequence T>
void readItem(InputArchive &archive, T &items) {
    items.resize(readCount(archive));
    for (auto &item : items) {
        readItem(archive, item);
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
template <Map T>
void readItem(InputArchive &archive, T &map) {
    const auto count = readCount(archive);
    if constexpr (requires { map.reserve(count); }) {
        map.reserve(count);
    }
    const Allocator alloc(map.get_allocator());
    for (uint32_t i = 0; i < count; ++i) {
        auto key = makeItem<typename T::key_type>(alloc);
        auto value = makeItem<typename T::mapped_type>(alloc);
        readItem(archive, key);
        readItem(archive, value);
        map.emplace(std::move(key), std::move(value));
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

void readItem(InputArchive &archive, uint32_t &value) { value = readUint32(archive); }
void readItem(InputArchive &archive, uint8_t &value) {
    value = static_cast<uint8_t>(toBlobInteger(archive.readNumber()));
}
void readItem(InputArchive &archive, PmrString &text) {
    const auto bytes = archive.readString();
    text.assign(bytes.data(), bytes.size());
}
void readItem(InputArchive &archive, std::string &text) { text = archive.readString(); }
void writeItem(OutputArchive &archive, uint32_t value) { archive.writeNumber(static_cast<double>(value)); }
void writeItem(OutputArchive &archive, uint8_t value) { archive.writeNumber(static_cast<double>(value)); }
void writeItem(OutputArchive &archive, const PmrString &text) { archive.writeString(view(text)); }
void writeItem(OutputArchive &archive, const std::string &text) { archive.writeString(text); }

} // namespace

// The fields of a record in blob order, once for reading and writing.
#define OX_LAYOUT_READ_FIELD(r, record, field) readItem(archive, record.field);
#define OX_LAYOUT_WRITE_FIELD(r, record, field) writeItem(archive, record.field);
#define OX_LAYOUT_FIELDS(Read, Write, Type, ...)                                                        \
    void Read(InputArchive &archive, Type &record) {                                                \
        BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_READ_FIELD, record, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))  \
    }                                                                                               \
    void Write(OutputArchive &archive, const Type &record) {                                        \
        BOOST_PP_SEQ_FOR_EACH(OX_LAYOUT_WRITE_FIELD, record, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) \
    }

namespace {
OX_LAYOUT_FIELDS(readItem, writeItem, gfx::Uniform, name, type, count)
OX_LAYOUT_FIELDS(readItem, writeItem, gfx::UniformBlock, set, binding, name, members, count)
OX_LAYOUT_FIELDS(readItem, writeItem, gfx::DescriptorSetLayoutBinding, binding, descriptorType, count, stageFlags)
} // namespace

OX_LAYOUT_FIELDS(load, save, UniformData, uniformID, uniformType, offset, size)
OX_LAYOUT_FIELDS(load, save, UniformBlockData, bufferSize, uniforms)
OX_LAYOUT_FIELDS(load, save, NameLocalID, value)
OX_LAYOUT_FIELDS(load, save, DescriptorData, descriptorID, type, count)
OX_LAYOUT_FIELDS(load, save, DescriptorBlockData, type, visibility, offset, capacity, accessType, viewDimension,
                 sampleType, format, descriptors)
OX_LAYOUT_FIELDS(load, save, DescriptorSetLayoutData, slot, capacity, uniformBlockCapacity, samplerTextureCapacity,
                 descriptorBlocks, uniformBlocks, bindingMap)
OX_LAYOUT_FIELDS(load, save, DescriptorSetData, descriptorSetLayoutData, descriptorSetLayoutInfo.bindings)
OX_LAYOUT_FIELDS(load, save, PipelineLayoutData, descriptorSets, auxDescriptorSets)
OX_LAYOUT_FIELDS(load, save, ShaderBindingData, descriptorBindings)
OX_LAYOUT_FIELDS(load, save, ShaderLayoutData, layoutData, bindingData)
OX_LAYOUT_FIELDS(load, save, TechniqueData, passes)
OX_LAYOUT_FIELDS(load, save, EffectData, techniques)
OX_LAYOUT_FIELDS(load, save, ShaderProgramData, layout)
OX_LAYOUT_FIELDS(load, save, RenderStageData, descriptorVisibility)
OX_LAYOUT_FIELDS(load, save, RenderPhaseData, label, shaderPrograms, programIndex)

namespace {

enum class VertexKind : uint32_t { STAGE = 0, PHASE = 1 };

template <class Tag, class Payload>
void readVertex(InputArchive &archive, uint32_t parentID, PmrString &name, uint8_t code, PipelineLayoutData &&layout,
                LayoutGraphData &g) {
    Payload payload(Allocator(g.vertices.get_allocator()));
    load(archive, payload);
    addVertex(Tag{}, parentID, view(name), code, std::move(layout), std::move(payload), g);
}

} // namespace

void load(InputArchive &archive, LayoutGraphData &g) {
    const Allocator alloc(g.vertices.get_allocator());
    const auto numVertices = readCount(archive);
    g.reserve(numVertices);
    archive.readNumber(); // the edge count: the parents give the edges
    g.stages.reserve(readCount(archive));
    g.phases.reserve(readCount(archive));

    PmrString name(alloc);
    for (uint32_t v = 0; v < numVertices; ++v) {
        const auto kind = readUint32(archive);
        const auto parentID = readUint32(archive);
        readItem(archive, name);
        uint8_t code = 0;
        readItem(archive, code);
        PipelineLayoutData layout(alloc);
        load(archive, layout);
        // A parent at or after the vertex would link a vertex not there yet, or the vertex to itself.
        if (parentID != NULL_VERTEX && parentID >= v) {
            throwLoadGraphFailed("a vertex names a parent that does not come before it");
        }
        switch (static_cast<VertexKind>(kind)) {
        case VertexKind::STAGE:
            readVertex<RenderStageTag, RenderStageData>(archive, parentID, name, code, std::move(layout), g);
            break;
        case VertexKind::PHASE:
            readVertex<RenderPhaseTag, RenderPhaseData>(archive, parentID, name, code, std::move(layout), g);
            break;
        default:
            throwLoadGraphFailed("a vertex is neither a stage nor a phase");
        }
    }
    readItem(archive, g.localIDNames);
    readItem(archive, g.descriptorIndex);
    readItem(archive, g.uniformIndex);
    readItem(archive, g.layoutNameIndex);
    readItem(archive, g.effects);
}

void save(OutputArchive &archive, const LayoutGraphData &g) {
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
        writeItem(archive, g.vertexCodes[v]);
        save(archive, g.layouts[v]);
        if (handle.index() == 0) {
            save(archive, get(RenderStageTag{}, v, g));
        } else {
            save(archive, get(RenderPhaseTag{}, v, g));
        }
    }
    writeItem(archive, g.localIDNames);
    writeItem(archive, g.descriptorIndex);
    writeItem(archive, g.uniformIndex);
    writeItem(archive, g.layoutNameIndex);
    writeItem(archive, g.effects);
}

} // namespace ox::render
