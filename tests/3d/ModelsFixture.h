#pragma once
// A started script engine (array buffers live there), a recording device as the device instance
// with the built-in local layout, and meshes with morph targets made from short recipes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "3d/MorphRendering.h"
#include "bindings/jswrapper/v8/SeApi.h"
#include "core/assets/Mesh.h"
#include "core/assets/ScriptArrays.h"
#include "renderer/gfx-base/GFXDescriptorSet.h"
#include "renderer/gfx-base/GFXDescriptorSetLayout.h"
#include "renderer/pipeline/Define.h"
#include "renderer/support/RecordingDevice.h"
#include "renderer/support/RecordingObjects.h"

namespace ox::test {

// Lines the code under test writes to standard output while fn runs.
template <typename Fn>
std::string logOf(Fn &&fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

template <typename T>
std::vector<T> valuesOf(const std::vector<uint8_t> &bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

inline const std::vector<uint8_t> &lastUpdate(const gfx::Buffer *buffer) {
    return static_cast<const gfx::test::RecordingBuffer *>(buffer)->lastUpdate();
}

// The displacement of vertex v in target t, component c, as the recipes below write it.
using Displacement = std::function<float(uint32_t t, uint32_t v, uint32_t c)>;
inline float defaultDisplacement(uint32_t t, uint32_t v, uint32_t c) {
    return static_cast<float>(t + 1) * 1000.0F + static_cast<float>(v) + static_cast<float>(c) * 0.25F;
}

struct MorphRecipe {
    uint32_t vertices{4};
    uint32_t targets{2};
    std::vector<std::string> attributes{"a_position"};
    Displacement displacement{defaultDisplacement};
};

// One sub-mesh of recipe.vertices positions (x = vertex index), followed by the displacements of
// every target and attribute (attribute-major within a target), each 3 floats a vertex.
inline Mesh *morphMesh(const MorphRecipe &recipe) {
    std::vector<float> floats;
    for (uint32_t v = 0; v < recipe.vertices; ++v) floats.insert(floats.end(), {static_cast<float>(v), 0.0F, 0.0F});
    const auto vertexBytes = static_cast<uint32_t>(floats.size() * 4);
    SubMeshMorph subMorph;
    subMorph.attributes = recipe.attributes;
    for (uint32_t t = 0; t < recipe.targets; ++t) {
        MorphTarget target;
        for (size_t a = 0; a < recipe.attributes.size(); ++a) {
            const auto offset = static_cast<uint32_t>(floats.size() * 4);
            for (uint32_t v = 0; v < recipe.vertices; ++v) {
                for (uint32_t c = 0; c < 3; ++c) floats.push_back(recipe.displacement(t, v, c));
            }
            target.displacements.push_back({offset, recipe.vertices * 12, recipe.vertices * 3, 12});
        }
        subMorph.targets.push_back(std::move(target));
    }
    IntrusivePtr<ArrayBuffer> buffer =
        new ArrayBuffer(reinterpret_cast<const uint8_t *>(floats.data()), static_cast<uint32_t>(floats.size() * 4));
    MeshCreateInfo info;
    MeshVertexBundle bundle;
    bundle.view = {0, vertexBytes, recipe.vertices, 12};
    bundle.attributes.push_back({"a_position", gfx::Format::RGB32F, false, 0, false, 0});
    info.structInfo.vertexBundles.push_back(bundle);
    MeshSubMesh primitive;
    primitive.vertexBundelIndices = {0};
    info.structInfo.primitives.push_back(primitive);
    info.structInfo.morph.emplace().subMeshMorphs.emplace_back(std::move(subMorph));
    bindBytes(info.data, buffer.get(), buffer->byteLength());
    auto *mesh = new Mesh();
    mesh->reset(std::move(info));
    return mesh;
}

class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = std::make_unique<se::ScriptEngine>();
        _engine->start();
        ASSERT_TRUE(_engine->isValid());
        device = new gfx::test::RecordingDevice();
        device->caps().maxTextureSize = 4096;
        setFloatTextures(true);
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        setJointCapacity(60);
        installMorphRendering();
    }
    void TearDown() override {
        sets.clear();
        layout = nullptr;
        device->destroy();
        delete device;
        _engine.reset();
    }

    void setFloatTextures(bool on) {
        device->setFormatFeatures(gfx::Format::RGBA32F, static_cast<gfx::FormatFeatureBit>(on ? 2 : 0));
    }
    // What the pipeline's activation stores for a device of the matching vertex uniform vectors.
    static void setJointCapacity(uint32_t capacity) {
        pipeline::SkinningJointCapacity::jointUniformCapacity = capacity;
        pipeline::UBOSkinning::initLayout(capacity);
        pipeline::localDescriptorSetLayoutResizeMaxJoints(capacity);
    }
    // A fresh local descriptor set of the built-in layout.
    gfx::DescriptorSet *localSet() {
        if (!layout) {
            gfx::DescriptorSetLayoutInfo info;
            for (const auto &binding : pipeline::localDescriptorSetLayout.bindings) {
                if (binding.count > 0) info.bindings.push_back(binding);
            }
            layout = device->createDescriptorSetLayout(info);
        }
        sets.emplace_back(device->createDescriptorSet({layout.get()}));
        return sets.back();
    }
    se::ScriptEngine &engine() { return *_engine; }

    gfx::test::RecordingDevice *device{nullptr};
    IntrusivePtr<gfx::DescriptorSetLayout> layout;
    std::vector<IntrusivePtr<gfx::DescriptorSet>> sets;

private:
    std::unique_ptr<se::ScriptEngine> _engine;
};

} // namespace ox::test
