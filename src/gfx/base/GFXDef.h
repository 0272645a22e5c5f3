#pragma once

// The numeric vocabulary of the gfx layer. Every value here is also a number that script passes
// through the gfx bindings, so the values are fixed.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace ox::gfx {

// Bit-set enumerations combine with the usual operators; zero means none.
#define OX_GFX_FLAGS(T)                                                                                   \
    constexpr T operator|(T a, T b) {                                                                   \
        return static_cast<T>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));                     \
    }                                                                                                   \
    constexpr T operator&(T a, T b) {                                                                   \
        return static_cast<T>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));                     \
    }                                                                                                   \
    constexpr T operator^(T a, T b) {                                                                   \
        return static_cast<T>(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b));                     \
    }                                                                                                   \
    constexpr T operator~(T a) { return static_cast<T>(~static_cast<uint32_t>(a)); }                    \
    constexpr T &operator|=(T &a, T b) { return a = a | b; }                                            \
    constexpr T &operator&=(T &a, T b) { return a = a & b; }                                            \
    constexpr bool hasFlag(T set, T bit) { return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bit)) != 0; } \
    constexpr bool hasAllFlags(T set, T bits) {                                                         \
        return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) == static_cast<uint32_t>(bits); \
    }

template <typename E>
constexpr uint32_t toNumber(E e) {
    return static_cast<uint32_t>(e);
}

enum class ObjectType : uint32_t {
    UNKNOWN = 0,
    SWAPCHAIN = 1,
    BUFFER = 2,
    TEXTURE = 3,
    RENDER_PASS = 4,
    FRAMEBUFFER = 5,
    SAMPLER = 6,
    SHADER = 7,
    DESCRIPTOR_SET_LAYOUT = 8,
    PIPELINE_LAYOUT = 9,
    PIPELINE_STATE = 10,
    DESCRIPTOR_SET = 11,
    INPUT_ASSEMBLER = 12,
    COMMAND_BUFFER = 13,
    QUEUE = 14,
    QUERY_POOL = 15,
    GENERAL_BARRIER = 16,
    TEXTURE_BARRIER = 17,
    BUFFER_BARRIER = 18,
};

enum class FormatType : uint32_t { NONE = 0, UNORM = 1, SNORM = 2, UINT = 3, INT = 4, UFLOAT = 5, FLOAT = 6 };

