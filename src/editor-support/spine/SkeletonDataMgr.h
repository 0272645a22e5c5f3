#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/RefCounted.h"

namespace spine {
class Atlas;
class Attachment;
class AttachmentLoader;
class SkeletonData;
} // namespace spine

namespace ox {

class AttachmentVertices;

// One registered skeleton asset. Counted: the registry holds one reference and every renderer
// or cache built on it holds another, so releasing the asset while skeletons still pose from
// its data frees it only once the last of them lets go.
class SkeletonDataInfo : public RefCounted {
public:
    SkeletonDataInfo() = default;
    ~SkeletonDataInfo() override;
    SkeletonDataInfo(const SkeletonDataInfo &) = delete;
    SkeletonDataInfo &operator=(const SkeletonDataInfo &) = delete;

    AttachmentVertices *findAttachmentVertices(spine::Attachment *attachment) const;
    // Whether a template has a texture to draw with. An atlas page given no texture loads and
    // poses all the same; its attachments draw nothing, and the first drawn says so once.
    bool drawsTexture(const AttachmentVertices &vertices);

    spine::SkeletonData *data{nullptr};
    spine::Atlas *atlas{nullptr};
    spine::AttachmentLoader *attachmentLoader{nullptr};
    std::vector<int32_t> texturesIndex;
    // Looked up per drawn slot every frame.
    std::unordered_map<spine::Attachment *, AttachmentVertices *> attachmentVertices;

private:
    std::unordered_set<std::string> _pagesWithoutTexture;
};

// Vertex templates for every region and mesh attachment of every skin not yet in the info.
void saveAttachmentVertices(SkeletonDataInfo *info);
// The first registered asset, in uuid order, that has a template for the attachment.
AttachmentVertices *getAttachmentVertices(spine::Attachment *attachment);

class SkeletonDataMgr {
public:
    using DestroyCallback = std::function<void(int32_t textureIndex)>;

    static SkeletonDataMgr *getInstance();
    static void destroyInstance();

    SkeletonDataMgr() = default;
    ~SkeletonDataMgr();
    SkeletonDataMgr(const SkeletonDataMgr &) = delete;
    SkeletonDataMgr &operator=(const SkeletonDataMgr &) = delete;

    void setDestroyCallback(DestroyCallback callback) { _destroyCallback = std::move(callback); }
    bool hasSkeletonData(const std::string &uuid) const;
    // Takes ownership of the three objects.
    void setSkeletonData(const std::string &uuid, spine::SkeletonData *data, spine::Atlas *atlas,
                         spine::AttachmentLoader *attachmentLoader, const std::vector<int32_t> &texturesIndex);
    // The registered data, uncounted: a user that keeps it holds the info instead.
    spine::SkeletonData *retainByUUID(const std::string &uuid) const;
    SkeletonDataInfo *getSkeletonDataInfo(const std::string &uuid) const;
    std::vector<SkeletonDataInfo *> getSkeletonDataInfos() const;
    // Script learns at once which textures the asset no longer names; the data itself goes
    // with the info's last holder.
    void releaseByUUID(const std::string &uuid);

private:
    DestroyCallback _destroyCallback;
    std::map<std::string, SkeletonDataInfo *> _dataMap;
};

} // namespace ox
