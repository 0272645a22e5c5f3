#include "editor-support/spine/SkeletonDataMgr.h"

#include "base/Log.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "spine/Atlas.h"
#include "spine/AttachmentLoader.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"

namespace ox {

namespace {
SkeletonDataMgr *gInstance = nullptr;
} // namespace

SkeletonDataInfo::~SkeletonDataInfo() {
    for (auto &entry : attachmentVertices) {
        delete entry.second;
    }
    // Templates name the atlas pages' textures and the data's triangle lists: they go first.
    attachmentVertices.clear();
    delete data;
    delete atlas;
    delete attachmentLoader;
}

AttachmentVertices *SkeletonDataInfo::findAttachmentVertices(spine::Attachment *attachment) const {
    auto it = attachmentVertices.find(attachment);
    return it == attachmentVertices.end() ? nullptr : it->second;
}

bool SkeletonDataInfo::drawsTexture(const AttachmentVertices &vertices) {
    if (vertices._texture != nullptr) {
        return true;
    }
    if (_pagesWithoutTexture.insert(vertices._pageName).second) {
        OX_LOGW("Spine: atlas page '%s' has no texture: its attachments are not drawn", vertices._pageName.c_str());
    }
    return false;
}

void saveAttachmentVertices(SkeletonDataInfo *info) {
    if (info == nullptr || info->data == nullptr) {
        return;
    }
    spine::Vector<spine::Skin *> &skins = info->data->getSkins();
    for (size_t i = 0; i < skins.size(); ++i) {
        auto entries = skins[i]->getAttachments();
        while (entries.hasNext()) {
            spine::Attachment *attachment = entries.next()._attachment;
            if (attachment == nullptr || info->attachmentVertices.count(attachment) != 0) {
                continue;
            }
            if (AttachmentVertices *vertices = generateAttachmentVertices(attachment)) {
                info->attachmentVertices.emplace(attachment, vertices);
            }
        }
    }
}

AttachmentVertices *getAttachmentVertices(spine::Attachment *attachment) {
    for (SkeletonDataInfo *info : SkeletonDataMgr::getInstance()->getSkeletonDataInfos()) {
        if (AttachmentVertices *vertices = info->findAttachmentVertices(attachment)) {
            return vertices;
        }
    }
    return nullptr;
}

SkeletonDataMgr *SkeletonDataMgr::getInstance() {
    if (gInstance == nullptr) {
        gInstance = new SkeletonDataMgr();
    }
    return gInstance;
}

void SkeletonDataMgr::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

SkeletonDataMgr::~SkeletonDataMgr() {
    _destroyCallback = nullptr;
    for (auto &entry : _dataMap) {
        entry.second->release();
    }
    _dataMap.clear();
}

bool SkeletonDataMgr::hasSkeletonData(const std::string &uuid) const { return _dataMap.count(uuid) != 0; }

void SkeletonDataMgr::setSkeletonData(const std::string &uuid, spine::SkeletonData *data, spine::Atlas *atlas,
                                      spine::AttachmentLoader *attachmentLoader,
                                      const std::vector<int32_t> &texturesIndex) {
    releaseByUUID(uuid);
    auto *info = new SkeletonDataInfo();
    info->addRef();
    info->data = data;
    info->atlas = atlas;
    info->attachmentLoader = attachmentLoader;
    info->texturesIndex = texturesIndex;
    _dataMap.emplace(uuid, info);
    saveAttachmentVertices(info);
}

spine::SkeletonData *SkeletonDataMgr::retainByUUID(const std::string &uuid) const {
    SkeletonDataInfo *info = getSkeletonDataInfo(uuid);
    return info == nullptr ? nullptr : info->data;
}

SkeletonDataInfo *SkeletonDataMgr::getSkeletonDataInfo(const std::string &uuid) const {
    auto it = _dataMap.find(uuid);
    return it == _dataMap.end() ? nullptr : it->second;
}

std::vector<SkeletonDataInfo *> SkeletonDataMgr::getSkeletonDataInfos() const {
    std::vector<SkeletonDataInfo *> infos;
    infos.reserve(_dataMap.size());
    for (const auto &entry : _dataMap) {
        infos.push_back(entry.second);
    }
    return infos;
}

void SkeletonDataMgr::releaseByUUID(const std::string &uuid) {
    auto it = _dataMap.find(uuid);
    if (it == _dataMap.end()) {
        return;
    }
    SkeletonDataInfo *info = it->second;
    _dataMap.erase(it);
    if (_destroyCallback) {
        for (int32_t index : info->texturesIndex) {
            _destroyCallback(index);
        }
    }
    info->release();
}

} // namespace ox
