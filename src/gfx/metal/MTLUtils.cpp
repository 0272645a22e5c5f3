#include "gfx/metal/MTLUtils.h"

#include "base/Log.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace ox::gfx::mu {

namespace {

using PF = mtl::PixelFormat;

// Metal pixel format of each gfx format up to BC4_SNORM, indexed by the gfx value; Invalid where
// Metal has none.
constexpr std::array<PF, 66> PIXEL_FORMATS{
    PF::Invalid,       PF::A8Unorm,      PF::Invalid,         PF::Invalid,      PF::R8Unorm,      // 0-4
    PF::R8Snorm,       PF::R8Uint,       PF::Invalid,         PF::R16Float,     PF::Invalid,      // 5-9
    PF::Invalid,       PF::R32Float,     PF::R32Uint,         PF::R32Sint,      PF::RG8Unorm,     // 10-14
    PF::RG8Snorm,      PF::RG8Uint,      PF::RG8Sint,         PF::RG16Float,    PF::RG16Uint,     // 15-19
    PF::RG16Sint,      PF::Invalid,      PF::Invalid,         PF::Invalid,      PF::Invalid,      // 20-24
    PF::Invalid,       PF::Invalid,      PF::Invalid,         PF::Invalid,      PF::Invalid,      // 25-29
    PF::Invalid,       PF::Invalid,      PF::Invalid,         PF::Invalid,      PF::Invalid,      // 30-34
    PF::RGBA8Unorm,    PF::BGRA8Unorm,   PF::RGBA8Unorm_sRGB, PF::RGBA8Snorm,   PF::RGBA8Uint,    // 35-39
    PF::RGBA8Sint,     PF::RGBA16Float,  PF::RGBA16Uint,      PF::RGBA16Sint,   PF::RGBA32Float,  // 40-44
    PF::RGBA32Uint,    PF::RGBA32Sint,   PF::Invalid,         PF::RG11B10Float, PF::Invalid,      // 45-49
    PF::Invalid,       PF::Invalid,      PF::RGB10A2Uint,     PF::RGB9E5Float,  PF::Depth32Float, // 50-54
    PF::Depth32Float_Stencil8, PF::BC1_RGBA, PF::BC1_RGBA,    PF::Invalid,      PF::BC1_RGBA_sRGB, // 55-59
    PF::BC2_RGBA,      PF::BC2_RGBA_sRGB, PF::BC3_RGBA,       PF::BC3_RGBA_sRGB, PF::BC4_RUnorm,  // 60-64
    PF::BC4_RSnorm,                                                                                // 65
};
static_assert(static_cast<uint32_t>(Format::BC4_SNORM) == PIXEL_FORMATS.size() - 1);

using VF = mtl::VertexFormat;
struct VertexFormatRow {
    Format format;
    VF plain;
    VF normalized;
};
constexpr VertexFormatRow VERTEX_FORMATS[]{
    {Format::R32F, VF::Float, VF::Float},
    {Format::R32UI, VF::UInt, VF::UInt},
    {Format::R32I, VF::Int, VF::Int},
    {Format::RG8, VF::UChar2, VF::UChar2Normalized},
    {Format::RG8I, VF::Char2, VF::Char2Normalized},
    {Format::RG16F, VF::Half2, VF::Half2},
    {Format::RG16UI, VF::UShort2, VF::UShort2Normalized},
    {Format::RG16I, VF::Short2, VF::Short2Normalized},
    {Format::RG32F, VF::Float2, VF::Float2},
    {Format::RG32UI, VF::UInt2, VF::UInt2},
    {Format::RG32I, VF::Int2, VF::Int2},
    {Format::RGB8, VF::UChar3, VF::UChar3Normalized},
    {Format::RGB8I, VF::Char3, VF::Char3Normalized},
    {Format::RGB16F, VF::Half3, VF::Half3},
    {Format::RGB16UI, VF::UShort3, VF::UShort3Normalized},
    {Format::RGB16I, VF::Short3, VF::Short3Normalized},
    {Format::RGB32F, VF::Float3, VF::Float3},
    {Format::RGB32UI, VF::UInt3, VF::UInt3},
    {Format::RGB32I, VF::Int3, VF::Int3},
    {Format::RGBA8, VF::UChar4, VF::UChar4Normalized},
    {Format::BGRA8, VF::Invalid, VF::UChar4Normalized_BGRA},
    {Format::RGBA8I, VF::Char4, VF::Char4Normalized},
    {Format::RGBA16F, VF::Half4, VF::Half4},
    {Format::RGBA16UI, VF::UShort4, VF::UShort4Normalized},
    {Format::RGBA16I, VF::Short4, VF::Short4Normalized},
    {Format::RGBA32F, VF::Float4, VF::Float4},
    {Format::RGBA32UI, VF::UInt4, VF::UInt4},
    {Format::RGBA32I, VF::Int4, VF::Int4},
    {Format::RGB10A2, VF::Invalid, VF::Int1010102Normalized},
    {Format::RGB10A2UI, VF::Invalid, VF::UInt1010102Normalized},
};

// Compressed formats whose Metal row pitch counts blocks: first and last gfx value, bytes per
// block, block width (0: the format-table size per texel).
struct BlockRow {
    Format first;
    Format last;
    uint32_t blockBytes;
    uint32_t blockWidth;
};
constexpr BlockRow BLOCK_ROWS[]{
    {Format::ETC2_RGB8, Format::ETC2_SRGB8_A1, 8, 4},
    {Format::ETC2_RGB8_A8, Format::ETC2_SRGB8_A8, 16, 4},
    {Format::EAC_R11, Format::EAC_R11SN, 8, 4},
    {Format::EAC_RG11, Format::EAC_RG11SN, 16, 4},
    {Format::PVRTC_RGB2, Format::PVRTC_RGBA2, 32, 2},
    {Format::PVRTC_RGB4, Format::PVRTC_RGBA4, 16, 4},
};
static_assert(static_cast<uint32_t>(Format::ETC2_RGB8) == 73 && static_cast<uint32_t>(Format::ASTC_RGBA_4X4) == 89);

// ASTC block widths in enumeration order (the RGBA list, then the same sizes in sRGB).
constexpr std::array<uint32_t, 14> ASTC_BLOCK_WIDTHS{4, 5, 5, 6, 6, 8, 8, 8, 10, 10, 10, 10, 12, 12};
constexpr uint32_t ASTC_FIRST = static_cast<uint32_t>(Format::ASTC_RGBA_4X4);
constexpr uint32_t ASTC_LAST = static_cast<uint32_t>(Format::ASTC_SRGBA_12X12);
static_assert(ASTC_LAST - ASTC_FIRST + 1 == 2 * ASTC_BLOCK_WIDTHS.size());

const BlockRow *findBlockRow(Format format) {
    for (const BlockRow &row : BLOCK_ROWS) {
        if (format >= row.first && format <= row.last) {
            return &row;
        }
    }
    return nullptr;
}

// Copies count pixels of `channels` components of T, appending `alpha` to each.
template <typename T>
const uint8_t *expandToFourChannels(const uint8_t *source, uint32_t count, T alpha, const char *name) {
    if (source == nullptr || count == 0) {
        return source;
    }
    auto *out = static_cast<uint8_t *>(std::malloc(size_t{count} * 4 * sizeof(T)));
    OX_WARN_FAIL_IF(out == nullptr, source, "Failed to alloc memory in %s().", name);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + i * 4 * sizeof(T), source + i * 3 * sizeof(T), 3 * sizeof(T));
        std::memcpy(out + (i * 4 + 3) * sizeof(T), &alpha, sizeof(T));
    }
    return out;
}

} // namespace

