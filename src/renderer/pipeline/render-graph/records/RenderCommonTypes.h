#pragma once

// The vocabulary shared by the render graph, the resource graph, the builders and script: the
// enumerations (their numbers are what script passes) and the small records that say how a pass
// uses a resource and what a transfer pass moves.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/render-graph/records/RenderAllocator.h"
#include "scene/Light.h"

namespace ox::scene {
class ReflectionProbe;
} // namespace ox::scene

namespace ox::render {

enum class ResourceResidency : uint8_t { MANAGED = 0, MEMORYLESS = 1, PERSISTENT = 2, EXTERNAL = 3, BACKBUFFER = 4 };

enum class ResourceDimension : uint8_t { BUFFER = 0, TEXTURE1D = 1, TEXTURE2D = 2, TEXTURE3D = 3 };

enum class ResourceFlags : uint32_t {
    NONE = 0,
    UNIFORM = 0x1,
    INDIRECT = 0x2,
    STORAGE = 0x4,
    SAMPLED = 0x8,
    COLOR_ATTACHMENT = 0x10,
    DEPTH_STENCIL_ATTACHMENT = 0x20,
    INPUT_ATTACHMENT = 0x40,
    SHADING_RATE = 0x80,
    TRANSFER_SRC = 0x100,
    TRANSFER_DST = 0x200,
};
OX_GFX_FLAGS(ResourceFlags)

enum class AccessType : uint8_t { READ = 0, READ_WRITE = 1, WRITE = 2 };

enum class AttachmentType : uint8_t { RENDER_TARGET = 0, DEPTH_STENCIL = 1, SHADING_RATE = 2 };

enum class ClearValueType : uint8_t { NONE = 0 };

enum class ResolveFlags : uint32_t { NONE = 0, COLOR = 0x1, DEPTH = 0x2, STENCIL = 0x4 };
OX_GFX_FLAGS(ResolveFlags)

enum class BlitType : uint8_t { FULLSCREEN_QUAD = 0, DRAW_2D = 1, DRAW_PROFILE = 2, DRAW_3D = 3 };

// Bits other than these are carried unchanged.
enum class SceneFlags : uint32_t {
    NONE = 0,
    OPAQUE = 0x1,
    MASK = 0x2,
    BLEND = 0x4,
    SHADOW_CASTER = 0x8,
    UI = 0x10,
    PROFILER = 0x400,
    REFLECTION_PROBE = 0x2000,
    NON_BUILTIN = 0x8000,
};
OX_GFX_FLAGS(SceneFlags)

// The content class script declares for a queue; stored and copied, never interpreted here.
enum class QueueHint : uint8_t { NONE = 0 };

// Four 64-bit components, carried in compute views and never interpreted.
struct ClearValue {
    double x{0};
    double y{0};
    double z{0};
    double w{0};
    bool operator==(const ClearValue &) const = default;
};

// The light selection of a scene request.
struct LightInfo {
    LightInfo() = default;
    LightInfo(IntrusivePtr<scene::Light> light, uint32_t level, bool culledByLight = false,
              scene::ReflectionProbe *probe = nullptr);

    IntrusivePtr<scene::Light> light;
    scene::ReflectionProbe *probe{nullptr};
    uint32_t level{0};
    bool culledByLight{false};
};

struct ResolvePair {
    OX_RENDER_RECORD(ResolvePair, source, target, resolveFlags, mode, mode1);
    bool operator==(const ResolvePair &) const = default;
    explicit ResolvePair(const allocator_type &alloc) : source(alloc), target(alloc) {}
    ResolvePair(std::string_view source, std::string_view target, ResolveFlags resolveFlags, gfx::ResolveMode mode,
                gfx::ResolveMode mode1, const allocator_type &alloc);

    PmrString source;
    PmrString target;
    ResolveFlags resolveFlags{ResolveFlags::NONE};
    gfx::ResolveMode mode{gfx::ResolveMode::SAMPLE_ZERO};
    gfx::ResolveMode mode1{gfx::ResolveMode::SAMPLE_ZERO};
};

struct CopyPair {
    OX_RENDER_RECORD(CopyPair, source, target, mipLevels, numSlices, sourceMostDetailedMip, sourceFirstSlice,
                     sourcePlaneSlice, targetMostDetailedMip, targetFirstSlice, targetPlaneSlice);
    bool operator==(const CopyPair &) const = default;
    explicit CopyPair(const allocator_type &alloc) : source(alloc), target(alloc) {}
    CopyPair(std::string_view source, std::string_view target, uint32_t mipLevels, uint32_t numSlices,
             uint32_t sourceMostDetailedMip, uint32_t sourceFirstSlice, uint32_t sourcePlaneSlice,
             uint32_t targetMostDetailedMip, uint32_t targetFirstSlice, uint32_t targetPlaneSlice,
             const allocator_type &alloc);

    PmrString source;
    PmrString target;
    uint32_t mipLevels{0xFFFFFFFF};
    uint32_t numSlices{0xFFFFFFFF};
    uint32_t sourceMostDetailedMip{0};
    uint32_t sourceFirstSlice{0};
    uint32_t sourcePlaneSlice{0};
    uint32_t targetMostDetailedMip{0};
    uint32_t targetFirstSlice{0};
    uint32_t targetPlaneSlice{0};
};

// The bytes use the ordinary allocator: they are handed in by script and moved, never copied.
struct UploadPair {
    OX_RENDER_MOVE_ONLY_RECORD(UploadPair, source, target, mipLevels, numSlices, targetMostDetailedMip,
                               targetFirstSlice, targetPlaneSlice);
    explicit UploadPair(const allocator_type &alloc) : target(alloc) {}
    UploadPair(std::vector<uint8_t> source, std::string_view target, uint32_t mipLevels, uint32_t numSlices,
               uint32_t targetMostDetailedMip, uint32_t targetFirstSlice, uint32_t targetPlaneSlice,
               const allocator_type &alloc);

