#pragma once
// A started script engine (array buffers live there) and a recording device as the device
// instance with the built-in local layout.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "3d/ModelRecipes.h"
#include "3d/MorphRendering.h"
#include "base/Object.h"
#include "script/jswrapper/v8/SeApi.h"
#include "core/assets/Mesh.h"
#include "core/assets/ScriptArrays.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "shading/layouts/Define.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/RecordingObjects.h"
#include "support/CaptureStdout.h"

namespace ox::test {

template <typename T>
std::vector<T> valuesOf(const std::vector<uint8_t> &bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

inline const std::vector<uint8_t> &lastUpdate(const gfx::Buffer *buffer) {
    return static_cast<const gfx::test::RecordingBuffer *>(buffer)->lastUpdate();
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
        OXObject::deferredDestroy(); // destroyed assets wait for the root's next frame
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