mtl::ResourceOptions toMTLResourceOption(MemoryUsageBit usage) {
    if (hasAllFlags(usage, MemoryUsageBit::DEVICE | MemoryUsageBit::HOST)) {
        return mtl::ResourceStorageModeShared;
    }
    if (hasFlag(usage, MemoryUsageBit::DEVICE)) {
        return mtl::ResourceStorageModePrivate;
    }
    return mtl::ResourceStorageModeManaged;
}

mtl::LoadAction toMTLLoadAction(LoadOp op) {
    switch (op) {
    case LoadOp::LOAD: return mtl::LoadAction::Load;
    case LoadOp::DISCARD: return mtl::LoadAction::DontCare;
    default: return mtl::LoadAction::Clear;
    }
}

mtl::StoreAction toMTLStoreAction(StoreOp op) {
    return op == StoreOp::STORE ? mtl::StoreAction::Store : mtl::StoreAction::DontCare;
}

mtl::MultisampleDepthResolveFilter toMTLDepthResolveMode(ResolveMode mode) {
    switch (mode) {
    case ResolveMode::MAX: return mtl::MultisampleDepthResolveFilter::Max;
    case ResolveMode::MIN: return mtl::MultisampleDepthResolveFilter::Min;
    default: return mtl::MultisampleDepthResolveFilter::Sample0;
    }
}