// The pixel and vertex formats, one row each: name, bytes per pixel, channels, channel type, flags
// (a = alpha, d = depth, s = stencil, c = compressed). The enumeration, the format table and the
// block table are all generated from this one list, in this order.
#define OX_GFX_FORMAT_ROWS(X)                  \
    X(UNKNOWN, 0, 0, NONE, 0, 0, 0, 0)         \
    X(A8, 1, 1, UNORM, 1, 0, 0, 0)             \
    X(L8, 1, 1, UNORM, 0, 0, 0, 0)             \
    X(LA8, 1, 2, UNORM, 0, 0, 0, 0)            \
    X(R8, 1, 1, UNORM, 0, 0, 0, 0)             \
    X(R8SN, 1, 1, SNORM, 0, 0, 0, 0)           \
    X(R8UI, 1, 1, UINT, 0, 0, 0, 0)            \
    X(R8I, 1, 1, INT, 0, 0, 0, 0)              \
    X(R16F, 2, 1, FLOAT, 0, 0, 0, 0)           \
    X(R16UI, 2, 1, UINT, 0, 0, 0, 0)           \
    X(R16I, 2, 1, INT, 0, 0, 0, 0)             \
    X(R32F, 4, 1, FLOAT, 0, 0, 0, 0)           \
    X(R32UI, 4, 1, UINT, 0, 0, 0, 0)           \
    X(R32I, 4, 1, INT, 0, 0, 0, 0)             \
    X(RG8, 2, 2, UNORM, 0, 0, 0, 0)            \
    X(RG8SN, 2, 2, SNORM, 0, 0, 0, 0)          \
    X(RG8UI, 2, 2, UINT, 0, 0, 0, 0)           \
    X(RG8I, 2, 2, INT, 0, 0, 0, 0)             \
    X(RG16F, 4, 2, FLOAT, 0, 0, 0, 0)          \
    X(RG16UI, 4, 2, UINT, 0, 0, 0, 0)          \
    X(RG16I, 4, 2, INT, 0, 0, 0, 0)            \
    X(RG32F, 8, 2, FLOAT, 0, 0, 0, 0)          \
    X(RG32UI, 8, 2, UINT, 0, 0, 0, 0)          \
    X(RG32I, 8, 2, INT, 0, 0, 0, 0)            \
    X(RGB8, 3, 3, UNORM, 0, 0, 0, 0)           \
    X(SRGB8, 3, 3, UNORM, 0, 0, 0, 0)          \
    X(RGB8SN, 3, 3, SNORM, 0, 0, 0, 0)         \
    X(RGB8UI, 3, 3, UINT, 0, 0, 0, 0)          \
    X(RGB8I, 3, 3, INT, 0, 0, 0, 0)            \
    X(RGB16F, 6, 3, FLOAT, 0, 0, 0, 0)         \
    X(RGB16UI, 6, 3, UINT, 0, 0, 0, 0)         \
    X(RGB16I, 6, 3, INT, 0, 0, 0, 0)           \
    X(RGB32F, 12, 3, FLOAT, 0, 0, 0, 0)        \
    X(RGB32UI, 12, 3, UINT, 0, 0, 0, 0)        \
    X(RGB32I, 12, 3, INT, 0, 0, 0, 0)          \
    X(RGBA8, 4, 4, UNORM, 1, 0, 0, 0)          \
    X(BGRA8, 4, 4, UNORM, 1, 0, 0, 0)          \
    X(SRGB8_A8, 4, 4, UNORM, 1, 0, 0, 0)       \
    X(RGBA8SN, 4, 4, SNORM, 1, 0, 0, 0)        \
    X(RGBA8UI, 4, 4, UINT, 1, 0, 0, 0)         \
    X(RGBA8I, 4, 4, INT, 1, 0, 0, 0)           \
    X(RGBA16F, 8, 4, FLOAT, 1, 0, 0, 0)        \
    X(RGBA16UI, 8, 4, UINT, 1, 0, 0, 0)        \
    X(RGBA16I, 8, 4, INT, 1, 0, 0, 0)          \
    X(RGBA32F, 16, 4, FLOAT, 1, 0, 0, 0)       \
    X(RGBA32UI, 16, 4, UINT, 1, 0, 0, 0)       \
    X(RGBA32I, 16, 4, INT, 1, 0, 0, 0)         \
    X(R5G6B5, 2, 3, UNORM, 0, 0, 0, 0)         \
    X(R11G11B10F, 4, 3, FLOAT, 0, 0, 0, 0)     \
    X(RGB5A1, 2, 4, UNORM, 1, 0, 0, 0)         \
    X(RGBA4, 2, 4, UNORM, 1, 0, 0, 0)          \
    X(RGB10A2, 2, 4, UNORM, 1, 0, 0, 0)        \
    X(RGB10A2UI, 2, 4, UINT, 1, 0, 0, 0)       \
    X(RGB9E5, 2, 4, FLOAT, 1, 0, 0, 0)         \
    X(DEPTH, 4, 1, FLOAT, 0, 1, 0, 0)          \
    X(DEPTH_STENCIL, 5, 2, FLOAT, 0, 1, 1, 0)  \
    X(BC1, 1, 3, UNORM, 0, 0, 0, 1)            \
    X(BC1_ALPHA, 1, 4, UNORM, 1, 0, 0, 1)      \
    X(BC1_SRGB, 1, 3, UNORM, 0, 0, 0, 1)       \
    X(BC1_SRGB_ALPHA, 1, 4, UNORM, 1, 0, 0, 1) \
    X(BC2, 1, 4, UNORM, 1, 0, 0, 1)            \
    X(BC2_SRGB, 1, 4, UNORM, 1, 0, 0, 1)       \
    X(BC3, 1, 4, UNORM, 1, 0, 0, 1)            \
    X(BC3_SRGB, 1, 4, UNORM, 1, 0, 0, 1)       \
    X(BC4, 1, 1, UNORM, 0, 0, 0, 1)            \
    X(BC4_SNORM, 1, 1, SNORM, 0, 0, 0, 1)      \
    X(BC5, 1, 2, UNORM, 0, 0, 0, 1)            \
    X(BC5_SNORM, 1, 2, SNORM, 0, 0, 0, 1)      \
    X(BC6H_UF16, 1, 3, UFLOAT, 0, 0, 0, 1)     \
    X(BC6H_SF16, 1, 3, FLOAT, 0, 0, 0, 1)      \
    X(BC7, 1, 4, UNORM, 1, 0, 0, 1)            \
    X(BC7_SRGB, 1, 4, UNORM, 1, 0, 0, 1)       \
    X(ETC_RGB8, 1, 3, UNORM, 0, 0, 0, 1)       \
    X(ETC2_RGB8, 1, 3, UNORM, 0, 0, 0, 1)      \
    X(ETC2_SRGB8, 1, 3, UNORM, 0, 0, 0, 1)     \
    X(ETC2_RGB8_A1, 1, 4, UNORM, 1, 0, 0, 1)   \
    X(ETC2_SRGB8_A1, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ETC2_RGB8_A8, 1, 4, UNORM, 1, 0, 0, 1)   \
    X(ETC2_SRGB8_A8, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(EAC_R11, 1, 1, UNORM, 0, 0, 0, 1)        \
    X(EAC_R11SN, 1, 1, SNORM, 0, 0, 0, 1)      \
    X(EAC_RG11, 2, 2, UNORM, 0, 0, 0, 1)       \
    X(EAC_RG11SN, 2, 2, SNORM, 0, 0, 0, 1)     \
    X(PVRTC_RGB2, 2, 3, UNORM, 0, 0, 0, 1)     \
    X(PVRTC_RGBA2, 2, 4, UNORM, 1, 0, 0, 1)    \
    X(PVRTC_RGB4, 2, 3, UNORM, 0, 0, 0, 1)     \
    X(PVRTC_RGBA4, 2, 4, UNORM, 1, 0, 0, 1)    \
    X(PVRTC2_2BPP, 2, 4, UNORM, 1, 0, 0, 1)    \
    X(PVRTC2_4BPP, 2, 4, UNORM, 1, 0, 0, 1)    \
    X(ASTC_RGBA_4X4, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_5X4, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_5X5, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_6X5, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_6X6, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_8X5, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_8X6, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_8X8, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_RGBA_10X5, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_RGBA_10X6, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_RGBA_10X8, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_RGBA_10X10, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_RGBA_12X10, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_RGBA_12X12, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_SRGBA_4X4, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_5X4, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_5X5, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_6X5, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_6X6, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_8X5, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_8X6, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_8X8, 1, 4, UNORM, 1, 0, 0, 1)  \
    X(ASTC_SRGBA_10X5, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_SRGBA_10X6, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_SRGBA_10X8, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_SRGBA_10X10, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_SRGBA_12X10, 1, 4, UNORM, 1, 0, 0, 1) \
    X(ASTC_SRGBA_12X12, 1, 4, UNORM, 1, 0, 0, 1)

enum class Format : uint32_t {
#define OX_GFX_FORMAT_ENUMERATOR(name, ...) name,
    OX_GFX_FORMAT_ROWS(OX_GFX_FORMAT_ENUMERATOR)
#undef OX_GFX_FORMAT_ENUMERATOR
    COUNT,
};
constexpr uint32_t FORMAT_COUNT = static_cast<uint32_t>(Format::COUNT);
static_assert(FORMAT_COUNT == 117);

enum class ShaderStageFlagBit : uint32_t {
    NONE = 0,
    VERTEX = 0x1,
    CONTROL = 0x2,
    EVALUATION = 0x4,
    GEOMETRY = 0x8,
    FRAGMENT = 0x10,
    COMPUTE = 0x20,
    ALL = 0x3F,
};
OX_GFX_FLAGS(ShaderStageFlagBit)

enum class Type : uint32_t {
    UNKNOWN = 0,
    BOOL, BOOL2, BOOL3, BOOL4,
    INT, INT2, INT3, INT4,
    UINT, UINT2, UINT3, UINT4,
    FLOAT, FLOAT2, FLOAT3, FLOAT4,
    MAT2, MAT2X3, MAT2X4,
    MAT3X2, MAT3, MAT3X4,
    MAT4X2, MAT4X3, MAT4,
    // combined image samplers
    SAMPLER1D, SAMPLER1D_ARRAY, SAMPLER2D, SAMPLER2D_ARRAY, SAMPLER3D, SAMPLER_CUBE,
    SAMPLER,
    // sampled textures
    TEXTURE1D, TEXTURE1D_ARRAY, TEXTURE2D, TEXTURE2D_ARRAY, TEXTURE3D, TEXTURE_CUBE,
    // storage images
    IMAGE1D, IMAGE1D_ARRAY, IMAGE2D, IMAGE2D_ARRAY, IMAGE3D, IMAGE_CUBE,
    SUBPASS_INPUT,
    COUNT,
};
static_assert(static_cast<uint32_t>(Type::SAMPLER) == 32 && static_cast<uint32_t>(Type::SUBPASS_INPUT) == 45);

enum class LoadOp : uint32_t { LOAD = 0, CLEAR = 1, DISCARD = 2 };
enum class StoreOp : uint32_t { STORE = 0, DISCARD = 1 };
enum class ResolveMode : uint32_t { NONE = 0, SAMPLE_ZERO = 1, AVERAGE = 2, MIN = 3, MAX = 4 };

enum class Filter : uint32_t { NONE = 0, POINT = 1, LINEAR = 2, ANISOTROPIC = 3 };
enum class Address : uint32_t { WRAP = 0, MIRROR = 1, CLAMP = 2, BORDER = 3 };

enum class ComparisonFunc : uint32_t {
    NEVER = 0, LESS = 1, EQUAL = 2, LESS_EQUAL = 3, GREATER = 4, NOT_EQUAL = 5, GREATER_EQUAL = 6, ALWAYS = 7,
};

enum class StencilOp : uint32_t {
    ZERO = 0, KEEP = 1, REPLACE = 2, INCR = 3, DECR = 4, INVERT = 5, INCR_WRAP = 6, DECR_WRAP = 7,
};

enum class BlendFactor : uint32_t {
    ZERO = 0,
    ONE = 1,
    SRC_ALPHA = 2,
    DST_ALPHA = 3,
    ONE_MINUS_SRC_ALPHA = 4,
    ONE_MINUS_DST_ALPHA = 5,
    SRC_COLOR = 6,
    DST_COLOR = 7,
    ONE_MINUS_SRC_COLOR = 8,
    ONE_MINUS_DST_COLOR = 9,
    SRC_ALPHA_SATURATE = 10,
};

enum class BlendOp : uint32_t { ADD = 0, SUB = 1, REV_SUB = 2, MIN = 3, MAX = 4 };

enum class ColorMask : uint32_t { NONE = 0, R = 0x1, G = 0x2, B = 0x4, A = 0x8, ALL = 0xF };
OX_GFX_FLAGS(ColorMask)

enum class CullMode : uint32_t { NONE = 0, FRONT = 1, BACK = 2 };
enum class PolygonMode : uint32_t { FILL = 0, POINT = 1, LINE = 2 };

enum class PrimitiveMode : uint32_t {
    POINT_LIST = 0,
    LINE_LIST = 1,
    LINE_STRIP = 2,
    LINE_LOOP = 3,
    TRIANGLE_LIST = 7,
    TRIANGLE_STRIP = 8,
};

enum class TextureType : uint32_t { TEX1D = 0, TEX2D = 1, TEX3D = 2, CUBE = 3, TEX1D_ARRAY = 4, TEX2D_ARRAY = 5 };

enum class TextureUsageBit : uint32_t {
    NONE = 0,
    TRANSFER_SRC = 0x1,
    TRANSFER_DST = 0x2,
    SAMPLED = 0x4,
    STORAGE = 0x8,
    COLOR_ATTACHMENT = 0x10,
    DEPTH_STENCIL_ATTACHMENT = 0x20,
    INPUT_ATTACHMENT = 0x40,
    SHADING_RATE = 0x80,
};
OX_GFX_FLAGS(TextureUsageBit)

// Defined and read by the backends; the base layer only copies the word.
enum class TextureFlagBit : uint32_t { NONE = 0 };
OX_GFX_FLAGS(TextureFlagBit)

// The value is the number of samples per pixel.
enum class SampleCount : uint32_t { X1 = 1, X2 = 2, X4 = 4, X8 = 8, X16 = 16, X32 = 32, X64 = 64 };

enum class BufferUsageBit : uint32_t {
    NONE = 0,
    TRANSFER_SRC = 0x1,
    TRANSFER_DST = 0x2,
    INDEX = 0x4,
    VERTEX = 0x8,
    UNIFORM = 0x10,
    STORAGE = 0x20,
    INDIRECT = 0x40,
};
OX_GFX_FLAGS(BufferUsageBit)

enum class BufferFlagBit : uint32_t { NONE = 0, HOST_STAGING = 0x1 };
OX_GFX_FLAGS(BufferFlagBit)

enum class MemoryUsageBit : uint32_t { NONE = 0, DEVICE = 0x1, HOST = 0x2 };
OX_GFX_FLAGS(MemoryUsageBit)

enum class MemoryAccessBit : uint32_t { NONE = 0, READ_ONLY = 0x1, WRITE_ONLY = 0x2, READ_WRITE = 0x3 };
OX_GFX_FLAGS(MemoryAccessBit)

// Resource access types of barriers and descriptor bindings; the bits are those produced by the
// access derivation (GFXAccess.h).
enum class AccessFlagBit : uint32_t { NONE = 0 };
OX_GFX_FLAGS(AccessFlagBit)

// One bit per descriptor type; the base layer relies on the two dynamic-offset buffer bits.
enum class DescriptorType : uint32_t {
    UNKNOWN = 0,
    UNIFORM_BUFFER = 0x1,
    DYNAMIC_UNIFORM_BUFFER = 0x2,
    STORAGE_BUFFER = 0x4,
    DYNAMIC_STORAGE_BUFFER = 0x8,
    SAMPLER_TEXTURE = 0x10,
    SAMPLER = 0x20,
    TEXTURE = 0x40,
    STORAGE_IMAGE = 0x80,
    INPUT_ATTACHMENT = 0x100,
};
OX_GFX_FLAGS(DescriptorType)
constexpr DescriptorType DYNAMIC_DESCRIPTOR_TYPES = DescriptorType::DYNAMIC_UNIFORM_BUFFER | DescriptorType::DYNAMIC_STORAGE_BUFFER;

enum class QueueType : uint32_t { GRAPHICS = 0 };
enum class CommandBufferType : uint32_t { PRIMARY = 0 };
enum class QueryType : uint32_t { OCCLUSION = 0 };

enum class VsyncMode : uint32_t { OFF = 0, ON = 1 };

enum class PipelineBindPoint : uint32_t { GRAPHICS = 0, COMPUTE = 1 };

enum class API : uint32_t { UNKNOWN = 0, METAL = 3 };

// Stored and handed to the backends unchanged; the backends give the remaining values meaning.
enum class SurfaceTransform : uint32_t { IDENTITY = 0 };
enum class ClearFlagBit : uint32_t { NONE = 0 };
OX_GFX_FLAGS(ClearFlagBit)
enum class StencilFace : uint32_t {};
enum class DynamicStateFlagBit : uint32_t { NONE = 0 };
OX_GFX_FLAGS(DynamicStateFlagBit)
enum class BarrierType : uint32_t {};
enum class ShadeModel : uint32_t {};
enum class ViewDimension : uint32_t {};
enum class SampleType : uint32_t {};

// Index into the device's feature switches.
enum class Feature : uint32_t { COUNT = 10 };
constexpr uint32_t FEATURE_COUNT = static_cast<uint32_t>(Feature::COUNT);

enum class FormatFeatureBit : uint32_t { NONE = 0 };
OX_GFX_FLAGS(FormatFeatureBit)

// Marks an absent or rejected value in records and results.
constexpr uint32_t INVALID_BINDING = 0xFFFFFFFFU;

struct FormatInfo {
    std::string name;
    uint32_t size{0};
    uint32_t count{0};
    FormatType type{FormatType::NONE};
    bool hasAlpha{false};
    bool hasDepth{false};
    bool hasStencil{false};
    bool isCompressed{false};

    bool operator==(const FormatInfo &) const = default;
};

// One row per Format value, indexed by it.
extern const std::array<FormatInfo, FORMAT_COUNT> GFX_FORMAT_INFOS;

uint32_t formatSize(Format format, uint32_t width, uint32_t height, uint32_t depth);
std::pair<uint32_t, uint32_t> formatAlignment(Format format);
uint32_t formatSurfaceSize(Format format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels);
uint32_t getTypeSize(Type type);
bool isCombinedImageSampler(Type type);
bool isSampledImage(Type type);
bool isStorageImage(Type type);
uint32_t getLevelCount(uint32_t width, uint32_t height);

// (a - 1) / b + 1; callers pass a >= 1.
constexpr uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a - 1) / b + 1; }
constexpr uint32_t gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}
// The product is taken in 32 bits; lcm(0, 0) is 0 rather than a division by zero.
constexpr uint32_t lcm(uint32_t a, uint32_t b) {
    const uint32_t g = gcd(a, b);
    return g == 0 ? 0 : a * b / g;
}

} // namespace ox::gfx
