#pragma once
// A started script engine, a recording device and a root (from the scene tests' rig), plus helpers
// to hand native code bytes the way script does: an ArrayBuffer made by script, kept alive only by
// what native code holds of it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../scene/SceneFixture.h"
#include "2d/ScriptBytes.h"
#include "core/assets/EffectAsset.h"
#include "scene/Material.h"
#include "gfx/support/RecordingObjects.h"

namespace ox::twod::test {

// A material of the scene tests' stand-in effect (one pass, depth test off); the effect is made on
// first use and kept in `effect`.
inline IntrusivePtr<Material> standinMaterial(IntrusivePtr<EffectAsset> &effect) {
    if (!effect) {
        effect = new EffectAsset();
        effect->setName("standin-effect");
        effect->shaders = {scene::test::standinShader()};
        effect->techniques = {scene::test::standinTechnique()};
    }
    IntrusivePtr<Material> m(new Material());
    IMaterialInfo info;
    info.effectAsset = effect;
    m->initialize(info);
    return m;
}

class TwoDFixture : public scene::test::SceneFixture {
public: // case tables of the tests build through the fixture
    void TearDown() override {
        effect = nullptr;
        SceneFixture::TearDown();
    }
    IntrusivePtr<Material> material() { return standinMaterial(effect); }
    // Bytes of a fresh script ArrayBuffer holding the values, dropped by script right away.
    template <typename T>
    SharedBytes scriptBytes(const std::vector<T> &values) {
        se::Object *buffer = se::Object::createArrayBufferObject(values.data(), values.size() * sizeof(T));
        SharedBytes bytes;
        EXPECT_TRUE(sharedBytesFromScript(se::Value(buffer), &bytes));
        buffer->decRef();
        return bytes;
    }
    se::Value global(const char *name) {
        se::Value value;
        engine->getGlobalObject()->getProperty(name, &value);
        return value;
    }
    double eval(const std::string &source) {
        auto r = se::test::runScript(source);
        EXPECT_TRUE(r.ok) << source << ": " << r.error;
        return r.value.toDouble();
    }
    // The bytes the last update of a buffer sent.
    static std::vector<uint8_t> lastUpload(gfx::Buffer *buffer) {
        auto *recording = dynamic_cast<gfx::test::RecordingBuffer *>(buffer);
        return recording ? recording->lastUpdate() : std::vector<uint8_t>{};
    }

    IntrusivePtr<EffectAsset> effect;
};

template <typename T>
std::vector<T> valuesOf(const std::vector<uint8_t> &bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

} // namespace ox::twod::test