mtl::MultisampleStencilResolveFilter toMTLStencilResolveMode(ResolveMode mode) {
    return mode == ResolveMode::SAMPLE_ZERO ? mtl::MultisampleStencilResolveFilter::Sample0
                                            : mtl::MultisampleStencilResolveFilter::DepthResolvedSample;
}

mtl::ClearColor toMTLClearColor(const Color &color) { return {color.x, color.y, color.z, color.w}; }

mtl::Viewport toMTLViewport(const Viewport &viewport) {
    return {static_cast<double>(viewport.left), static_cast<double>(viewport.top), static_cast<double>(viewport.width),
            static_cast<double>(viewport.height), viewport.minDepth, viewport.maxDepth};
}

mtl::ScissorRect toMTLScissorRect(const Rect &rect) {
    // Metal's fields are unsigned: a negative origin keeps its 64-bit two's-complement pattern.
    return {static_cast<mtl::NSUInteger>(static_cast<int64_t>(rect.x)),
            static_cast<mtl::NSUInteger>(static_cast<int64_t>(rect.y)), rect.width, rect.height};
}

mtl::VertexFormat toMTLVertexFormat(Format format, bool normalized) {
    for (const VertexFormatRow &row : VERTEX_FORMATS) {
        if (row.format != format) {
            continue;
        }
        if (format == Format::BGRA8 && !normalized) {
            OX_LOGE("Invalid metal vertex format %u", toNumber(format));
        }
        return normalized ? row.normalized : row.plain;
    }
    OX_LOGE("Invalid vertex format %u", toNumber(format));
    return mtl::VertexFormat::Invalid;
}

Format convertGFXPixelFormat(Format format) {
    switch (format) {
    case Format::RGB8: return Format::RGBA8;
    case Format::RGB32F: return Format::RGBA32F;
    default: return format;
    }
}

mtl::PixelFormat toMTLPixelFormat(Format format) {
    const uint32_t value = toNumber(format);
    const mtl::PixelFormat result = value < PIXEL_FORMATS.size() ? PIXEL_FORMATS[value] : PF::Invalid;
    if (result == PF::Invalid) {
        OX_LOGE("Invalid pixel format %u", value);
    }
    return result;
}

mtl::ColorWriteMask toMTLColorWriteMask(ColorMask mask) {
    constexpr std::pair<ColorMask, mtl::ColorWriteMask> BITS[]{{ColorMask::R, mtl::ColorWriteMaskRed},
                                                                {ColorMask::G, mtl::ColorWriteMaskGreen},
                                                                {ColorMask::B, mtl::ColorWriteMaskBlue},
                                                                {ColorMask::A, mtl::ColorWriteMaskAlpha}};
    mtl::ColorWriteMask result = mtl::ColorWriteMaskNone;
    for (const auto &[bit, metal] : BITS) {
        if (hasFlag(mask, bit)) {
            result |= metal;
        }
    }
    return result;
}

