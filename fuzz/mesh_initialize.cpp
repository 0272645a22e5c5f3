// Mesh layouts and bytes as script and hot updates hand them over: the checked upload with
// zlib, meshoptimizer and half-float decoding, then attribute and index reads of the result.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "MeshRecord.h"
#include "base/Log.h"
#include "script/jswrapper/v8/SeApi.h"
#include "core/assets/Mesh.h"
#include "core/assets/ScriptArrays.h"
#include "gfx/support/RecordingDevice.h"

namespace {

struct Harness {
    Harness() {
        engine = std::make_unique<se::ScriptEngine>();
        engine->start();
        device = std::make_unique<ox::gfx::test::RecordingDevice>();
        device->initialize(ox::gfx::DeviceInfo{});
    }
    std::unique_ptr<se::ScriptEngine> engine;
    std::unique_ptr<ox::gfx::test::RecordingDevice> device;
};

ox::IMeshBufferView meshView(const ox::fuzz::RecordView &view) {
    return {view.offset, view.length, view.count, view.stride};
}

ox::MeshCreateInfo createInfo(const ox::fuzz::MeshRecord &record) {
    using ox::fuzz::MeshRecordFlag;
    ox::MeshCreateInfo info;
    auto &layout = info.structInfo;
    for (const auto &bundle : record.bundles) {
        ox::MeshVertexBundle made;
        made.view = meshView(bundle.view);
        for (size_t k = 0; k < bundle.formats.size(); ++k) {
            made.attributes.push_back({"a" + std::to_string(k), static_cast<ox::gfx::Format>(bundle.formats[k]), false,
                                       0, false, 0});
        }
        layout.vertexBundles.push_back(std::move(made));
    }
    for (const auto &primitive : record.primitives) {
        ox::MeshSubMesh made;
        made.vertexBundelIndices.assign(primitive.bundles.begin(), primitive.bundles.end());
        made.primitiveMode = static_cast<ox::gfx::PrimitiveMode>(primitive.mode);
        if (primitive.indexView) made.indexView = meshView(*primitive.indexView);
        layout.primitives.push_back(std::move(made));
    }
    if (record.morph) {
        layout.morph = ox::Morph{};
        layout.morph->subMeshMorphs.push_back(ox::SubMeshMorph{{"a0"}, {ox::MorphTarget{{meshView(*record.morph)}}}, {}});
    }
    if (record.flags & MeshRecordFlag::COMPRESSED) layout.compressed = true;
    if (record.flags & MeshRecordFlag::ENCODED) layout.encoded = true;
    if (record.flags & MeshRecordFlag::QUANTIZED) layout.quantized = true;
    if (record.flags & MeshRecordFlag::DYNAMIC) layout.dynamic = ox::MeshDynamicStruct{};
    ox::IntrusivePtr<ox::ArrayBuffer> buffer =
        new ox::ArrayBuffer(record.data.data(), static_cast<uint32_t>(record.data.size()));
    ox::bindBytes(info.data, buffer.get(), buffer->byteLength());
    return info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness harness;
    ox::Log::slogLevel = 0;
    if (size > UINT32_MAX) return 0;
    const auto record = ox::fuzz::readMeshRecord(data, size);
    // The device's answers are part of the input: both index and half-float paths get reached.
    harness.device->log().clear();
    harness.device->setFeature(ox::gfx::Feature{0}, (record.flags & ox::fuzz::UINT_INDICES) != 0);
    harness.device->setFormatFeatures(ox::gfx::Format::RG16F, static_cast<ox::gfx::FormatFeatureBit>(
                                                                   record.flags & ox::fuzz::HALF_ATTRIBUTES ? 0x10 : 0));
    ox::IntrusivePtr<ox::Mesh> mesh = new ox::Mesh();
    mesh->reset(createInfo(record));
    mesh->initialize();
    ox::fuzz::verdict(mesh->getSubMeshCount() > 0);
    for (int32_t p = 0; p < static_cast<int32_t>(record.primitives.size()); ++p) {
        mesh->readAttribute(p, "a0");
        mesh->readAttribute(p, "a1");
        mesh->readIndices(p);
        ox::TypedArray indices = ox::Mesh::createTypedArrayWithGFXFormat(ox::gfx::Format::R32F, 64);
        mesh->copyIndices(p, indices);
    }
    mesh->getHash();
    mesh->destroy();
    ox::OXObject::deferredDestroy(); // what the frame's end does with destroyed assets
    return 0;
}
