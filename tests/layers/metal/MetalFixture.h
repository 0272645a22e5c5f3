#pragma once

#include "layers/metal/Metal.h"
#include "layers/metal/MetalRender.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/QuartzCore.h"
#include "layers/metal/LayerValidation.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

// A device with the validation layer on; a test fails on any validation message. Tests keep
// their objects in locals, so everything is released before the device in TearDown.
class MetalTest : public ::testing::Test {
protected:
    void SetUp() override {
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = mtl::createSystemDefaultDevice();
        ASSERT_TRUE(device) << "no Vulkan device (lavapipe comes with mesa-vulkan-drivers)";
        queue = device->newCommandQueue();
        ASSERT_TRUE(queue);
    }
    void TearDown() override {
        queue = nullptr;
        device = nullptr;
        // The completion thread drops its last command buffer just after waiters wake up.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mtl::testing::liveDeviceCount() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_EQ(mtl::testing::liveDeviceCount(), 0u) << "something still holds the device";
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0u) << mtl::testing::lastValidationMessage();
    }

    mtl::Ref<mtl::Buffer> sharedBuffer(const std::vector<uint8_t> &bytes) {
        mtl::Ref<mtl::Buffer> buffer = device->newBuffer(bytes.size(), mtl::ResourceStorageModeShared);
        if (buffer) std::memcpy(buffer->contents(), bytes.data(), bytes.size());
        return buffer;
    }
    // Commits and waits, failing the test when the command buffer ends in an error.
    void run(mtl::CommandBuffer *commandBuffer) {
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        EXPECT_EQ(commandBuffer->status(), mtl::CommandBufferStatus::Completed);
    }

    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> queue;
};

inline std::vector<uint8_t> patternBytes(size_t count, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Clears a drawable to one colour, presents it and waits for the command buffer.
inline void presentCleared(mtl::CommandQueue *queue, ca::MetalDrawable *drawable, mtl::ClearColor color) {
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = drawable->texture();
    pass.colorAttachments[0].loadAction = mtl::LoadAction::Clear;
    pass.colorAttachments[0].storeAction = mtl::StoreAction::Store;
    pass.colorAttachments[0].clearColor = color;
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    cb->renderCommandEncoderWithDescriptor(pass)->endEncoding();
    cb->presentDrawable(drawable);
    cb->commit();
    cb->waitUntilCompleted();
}