mtl::BlendFactor toMTLBlendFactor(BlendFactor factor) {
    using MB = mtl::BlendFactor;
    constexpr std::array<MB, 11> FACTORS{MB::Zero,
                                         MB::One,
                                         MB::SourceAlpha,
                                         MB::DestinationAlpha,
                                         MB::OneMinusSourceAlpha,
                                         MB::OneMinusDestinationAlpha,
                                         MB::SourceColor,
                                         MB::DestinationColor,
                                         MB::OneMinusSourceColor,
                                         MB::OneMinusDestinationColor,
                                         MB::SourceAlphaSaturated};
    const uint32_t value = toNumber(factor);
    OX_FAIL_IF(value >= FACTORS.size(), MB::Zero, "Unsupported blend factor %u", value);
    return FACTORS[value];
}

mtl::BlendOperation toMTLBlendOperation(BlendOp op) {
    const uint32_t value = toNumber(op);
    return value <= toNumber(BlendOp::MAX) ? static_cast<mtl::BlendOperation>(value) : mtl::BlendOperation::Add;
}

mtl::CullMode toMTLCullMode(CullMode mode) {
    switch (mode) {
    case CullMode::NONE: return mtl::CullMode::None;
    case CullMode::BACK: return mtl::CullMode::Back;
    default: return mtl::CullMode::Front;
    }
}

mtl::Winding toMTLWinding(bool isFrontFaceCCW) {
    return isFrontFaceCCW ? mtl::Winding::CounterClockwise : mtl::Winding::Clockwise;
}

mtl::TriangleFillMode toMTLTriangleFillMode(PolygonMode mode) {
    switch (mode) {
    case PolygonMode::LINE: return mtl::TriangleFillMode::Lines;
    case PolygonMode::POINT:
        OX_LOGW("Metal doesn't support PolygonMode::POINT, translate to PolygonMode::LINE.");
        return mtl::TriangleFillMode::Lines;
    default: return mtl::TriangleFillMode::Fill;
    }
}

mtl::DepthClipMode toMTLDepthClipMode(bool isDepthClip) {
    return isDepthClip ? mtl::DepthClipMode::Clip : mtl::DepthClipMode::Clamp;
}

mtl::CompareFunction toMTLCompareFunction(ComparisonFunc func) {
    const uint32_t value = toNumber(func);
    return value <= toNumber(ComparisonFunc::ALWAYS) ? static_cast<mtl::CompareFunction>(value)
                                                     : mtl::CompareFunction::Never;
}

mtl::StencilOperation toMTLStencilOperation(StencilOp op) {
    using SO = mtl::StencilOperation;
    constexpr std::array<SO, 8> OPS{SO::Zero,           SO::Keep,   SO::Replace,       SO::IncrementClamp,
                                    SO::DecrementClamp, SO::Invert, SO::IncrementWrap, SO::DecrementWrap};
    const uint32_t value = toNumber(op);
    return value < OPS.size() ? OPS[value] : SO::Zero;
}

mtl::PrimitiveType toMTLPrimitiveType(PrimitiveMode mode) {
    switch (mode) {
    case PrimitiveMode::POINT_LIST: return mtl::PrimitiveType::Point;
    case PrimitiveMode::LINE_LIST: return mtl::PrimitiveType::Line;
    case PrimitiveMode::LINE_STRIP: return mtl::PrimitiveType::LineStrip;
    case PrimitiveMode::LINE_LOOP:
        OX_LOGE("Metal doesn't support PrimitiveMode::LINE_LOOP. Translate to PrimitiveMode::LINE_LIST.");
        return mtl::PrimitiveType::Line;
    case PrimitiveMode::TRIANGLE_STRIP: return mtl::PrimitiveType::TriangleStrip;
    default: return mtl::PrimitiveType::Triangle;
    }
}

mtl::TextureUsage toMTLTextureUsage(TextureUsageBit usage) {
    using TU = TextureUsageBit;
    mtl::TextureUsage result = mtl::TextureUsageUnknown;
    if (hasFlag(usage, TU::TRANSFER_SRC | TU::SAMPLED | TU::INPUT_ATTACHMENT)) {
        result |= mtl::TextureUsageShaderRead;
    }
    if (hasFlag(usage, TU::TRANSFER_DST | TU::STORAGE)) {
        result |= mtl::TextureUsageShaderWrite;
    }
    if (hasFlag(usage, TU::COLOR_ATTACHMENT | TU::DEPTH_STENCIL_ATTACHMENT)) {
        result |= mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderWrite;
    }
    return result;
}

