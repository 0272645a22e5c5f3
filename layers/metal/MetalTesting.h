#pragma once

// Hooks for tests of the layer and of code written against it: failure injection, validation
// messages, the command log and read-back of any buffer or texture.

#include "layers/metal/Metal.h"

namespace mtl::testing {

// Where the driver's answer can be made a failure: vkAllocateMemory runs out of device memory, a
// window's swapchain cannot be made, a window's surface is lost.
enum class FailurePoint : uint32_t {
    DeviceCreation,
    LibraryCreation,
    PipelineCreation,
    MemoryAllocation,
    SwapchainCreation,
    SurfaceLost,
    Count
};

// Makes the next calls at that point fail as the driver would, until switched off.
void setFailure(FailurePoint point, bool fail);
// Makes only the nth call at that point from now on fail (counted from 1; 0 fails none), and
// counts the calls there from 0 again.
void setFailingCall(FailurePoint point, uint32_t nth);
// The calls at that point since setFailingCall was last given a call to fail (the failing one
// included): a run with a call number past any reached counts them all.
uint32_t failurePointCalls(FailurePoint point);

// Turns the Khronos validation layer on for devices created afterwards; false when it is missing.
bool enableValidation();
// Validation and driver messages of warning or error severity seen since the last reset.
uint32_t validationMessageCount();
std::string lastValidationMessage();
void resetValidationMessages();

// Records what every encoder of command buffers created afterwards was asked to do.
void setCommandLogEnabled(bool enabled);
struct LoggedCommand {
    std::string encoder; // "blit" or "compute"
    std::string call;    // the Metal call, e.g. "dispatchThreadgroups"
    std::vector<uint64_t> args;
};
std::vector<LoggedCommand> commandLog(CommandBuffer *commandBuffer);

// Binds shader resources through pooled descriptor sets even where push descriptors would do.
void forcePooledDescriptors(bool force);
// Devices not yet torn down; a device lives while any of its objects does.
uint32_t liveDeviceCount();
// Vulkan memory allocations the device holds (blocks and dedicated allocations).
size_t memoryAllocationCount(Device *device);
// Whether the device keeps buffer reads it cannot bound beforehand (an indexed draw's vertices,
// a shader's loads) inside their buffers; on where the driver offers it.
bool robustBufferAccess(Device *device);

// Images the windows' swapchains gave out and took back for display since the process started:
// a window shown once a frame acquires and presents one image a frame.
struct WindowImageCounts {
    uint64_t acquired{0};
    uint64_t presented{0};
};
WindowImageCounts windowImageCounts();

// Waits for the GPU and returns the bytes of any buffer (also private storage).
std::vector<uint8_t> readBuffer(Buffer *buffer);
// Waits for the GPU and returns one level and slice of any texture, rows tightly packed
// (rows of blocks for block-compressed formats).
std::vector<uint8_t> readTexture(Texture *texture, NSUInteger level = 0, NSUInteger slice = 0);

} // namespace mtl::testing
