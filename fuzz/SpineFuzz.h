#pragma once

// What the two Spine reader targets share: a loader that gives every region and mesh a
// placement (so that no input is refused for a missing texture), and a pose of whatever was
// read, so that hostile data reaches the skeleton, its skins, the vertex maths and, through an
// animation state, every timeline.
#include "spine/Animation.h"
#include "spine/AnimationState.h"
#include "spine/AnimationStateData.h"
#include "spine/AttachmentLoader.h"
#include "spine/Bone.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBounds.h"
#include "spine/SkeletonClipping.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/Slot.h"

namespace ox::fuzz {

class AnyRegionLoader : public spine::AttachmentLoader {
public:
    spine::RegionAttachment *newRegionAttachment(spine::Skin &, const spine::String &name,
                                                 const spine::String &) override {
        auto *a = new spine::RegionAttachment(name);
        a->setRegionWidth(8);
        a->setRegionHeight(8);
        a->setRegionOriginalWidth(10);
        a->setRegionOriginalHeight(10);
        return a;
    }
    spine::MeshAttachment *newMeshAttachment(spine::Skin &, const spine::String &name, const spine::String &) override {
        auto *a = new spine::MeshAttachment(name);
        a->setRegionU2(1);
        a->setRegionV2(1);
        return a;
    }
    spine::BoundingBoxAttachment *newBoundingBoxAttachment(spine::Skin &, const spine::String &name) override {
        return new spine::BoundingBoxAttachment(name);
    }
    spine::PathAttachment *newPathAttachment(spine::Skin &, const spine::String &name) override {
        return new spine::PathAttachment(name);
    }
    spine::PointAttachment *newPointAttachment(spine::Skin &, const spine::String &name) override {
        return new spine::PointAttachment(name);
    }
    spine::ClippingAttachment *newClippingAttachment(spine::Skin &, const spine::String &name) override {
        return new spine::ClippingAttachment(name);
    }
};

// Poses the skeleton in every skin (constraints included), computes every attachment's world
// vertices and clips a quad by every clipping polygon.
inline void poseEverything(spine::SkeletonData &data) {
    spine::Skeleton skeleton(&data);
    spine::SkeletonBounds bounds;
    spine::Vector<float> scratch;
    spine::SkeletonClipping clipping;
    const float quad[] = {-50, -50, 50, -50, 50, 50, -50, 50};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const unsigned short triangles[] = {0, 1, 2, 2, 3, 0};
    for (size_t s = 0; s <= data.getSkins().size(); ++s) {
        skeleton.setSkin(s < data.getSkins().size() ? data.getSkins()[s] : nullptr);
        skeleton.setToSetupPose();
        skeleton.updateWorldTransform();
        float x, y, w, h;
        skeleton.getBounds(x, y, w, h, scratch);
        bounds.update(skeleton, true);
        for (size_t i = 0; i < skeleton.getSlots().size(); ++i) {
            spine::Slot &slot = *skeleton.getSlots()[i];
            spine::Attachment *a = slot.getAttachment();
            if (a != nullptr && a->getRTTI().instanceOf(spine::VertexAttachment::rtti)) {
                auto *va = static_cast<spine::VertexAttachment *>(a);
                va->computeWorldVertices(slot, scratch);
            }
            if (a != nullptr && a->getRTTI().isExactly(spine::ClippingAttachment::rtti)) {
                clipping.clipStart(slot, static_cast<spine::ClippingAttachment *>(a));
                clipping.clipTriangles(quad, triangles, 6, uvs, 2);
                clipping.clipEnd();
            }
        }
    }
    // Each animation (a bounded number) mixed in over the previous one, at times on and past
    // its keys, looping and not.
    spine::AnimationStateData mixes(&data);
    mixes.setDefaultMix(0.1f);
    spine::AnimationState state(&mixes);
    const size_t animations = data.getAnimations().size() < 16 ? data.getAnimations().size() : 16;
    for (size_t a = 0; a < animations; ++a) {
        state.setAnimation(a % 2, data.getAnimations()[a], a % 3 == 0);
        for (const float delta : {0.0f, 0.05f, 0.3f, 1.0f, 4.0f}) {
            state.update(delta);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
        }
    }
}

} // namespace ox::fuzz