mtl::TextureType toMTLTextureType(TextureType type) {
    switch (type) {
    case TextureType::TEX2D: return mtl::TextureType::Type2D;
    case TextureType::TEX3D: return mtl::TextureType::Type3D;
    case TextureType::CUBE: return mtl::TextureType::TypeCube;
    case TextureType::TEX1D_ARRAY: return mtl::TextureType::Type1DArray;
    case TextureType::TEX2D_ARRAY: return mtl::TextureType::Type2DArray;
    default: return mtl::TextureType::Type1D;
    }
}

uint32_t toMTLSampleCount(SampleCount count) { return toNumber(count); }

mtl::SamplerAddressMode toMTLSamplerAddressMode(Address address) {
    switch (address) {
    case Address::WRAP: return mtl::SamplerAddressMode::Repeat;
    case Address::MIRROR: return mtl::SamplerAddressMode::MirrorRepeat;
    case Address::BORDER: return mtl::SamplerAddressMode::ClampToBorderColor;
    default: return mtl::SamplerAddressMode::ClampToEdge;
    }
}

mtl::SamplerMinMagFilter toMTLSamplerMinMagFilter(Filter filter) {
    return filter == Filter::LINEAR || filter == Filter::ANISOTROPIC ? mtl::SamplerMinMagFilter::Linear
                                                                     : mtl::SamplerMinMagFilter::Nearest;
}

mtl::SamplerMipFilter toMTLSamplerMipFilter(Filter filter) {
    switch (filter) {
    case Filter::POINT: return mtl::SamplerMipFilter::Nearest;
    case Filter::LINEAR:
    case Filter::ANISOTROPIC: return mtl::SamplerMipFilter::Linear;
    default: return mtl::SamplerMipFilter::NotMipmapped;
    }
}

bool isFramebufferFetchSupported() { return true; }

const uint8_t *convertData(const uint8_t *source, uint32_t count, Format format) {
    switch (format) {
    case Format::RGB8: return convertRGB8ToRGBA8(source, count);
    case Format::RGB32F: return convertRGB32FToRGBA32F(source, count);
    default: return source;
    }
}

const uint8_t *convertRGB8ToRGBA8(const uint8_t *source, uint32_t count) {
    return expandToFourChannels<uint8_t>(source, count, 255, "convertRGB8ToRGBA8");
}

const uint8_t *convertRGB32FToRGBA32F(const uint8_t *source, uint32_t count) {
    return expandToFourChannels<float>(source, count, 1.F, "convertRGB32FToRGBA32F");
}

uint32_t getBlockSize(Format format) {
    const uint32_t value = toNumber(format);
    if (const BlockRow *row = findBlockRow(format)) {
        return row->blockBytes;
    }
    if (value >= ASTC_FIRST && value <= ASTC_LAST) {
        return 16;
    }
    return value < FORMAT_COUNT ? GFX_FORMAT_INFOS[value].size : 0;
}

uint32_t getBytesPerRow(Format format, uint32_t width) {
    const uint32_t value = toNumber(format);
    const uint64_t block = getBlockSize(format);
    uint64_t blocks = width;
    if (const BlockRow *row = findBlockRow(format)) {
        // Rounded up: a level narrower than one block still holds a whole block per row.
        blocks = (uint64_t{width} + row->blockWidth - 1) / row->blockWidth;
    } else if (value >= ASTC_FIRST && value <= ASTC_LAST) {
        const uint32_t blockWidth = ASTC_BLOCK_WIDTHS[(value - ASTC_FIRST) % ASTC_BLOCK_WIDTHS.size()];
        blocks = (uint64_t{width} + blockWidth - 1) / blockWidth;
    }
    const uint64_t bytes = block * blocks;
    OX_FAIL_IF(bytes > std::numeric_limits<uint32_t>::max(), 0,
               "Row of %u texels of format %u exceeds 4 GiB", width, value);
    return static_cast<uint32_t>(bytes);
}

