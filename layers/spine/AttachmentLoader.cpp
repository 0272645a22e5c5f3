#include "spine/AttachmentLoader.h"

#include "spine/Atlas.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"

namespace spine {

SPINE_RTTI_IMPL_NOPARENT(AttachmentLoader)
SPINE_RTTI_IMPL(AtlasAttachmentLoader, AttachmentLoader)

AttachmentLoader::~AttachmentLoader() = default;

void AttachmentLoader::configureAttachment(Attachment *) {}

namespace {
// A missing region is the reader's to report: it says which attachment of which skeleton wanted it.
AtlasRegion *regionFor(Atlas *atlas, const String &path) { return atlas != nullptr ? atlas->findRegion(path) : nullptr; }
} // namespace

RegionAttachment *AtlasAttachmentLoader::newRegionAttachment(Skin &, const String &name, const String &path) {
    AtlasRegion *region = regionFor(_atlas, path);
    if (region == nullptr) {
        return nullptr;
    }
    auto *attachment = new (__FILE__, __LINE__) RegionAttachment(name);
    attachment->setRendererObject(region);
    attachment->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth(static_cast<float>(region->width));
    attachment->setRegionHeight(static_cast<float>(region->height));
    attachment->setRegionOriginalWidth(static_cast<float>(region->originalWidth));
    attachment->setRegionOriginalHeight(static_cast<float>(region->originalHeight));
    return attachment;
}

MeshAttachment *AtlasAttachmentLoader::newMeshAttachment(Skin &, const String &name, const String &path) {
    AtlasRegion *region = regionFor(_atlas, path);
    if (region == nullptr) {
        return nullptr;
    }
    auto *attachment = new (__FILE__, __LINE__) MeshAttachment(name);
    attachment->setRendererObject(region);
    attachment->setRegionU(region->u);
    attachment->setRegionV(region->v);
    attachment->setRegionU2(region->u2);
    attachment->setRegionV2(region->v2);
    attachment->setRegionRotate(region->rotate);
    attachment->setRegionDegrees(region->degrees);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth(static_cast<float>(region->width));
    attachment->setRegionHeight(static_cast<float>(region->height));
    attachment->setRegionOriginalWidth(static_cast<float>(region->originalWidth));
    attachment->setRegionOriginalHeight(static_cast<float>(region->originalHeight));
    return attachment;
}

BoundingBoxAttachment *AtlasAttachmentLoader::newBoundingBoxAttachment(Skin &, const String &name) {
    return new (__FILE__, __LINE__) BoundingBoxAttachment(name);
}

PathAttachment *AtlasAttachmentLoader::newPathAttachment(Skin &, const String &name) {
    return new (__FILE__, __LINE__) PathAttachment(name);
}

PointAttachment *AtlasAttachmentLoader::newPointAttachment(Skin &, const String &name) {
    return new (__FILE__, __LINE__) PointAttachment(name);
}

ClippingAttachment *AtlasAttachmentLoader::newClippingAttachment(Skin &, const String &name) {
    return new (__FILE__, __LINE__) ClippingAttachment(name);
}

} // namespace spine
