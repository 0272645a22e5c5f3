#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"

namespace ox::render {

LightInfo::LightInfo(IntrusivePtr<scene::Light> light, uint32_t level, bool culledByLight, scene::ReflectionProbe *probe)
: light(std::move(light)), probe(probe), level(level), culledByLight(culledByLight) {}

ResolvePair::ResolvePair(std::string_view source, std::string_view target, ResolveFlags resolveFlags,
                         gfx::ResolveMode mode, gfx::ResolveMode mode1, const allocator_type &alloc)
: source(makeString(source, alloc)), target(makeString(target, alloc)), resolveFlags(resolveFlags), mode(mode), mode1(mode1) {}

CopyPair::CopyPair(std::string_view source, std::string_view target, uint32_t mipLevels, uint32_t numSlices,
                   uint32_t sourceMostDetailedMip, uint32_t sourceFirstSlice, uint32_t sourcePlaneSlice,
                   uint32_t targetMostDetailedMip, uint32_t targetFirstSlice, uint32_t targetPlaneSlice,
                   const allocator_type &alloc)
: source(makeString(source, alloc)),
  target(makeString(target, alloc)),
  mipLevels(mipLevels),
  numSlices(numSlices),
  sourceMostDetailedMip(sourceMostDetailedMip),
  sourceFirstSlice(sourceFirstSlice),
  sourcePlaneSlice(sourcePlaneSlice),
  targetMostDetailedMip(targetMostDetailedMip),
  targetFirstSlice(targetFirstSlice),
  targetPlaneSlice(targetPlaneSlice) {}

UploadPair::UploadPair(std::vector<uint8_t> source, std::string_view target, uint32_t mipLevels, uint32_t numSlices,
                       uint32_t targetMostDetailedMip, uint32_t targetFirstSlice, uint32_t targetPlaneSlice,
                       const allocator_type &alloc)
: source(std::move(source)),
  target(makeString(target, alloc)),
  mipLevels(mipLevels),
  numSlices(numSlices),
  targetMostDetailedMip(targetMostDetailedMip),
  targetFirstSlice(targetFirstSlice),
  targetPlaneSlice(targetPlaneSlice) {}

MovePair::MovePair(std::string_view source, std::string_view target, uint32_t mipLevels, uint32_t numSlices,
                   uint32_t targetMostDetailedMip, uint32_t targetFirstSlice, uint32_t targetPlaneSlice,
                   const allocator_type &alloc)
: source(makeString(source, alloc)),
  target(makeString(target, alloc)),
  mipLevels(mipLevels),
  numSlices(numSlices),
  targetMostDetailedMip(targetMostDetailedMip),
  targetFirstSlice(targetFirstSlice),
  targetPlaneSlice(targetPlaneSlice) {}

RasterView::RasterView(std::string_view slotName, AccessType accessType, AttachmentType attachmentType,
                       gfx::LoadOp loadOp, gfx::StoreOp storeOp, gfx::ClearFlagBit clearFlags, gfx::Color clearColor,
                       gfx::ShaderStageFlagBit shaderStageFlags, const allocator_type &alloc)
: RasterView(slotName, {}, accessType, attachmentType, loadOp, storeOp, clearFlags, clearColor, shaderStageFlags,
             alloc) {}

RasterView::RasterView(std::string_view slotName, std::string_view stencilSlotName, AccessType accessType,
                       AttachmentType attachmentType, gfx::LoadOp loadOp, gfx::StoreOp storeOp,
                       gfx::ClearFlagBit clearFlags, gfx::Color clearColor, gfx::ShaderStageFlagBit shaderStageFlags,
                       const allocator_type &alloc)
: slotName(makeString(slotName, alloc)),
  stencilSlotName(makeString(stencilSlotName, alloc)),
  accessType(accessType),
  attachmentType(attachmentType),
  loadOp(loadOp),
  storeOp(storeOp),
  clearFlags(clearFlags),
  clearColor(clearColor),
  shaderStageFlags(shaderStageFlags) {}

ComputeView::ComputeView(std::string_view name, AccessType accessType, gfx::ClearFlagBit clearFlags,
                         ClearValueType clearValueType, ClearValue clearValue,
                         gfx::ShaderStageFlagBit shaderStageFlags, const allocator_type &alloc)
: ComputeView(name, accessType, 0, clearFlags, clearValueType, clearValue, shaderStageFlags, alloc) {}

ComputeView::ComputeView(std::string_view name, AccessType accessType, uint32_t plane, gfx::ClearFlagBit clearFlags,
                         ClearValueType clearValueType, ClearValue clearValue,
                         gfx::ShaderStageFlagBit shaderStageFlags, const allocator_type &alloc)
: name(makeString(name, alloc)),
  accessType(accessType),
  plane(plane),
  clearFlags(clearFlags),
  clearValueType(clearValueType),
  clearValue(clearValue),
  shaderStageFlags(shaderStageFlags) {}

ClearView::ClearView(std::string_view slotName, gfx::ClearFlagBit clearFlags, gfx::Color clearColor,
                     const allocator_type &alloc)
: slotName(makeString(slotName, alloc)), clearFlags(clearFlags), clearColor(clearColor) {}

gfx::MemoryAccessBit toGfxAccess(AccessType type) {
    switch (type) {
        case AccessType::READ: return gfx::MemoryAccessBit::READ_ONLY;
        case AccessType::READ_WRITE: return gfx::MemoryAccessBit::READ_WRITE;
        case AccessType::WRITE: return gfx::MemoryAccessBit::WRITE_ONLY;
    }
    return gfx::MemoryAccessBit::NONE;
}

gfx::TextureUsageBit mapTextureFlags(ResourceFlags flags) {
    const auto bits = static_cast<uint32_t>(flags);
    uint32_t usage = bits & 0xF0; // colour, depth-stencil, input attachment, shading rate keep their bits
    if (bits & static_cast<uint32_t>(ResourceFlags::STORAGE)) usage |= static_cast<uint32_t>(gfx::TextureUsageBit::STORAGE);
    if (bits & static_cast<uint32_t>(ResourceFlags::SAMPLED)) usage |= static_cast<uint32_t>(gfx::TextureUsageBit::SAMPLED);
    return static_cast<gfx::TextureUsageBit>(usage);
}

} // namespace ox::render