bool pixelFormatIsColorRenderable(Format format) {
    const uint32_t value = toNumber(format);
    const mtl::PixelFormat pf = value < PIXEL_FORMATS.size() ? PIXEL_FORMATS[value] : PF::Invalid;
    const auto n = static_cast<uint32_t>(pf);
    return pf != PF::Invalid && pf != PF::GBGR422 && pf != PF::BGRG422 &&
           !(n >= static_cast<uint32_t>(PF::BC1_RGBA) && n <= static_cast<uint32_t>(PF::BC3_RGBA_sRGB));
}

mtl::FeatureSet highestSupportedFeatureSet(const mtl::Device &device) {
    for (auto value = static_cast<uint64_t>(mtl::FeatureSet::macOS_GPUFamily2_v1);; --value) {
        const auto featureSet = static_cast<mtl::FeatureSet>(value);
        if (device.supportsFeatureSet(featureSet)) return featureSet;
        if (value == 0) return mtl::FeatureSet::macOS_GPUFamily2_v1;
    }
}

uint32_t getGPUFamily(mtl::FeatureSet featureSet) {
    return featureSet >= mtl::FeatureSet::macOS_GPUFamily2_v1 ? 7 : 6;
}

const char *featureSetToString(mtl::FeatureSet featureSet) {
    switch (featureSet) {
    case mtl::FeatureSet::macOS_GPUFamily2_v1: return "MTLFeatureSet_macOS_GPUFamily2_v1";
    case mtl::FeatureSet::macOS_GPUFamily1_v4: return "MTLFeatureSet_macOS_GPUFamily1_v4";
    default: return "Invalid metal feature set";
    }
}

namespace {
constexpr bool inFamilies(uint32_t family, uint32_t first, uint32_t last) { return family >= first && family <= last; }
} // namespace

uint32_t getMaxVertexAttributes(uint32_t /*family*/) { return 31; }
uint32_t getMaxUniformBufferBindings(uint32_t family) { return inFamilies(family, 6, 7) ? 14 : 31; }
uint32_t getMaxEntriesInBufferArgumentTable(uint32_t /*family*/) { return 31; }
uint32_t getMaxEntriesInTextureArgumentTable(uint32_t family) {
    return inFamilies(family, 3, 4) ? 96 : inFamilies(family, 5, 7) ? 128 : 31;
}
uint32_t getMaxEntriesInSamplerStateArgumentTable(uint32_t /*family*/) { return 16; }
uint32_t getMaxTexture2DWidthHeight(uint32_t family) { return inFamilies(family, 2, 7) ? 16384 : 8192; }
uint32_t getMaxCubeMapTextureWidthHeight(uint32_t family) { return inFamilies(family, 2, 7) ? 16384 : 8192; }
uint32_t getMaxThreadsPerGroup(uint32_t family) { return inFamilies(family, 3, 7) ? 1024 : 512; }
uint32_t getMaxColorRenderTarget(uint32_t family) { return inFamilies(family, 1, 7) ? 8 : 4; }
uint32_t getMinBufferOffsetAlignment(uint32_t /*family*/) { return 256; }
bool isIndirectDrawSupported(uint32_t /*family*/) { return true; }
bool isSamplerDescriptorCompareFunctionSupported(uint32_t /*family*/) { return true; }
bool isPVRTCSuppported(uint32_t family) { return !inFamilies(family, 6, 7); }
bool isEAC_ETCCSuppported(uint32_t family) { return !inFamilies(family, 6, 7); }
bool isASTCSuppported(uint32_t family) { return inFamilies(family, 1, 5); }
bool isBCSupported(uint32_t family) { return inFamilies(family, 6, 7); }
bool isUISamplerSupported(uint32_t family) { return inFamilies(family, 6, 7); }
bool isRGB10A2UIStorageSupported(uint32_t family) { return inFamilies(family, 2, 7); }
bool isDDepthStencilFilterSupported(uint32_t family) { return inFamilies(family, 6, 7); }

} // namespace ox::gfx::mu
