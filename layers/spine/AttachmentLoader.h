#pragma once

#include "spine/RTTI.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class Atlas;
class Attachment;
class BoundingBoxAttachment;
class ClippingAttachment;
class MeshAttachment;
class PathAttachment;
class PointAttachment;
class RegionAttachment;
class Skin;

// Makes the attachments a skeleton reader asks for; null declines (the reader then fails for
// region and mesh, whose texture is missing). The virtual order is part of the interface.
class AttachmentLoader : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    AttachmentLoader() = default;
    ~AttachmentLoader() override;

    virtual RegionAttachment *newRegionAttachment(Skin &skin, const String &name, const String &path) = 0;
    virtual MeshAttachment *newMeshAttachment(Skin &skin, const String &name, const String &path) = 0;
    virtual BoundingBoxAttachment *newBoundingBoxAttachment(Skin &skin, const String &name) = 0;
    virtual PathAttachment *newPathAttachment(Skin &skin, const String &name) = 0;
    virtual PointAttachment *newPointAttachment(Skin &skin, const String &name) = 0;
    virtual ClippingAttachment *newClippingAttachment(Skin &skin, const String &name) = 0;
    virtual void configureAttachment(Attachment *attachment);
};

// Gives region and mesh attachments the atlas region named by their path.
class AtlasAttachmentLoader : public AttachmentLoader {
    SPINE_RTTI_DECL

public:
    explicit AtlasAttachmentLoader(Atlas *atlas) : _atlas(atlas) {}

    RegionAttachment *newRegionAttachment(Skin &skin, const String &name, const String &path) override;
    MeshAttachment *newMeshAttachment(Skin &skin, const String &name, const String &path) override;
    BoundingBoxAttachment *newBoundingBoxAttachment(Skin &skin, const String &name) override;
    PathAttachment *newPathAttachment(Skin &skin, const String &name) override;
    PointAttachment *newPointAttachment(Skin &skin, const String &name) override;
    ClippingAttachment *newClippingAttachment(Skin &skin, const String &name) override;

private:
    Atlas *_atlas;
};

} // namespace spine