    std::vector<uint8_t> source;
    PmrString target;
    uint32_t mipLevels{0xFFFFFFFF};
    uint32_t numSlices{0xFFFFFFFF};
    uint32_t targetMostDetailedMip{0};
    uint32_t targetFirstSlice{0};
    uint32_t targetPlaneSlice{0};
};

struct MovePair {
    OX_RENDER_RECORD(MovePair, source, target, mipLevels, numSlices, targetMostDetailedMip, targetFirstSlice,
                     targetPlaneSlice);
    bool operator==(const MovePair &) const = default;
    explicit MovePair(const allocator_type &alloc) : source(alloc), target(alloc) {}
    MovePair(std::string_view source, std::string_view target, uint32_t mipLevels, uint32_t numSlices,
             uint32_t targetMostDetailedMip, uint32_t targetFirstSlice, uint32_t targetPlaneSlice,
             const allocator_type &alloc);

    PmrString source;
    PmrString target;
    uint32_t mipLevels{0xFFFFFFFF};
    uint32_t numSlices{0xFFFFFFFF};
    uint32_t targetMostDetailedMip{0};
    uint32_t targetFirstSlice{0};
    uint32_t targetPlaneSlice{0};
};

// How a raster pass or subpass uses an attachment; kept in a map keyed by the resource name.
struct RasterView {
    OX_RENDER_RECORD(RasterView, slotName, stencilSlotName, accessType, attachmentType, loadOp, storeOp, clearFlags,
                     clearColor, slotID, shaderStageFlags);
    bool operator==(const RasterView &) const = default;
    explicit RasterView(const allocator_type &alloc) : slotName(alloc), stencilSlotName(alloc) {}
    RasterView(std::string_view slotName, AccessType accessType, AttachmentType attachmentType, gfx::LoadOp loadOp,
               gfx::StoreOp storeOp, gfx::ClearFlagBit clearFlags, gfx::Color clearColor,
               gfx::ShaderStageFlagBit shaderStageFlags, const allocator_type &alloc);
    RasterView(std::string_view slotName, std::string_view stencilSlotName, AccessType accessType,
               AttachmentType attachmentType, gfx::LoadOp loadOp, gfx::StoreOp storeOp, gfx::ClearFlagBit clearFlags,
               gfx::Color clearColor, gfx::ShaderStageFlagBit shaderStageFlags, const allocator_type &alloc);

    PmrString slotName;
    PmrString stencilSlotName;
    AccessType accessType{AccessType::WRITE};
    AttachmentType attachmentType{AttachmentType::RENDER_TARGET};
    gfx::LoadOp loadOp{gfx::LoadOp::LOAD};
    gfx::StoreOp storeOp{gfx::StoreOp::STORE};
    gfx::ClearFlagBit clearFlags{static_cast<gfx::ClearFlagBit>(7)};
    gfx::Color clearColor;
    uint32_t slotID{0};
    gfx::ShaderStageFlagBit shaderStageFlags{gfx::ShaderStageFlagBit::NONE};
};

// How a pass uses a resource through a shader binding; one resource may be bound under several
// names, so these are kept in a map from resource name to a list.
struct ComputeView {
    OX_RENDER_RECORD(ComputeView, name, accessType, plane, clearFlags, clearValueType, clearValue, shaderStageFlags);
    bool operator==(const ComputeView &) const = default;
    explicit ComputeView(const allocator_type &alloc) : name(alloc) {}
    ComputeView(std::string_view name, AccessType accessType, gfx::ClearFlagBit clearFlags,
                ClearValueType clearValueType, ClearValue clearValue, gfx::ShaderStageFlagBit shaderStageFlags,
                const allocator_type &alloc);
    ComputeView(std::string_view name, AccessType accessType, uint32_t plane, gfx::ClearFlagBit clearFlags,
                ClearValueType clearValueType, ClearValue clearValue, gfx::ShaderStageFlagBit shaderStageFlags,
                const allocator_type &alloc);

    PmrString name;
    AccessType accessType{AccessType::READ};
    uint32_t plane{0};
    gfx::ClearFlagBit clearFlags{gfx::ClearFlagBit::NONE};
    ClearValueType clearValueType{ClearValueType::NONE};
    ClearValue clearValue;
    gfx::ShaderStageFlagBit shaderStageFlags{gfx::ShaderStageFlagBit::NONE};
};

struct ClearView {
    OX_RENDER_RECORD(ClearView, slotName, clearFlags, clearColor);
    explicit ClearView(const allocator_type &alloc) : slotName(alloc) {}
    ClearView(std::string_view slotName, gfx::ClearFlagBit clearFlags, gfx::Color clearColor,
              const allocator_type &alloc);

    PmrString slotName;
    gfx::ClearFlagBit clearFlags{static_cast<gfx::ClearFlagBit>(7)};
    gfx::Color clearColor;
};

using RasterViewMap = PmrMap<PmrString, RasterView>;
using ComputeViewMap = PmrMap<PmrString, PmrVector<ComputeView>>;
// Descriptor ID (or input-attachment slot, from 128 up) to the resource-graph vertex behind it.
using DescriptorIndex = PmrFlatMap<uint32_t, uint32_t>;

// AccessType to the gfx memory access: read 1, read-write 3, write 2, anything else 0.
gfx::MemoryAccessBit toGfxAccess(AccessType type);
// ResourceFlags to gfx texture usage without the transfer bits (the attachment and shading-rate
// bits keep their values; storage and sampled swap places).
gfx::TextureUsageBit mapTextureFlags(ResourceFlags flags);

} // namespace ox::render
