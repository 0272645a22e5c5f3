#pragma once
// Meshes made at test time: layouts from short tables, data bytes over script array buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AssetFixture.h"
#include "core/assets/Mesh.h"
#include "core/assets/ScriptArrays.h"
#include "gfx/support/RecordingObjects.h"

namespace ox::test {

inline Uint8Array bytesArray(const std::vector<uint8_t> &bytes) {
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Uint8Array data;
    bindBytes(data, buffer.get(), buffer->byteLength());
    return data;
}

template <typename T>
void appendValues(std::vector<uint8_t> &bytes, const std::vector<T> &values) {
    const size_t at = bytes.size();
    bytes.resize(at + values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(bytes.data() + at, values.data(), values.size() * sizeof(T));
}

template <typename T>
std::vector<T> valuesOf(const std::vector<uint8_t> &bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

inline gfx::Attribute attribute(const char *name, gfx::Format format) { return {name, format, false, 0, false, 0}; }

inline MeshVertexBundle bundle(IMeshBufferView view, std::vector<gfx::Attribute> attributes) {
    MeshVertexBundle result;
    result.view = view;
    result.attributes = std::move(attributes);
    return result;
}

inline MeshSubMesh primitive(std::vector<uint32_t> bundles, std::optional<IMeshBufferView> indexView = std::nullopt) {
    MeshSubMesh result;
    result.vertexBundelIndices = std::move(bundles);
    result.indexView = indexView;
    return result;
}

// One RGB32F position bundle of the given vertices and, when indices are given, 16-bit indices
// behind it.
inline MeshCreateInfo positionMesh(const std::vector<float> &positions, const std::vector<uint16_t> &indices = {}) {
    std::vector<uint8_t> bytes;
    appendValues(bytes, positions);
    const auto vertexBytes = static_cast<uint32_t>(bytes.size());
    appendValues(bytes, indices);
    MeshCreateInfo info;
    info.structInfo.vertexBundles.push_back(
        bundle({0, vertexBytes, vertexBytes / 12, 12}, {attribute("a_position", gfx::Format::RGB32F)}));
    std::optional<IMeshBufferView> indexView;
    if (!indices.empty()) {
        indexView = IMeshBufferView{vertexBytes, static_cast<uint32_t>(indices.size() * 2),
                                    static_cast<uint32_t>(indices.size()), 2};
    }
    info.structInfo.primitives.push_back(primitive({0}, indexView));
    info.data = bytesArray(bytes);
    return info;
}

inline const gfx::test::RecordingBuffer *recorded(const gfx::Buffer *buffer) {
    return static_cast<const gfx::test::RecordingBuffer *>(buffer);
}

// Lines the code under test writes to standard output while fn runs.
template <typename Fn>
std::string logOf(Fn &&fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

} // namespace ox::test
