#pragma once

// Values and plain records of the Metal-shaped layer. Enumerations keep Metal's numbers so that
// code written against Metal reads and compares the same values here.

#include "base/Ptr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mtl {

using NSUInteger = uint64_t;

enum class PixelFormat : uint32_t {
    Invalid = 0,
    A8Unorm = 1,
    R8Unorm = 10,
    R8Snorm = 12,
    R8Uint = 13,
    R16Float = 25,
    RG8Unorm = 30,
    RG8Snorm = 32,
    RG8Uint = 33,
    RG8Sint = 34,
    R32Uint = 53,
    R32Sint = 54,
    R32Float = 55,
    RG16Uint = 63,
    RG16Sint = 64,
    RG16Float = 65,
    RGBA8Unorm = 70,
    RGBA8Unorm_sRGB = 71,
    RGBA8Snorm = 72,
    RGBA8Uint = 73,
    RGBA8Sint = 74,
    BGRA8Unorm = 80,
    RGB10A2Uint = 91,
    RG11B10Float = 92,
    RGB9E5Float = 93,
    RGBA16Uint = 113,
    RGBA16Sint = 114,
    RGBA16Float = 115,
    RGBA32Uint = 123,
    RGBA32Sint = 124,
    RGBA32Float = 125,
    BC1_RGBA = 130,
    BC1_RGBA_sRGB = 131,
    BC2_RGBA = 132,
    BC2_RGBA_sRGB = 133,
    BC3_RGBA = 134,
    BC3_RGBA_sRGB = 135,
    BC4_RUnorm = 140,
    BC4_RSnorm = 141,
    GBGR422 = 240,
    BGRG422 = 241,
    Depth32Float = 252,
    Depth32Float_Stencil8 = 260,
    X32_Stencil8 = 261,
};

enum class StorageMode : uint32_t { Shared = 0, Managed = 1, Private = 2, Memoryless = 3 };
enum class CPUCacheMode : uint32_t { DefaultCache = 0, WriteCombined = 1 };

// Resource options pack the CPU cache mode (bits 0-3) and the storage mode (bits 4-7).
using ResourceOptions = NSUInteger;
constexpr ResourceOptions ResourceStorageModeShift = 4;
constexpr ResourceOptions ResourceCPUCacheModeWriteCombined = 1;
constexpr ResourceOptions ResourceStorageModeShared = 0;
constexpr ResourceOptions ResourceStorageModeManaged = 1 << ResourceStorageModeShift;
constexpr ResourceOptions ResourceStorageModePrivate = 2 << ResourceStorageModeShift;
constexpr ResourceOptions ResourceStorageModeMemoryless = 3 << ResourceStorageModeShift;

enum class TextureType : uint32_t {
    Type1D = 0,
    Type1DArray = 1,
    Type2D = 2,
    Type2DArray = 3,
    Type2DMultisample = 4,
    TypeCube = 5,
    TypeCubeArray = 6,
    Type3D = 7,
};

using TextureUsage = NSUInteger;
constexpr TextureUsage TextureUsageUnknown = 0;
constexpr TextureUsage TextureUsageShaderRead = 1;
constexpr TextureUsage TextureUsageShaderWrite = 2;
constexpr TextureUsage TextureUsageRenderTarget = 4;
constexpr TextureUsage TextureUsagePixelFormatView = 0x10;

enum class SamplerMinMagFilter : uint32_t { Nearest = 0, Linear = 1 };
enum class SamplerMipFilter : uint32_t { NotMipmapped = 0, Nearest = 1, Linear = 2 };
enum class SamplerAddressMode : uint32_t {
    ClampToEdge = 0,
    MirrorClampToEdge = 1,
    Repeat = 2,
    MirrorRepeat = 3,
    ClampToZero = 4,
    ClampToBorderColor = 5,
};
enum class SamplerBorderColor : uint32_t { TransparentBlack = 0, OpaqueBlack = 1, OpaqueWhite = 2 };
enum class CompareFunction : uint32_t {
    Never = 0,
    Less = 1,
    Equal = 2,
    LessEqual = 3,
    Greater = 4,
    NotEqual = 5,
    GreaterEqual = 6,
    Always = 7,
};

enum class CommandBufferStatus : uint32_t {
    NotEnqueued = 0,
    Enqueued = 1,
    Committed = 2,
    Scheduled = 3,
    Completed = 4,
    Error = 5,
};
enum class CommandBufferError : uint32_t {
    None = 0,
    Internal = 1,
    Timeout = 2,
    PageFault = 3,
    AccessRevoked = 4,
    NotPermitted = 7,
    OutOfMemory = 8,
    InvalidResource = 9,
    DeviceRemoved = 11,
};
enum class LibraryError : uint32_t {
    Unsupported = 1,
    Internal = 2,
    CompileFailure = 3,
    FunctionNotFound = 5,
};

// The macOS feature sets and the GPU families that code probes with supportsFeatureSet / supportsFamily.
enum class FeatureSet : uint64_t {
    macOS_GPUFamily1_v1 = 10000,
    macOS_GPUFamily1_v2 = 10001,
    macOS_ReadWriteTextureTier2 = 10002,
    macOS_GPUFamily1_v3 = 10003,
    macOS_GPUFamily1_v4 = 10004,
    macOS_GPUFamily2_v1 = 10005,
};
enum class GPUFamily : int64_t {
    Apple1 = 1001,
    Apple9 = 1009,
    Mac1 = 2001,
    Mac2 = 2002,
    Common1 = 3001,
    Common2 = 3002,
    Common3 = 3003,
};

// What a pixel format can do on this device (Metal documents this as a table per GPU family;
// here it is read from the driver, so an unsupported compressed family says so).
using PixelFormatCapabilities = uint32_t;
constexpr PixelFormatCapabilities PixelFormatCapabilitySample = 1;
constexpr PixelFormatCapabilities PixelFormatCapabilityFilter = 2;
constexpr PixelFormatCapabilities PixelFormatCapabilityWrite = 4;
constexpr PixelFormatCapabilities PixelFormatCapabilityColor = 8;
constexpr PixelFormatCapabilities PixelFormatCapabilityBlend = 16;
constexpr PixelFormatCapabilities PixelFormatCapabilityDepthStencil = 32;

struct Origin {
    NSUInteger x{0}, y{0}, z{0};
};
struct Size {
    NSUInteger width{0}, height{0}, depth{0};
};
struct Region {
    Origin origin;
    Size size;
    static Region make2D(NSUInteger x, NSUInteger y, NSUInteger w, NSUInteger h) { return {{x, y, 0}, {w, h, 1}}; }
    static Region make3D(NSUInteger x, NSUInteger y, NSUInteger z, NSUInteger w, NSUInteger h, NSUInteger d) {
        return {{x, y, z}, {w, h, d}};
    }
};
struct Range {
    NSUInteger location{0}, length{0};
};

// The error a failed call hands back through its error argument.
struct Error {
    int64_t code{0};
    std::string localizedDescription;
};

// Base of every layer object: a thread-safe count, since command buffers keep what they use
// alive until their completion, which the completion thread reports.
class Object {
public:
    virtual ~Object() = default;
    void addRef() { _count.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    uint32_t retainCount() const { return _count.load(std::memory_order_relaxed); }

protected:
    Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

private:
    std::atomic<uint32_t> _count{0};
};

template <typename T>
using Ref = ox::IntrusivePtr<T>;

} // namespace mtl
