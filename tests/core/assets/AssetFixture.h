#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "script/jswrapper/v8/SeApi.h"
#include "core/assets/ImageAsset.h"
#include "gfx/support/RecordingDevice.h"
#include "support/TempDir.h"

namespace ox::test {

// Array buffers live in the script engine: one started engine per test that makes them.
class ScriptAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = std::make_unique<se::ScriptEngine>();
        _engine->start();
        ASSERT_TRUE(_engine->isValid());
    }
    void TearDown() override { _engine.reset(); }

private:
    std::unique_ptr<se::ScriptEngine> _engine;
};

// As above, with an initialised recording gfx device as the device instance.
class DeviceAssetTest : public ScriptAssetTest {
protected:
    void SetUp() override {
        ScriptAssetTest::SetUp();
        device = new gfx::test::RecordingDevice();
        device->caps().maxTextureSize = 4096;
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    void TearDown() override {
        device->destroy();
        delete device;
        ScriptAssetTest::TearDown();
    }

    gfx::test::RecordingDevice *device{nullptr};
};

// RGBA8 pixels whose every byte tells its position: value = (index * 7 + seed) mod 251.
inline std::vector<uint8_t> patternBytes(size_t size, uint32_t seed = 0) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) % 251);
    return bytes;
}

// An image asset over a new array buffer of pattern bytes; the length defaults to the size of one
// RGBA8 level.
inline IntrusivePtr<ImageAsset> memoryImage(uint32_t width, uint32_t height, PixelFormat format = 35,
                                            std::vector<uint32_t> levels = {}, uint32_t length = 0,
                                            uint32_t seed = 0) {
    if (length == 0) length = width * height * 4;
    IMemoryImageSource source;
    const std::vector<uint8_t> bytes = patternBytes(length, seed);
    source.data = new ArrayBuffer(bytes.data(), length);
    source.width = width;
    source.height = height;
    source.format = format;
    source.mipmapLevelDataSize = std::move(levels);
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    image->setNativeAsset(source);
    return image;
}

} // namespace ox::test
