#include <algorithm>
#include <vector>

#include "core/assets/Texture2D.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonRenderer.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

namespace ox {

namespace {

// Shared by every renderer: bounds are taken one skeleton at a time on the main thread.
std::vector<float> &boundsScratch() {
    static std::vector<float> scratch(256);
    return scratch;
}

float *scratchOf(size_t floats) {
    std::vector<float> &scratch = boundsScratch();
    if (scratch.size() < floats) {
        scratch.resize(static_cast<size_t>(static_cast<float>(floats) * 1.25F) + 1);
    }
    return scratch.data();
}

void fillUVs(AttachmentVertices *vertices, const spine::Vector<float> &uvs) {
    middleware::Triangles &triangles = *vertices->_triangles;
    for (int i = 0; i < triangles.vertCount && 2 * static_cast<size_t>(i) + 1 < uvs.size(); ++i) {
        triangles.verts[i].u = uvs[2 * i];
        triangles.verts[i].v = uvs[2 * i + 1];
    }
}

} // namespace

Rect SkeletonRenderer::getBoundingBox() const {
    if (_skeleton == nullptr) {
        return {0, 0, 0, 0};
    }
    float minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
    spine::Vector<spine::Slot *> &slots = _skeleton->getSlots();
    for (size_t s = 0; s < slots.size(); ++s) {
        spine::Slot *slot = slots[s];
        spine::Attachment *attachment = slot->getAttachment();
        if (attachment == nullptr) {
            continue;
        }
        size_t floats = 0;
        float *out = nullptr;
        if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
            floats = 8;
            out = scratchOf(floats);
            static_cast<spine::RegionAttachment *>(attachment)->computeWorldVertices(slot->getBone(), out, 0, 2);
        } else if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)) {
            auto *mesh = static_cast<spine::MeshAttachment *>(attachment);
            floats = mesh->getWorldVerticesLength();
            out = scratchOf(floats);
            mesh->computeWorldVertices(*slot, 0, floats, out, 0, 2);
        } else {
            continue;
        }
        for (size_t i = 0; i + 1 < floats; i += 2) {
            minX = std::min(minX, out[i]);
            maxX = std::max(maxX, out[i]);
            minY = std::min(minY, out[i + 1]);
            maxY = std::max(maxY, out[i + 1]);
        }
    }
    if (minX == 999999) {
        return {0, 0, 0, 0};
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void SkeletonRenderer::setSlotTexture(const std::string &slotName, Texture2D *texture, bool createAttachment) {
    if (_skeleton == nullptr || texture == nullptr) {
        return;
    }
    spine::Slot *slot = _skeleton->findSlot(slotName.c_str());
    spine::Attachment *attachment = slot != nullptr ? slot->getAttachment() : nullptr;
    if (attachment == nullptr) {
        return;
    }
    const auto width = static_cast<float>(texture->getWidth());
    const auto height = static_cast<float>(texture->getHeight());
    AttachmentVertices *shared = _dataInfo != nullptr ? _dataInfo->findAttachmentVertices(attachment) : nullptr;
    if (shared == nullptr) {
        shared = getAttachmentVertices(attachment);
    }
    AttachmentVertices *vertices = shared;
    if (createAttachment) {
        attachment = attachment->copy();
    }
    const spine::RTTI &type = attachment->getRTTI();
    if (type.isExactly(spine::RegionAttachment::rtti) || type.isExactly(spine::MeshAttachment::rtti)) {
        if (shared == nullptr) {
            if (createAttachment) {
                delete attachment;
            }
            return;
        }
        if (createAttachment) {
            vertices = shared->copy();
        }
    }
    if (type.isExactly(spine::RegionAttachment::rtti)) {
        auto *region = static_cast<spine::RegionAttachment *>(attachment);
        region->setRegionWidth(width);
        region->setRegionHeight(height);
        region->setRegionOriginalWidth(width);
        region->setRegionOriginalHeight(height);
        region->setWidth(width);
        region->setHeight(height);
        region->setUVs(0, 0, 1, 1, false);
        region->updateOffset();
        fillUVs(vertices, region->getUVs());
    } else if (type.isExactly(spine::MeshAttachment::rtti)) {
        auto *mesh = static_cast<spine::MeshAttachment *>(attachment);
        mesh->setRegionWidth(width);
        mesh->setRegionHeight(height);
        mesh->setRegionOriginalWidth(width);
        mesh->setRegionOriginalHeight(height);
        mesh->setWidth(width);
        mesh->setHeight(height);
        mesh->setRegionU(0);
        mesh->setRegionV(0);
        mesh->setRegionU2(1);
        mesh->setRegionV2(1);
        mesh->setRegionRotate(false);
        mesh->setRegionDegrees(0);
        mesh->updateUVs();
        fillUVs(vertices, mesh->getUVs());
    } else if (createAttachment) {
        // Nothing of its own is drawn for it: the copy is not needed.
        delete attachment;
        attachment = slot->getAttachment();
        createAttachment = false;
    }
    if (vertices == nullptr) {
        return;
    }
    auto existing = _slotTextureSet.find(slot);
    if (existing != _slotTextureSet.end()) {
        SlotCacheInfo &old = existing->second;
        middleware::Texture2D *oldTexture = old.attachmentVertices != nullptr ? old.attachmentVertices->_texture : nullptr;
        if (oldTexture != nullptr && oldTexture->getRealTexture() == texture) {
            if (createAttachment) {
                delete attachment;
                if (vertices != shared) {
                    delete vertices;
                }
            }
            return;
        }
        if (old.isOwnerAttachment && old.attachment != nullptr) {
            delete old.attachment;
            delete old.attachmentVertices;
        }
        _slotTextureSet.erase(existing);
    }
    _slotTextureSet[slot] = SlotCacheInfo{createAttachment, attachment, vertices};
    auto *wrapper = new middleware::Texture2D();
    wrapper->addRef();
    wrapper->setPixelsWide(static_cast<int32_t>(width));
    wrapper->setPixelsHigh(static_cast<int32_t>(height));
    wrapper->setRealTexture(texture);
    if (vertices->_texture != nullptr) {
        vertices->_texture->release();
    }
    vertices->_texture = wrapper;
}

} // namespace ox
