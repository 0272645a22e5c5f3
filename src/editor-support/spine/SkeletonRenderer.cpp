#include "editor-support/spine/SkeletonRenderer.h"

#include <cstring>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "core/assets/Texture2D.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "editor-support/spine/SpineLoaders.h"
#include "editor-support/spine/VertexEffectDelegate.h"
#include "scene/MaterialInstance.h"
#include "spine/Atlas.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonClipping.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace ox {

namespace {

constexpr size_t kSharedBufferOffsetBytes = 8;

OrvixkitTextureLoader &textureLoader() {
    static ProcessLifetime<OrvixkitTextureLoader> loader;
    return *loader;
}

} // namespace

void emptyArray(middleware::IOTypedArray *array) {
    if (array == nullptr) {
        return;
    }
    array->reset();
    if (array->getBuffer() != nullptr) {
        std::memset(array->getBuffer(), 0, array->getCapacity());
    }
}

SkeletonRenderer *SkeletonRenderer::create() { return new SkeletonRenderer(); }

SkeletonRenderer *SkeletonRenderer::createWithSkeleton(spine::Skeleton *skeleton, bool ownsSkeleton,
                                                       bool ownsSkeletonData) {
    return new SkeletonRenderer(skeleton, ownsSkeleton, ownsSkeletonData, false);
}

SkeletonRenderer *SkeletonRenderer::createWithData(spine::SkeletonData *skeletonData, bool ownsSkeletonData) {
    return new SkeletonRenderer(skeletonData, ownsSkeletonData);
}

SkeletonRenderer *SkeletonRenderer::createWithFile(const std::string &skeletonDataFile, const std::string &atlasFile,
                                                   float scale) {
    return new SkeletonRenderer(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(spine::Skeleton *skeleton, bool ownsSkeleton, bool ownsSkeletonData,
                                   bool ownsAtlas) {
    initWithSkeleton(skeleton, ownsSkeleton, ownsSkeletonData, ownsAtlas);
}

SkeletonRenderer::SkeletonRenderer(spine::SkeletonData *skeletonData, bool ownsSkeletonData) {
    initWithData(skeletonData, ownsSkeletonData);
}

SkeletonRenderer::SkeletonRenderer(const std::string &skeletonDataFile, const std::string &atlasFile, float scale) {
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer() {
    setVertexEffectDelegate(nullptr);
    releaseSkeleton();
    delete _clipper;
    delete _debugBuffer;
    delete _sharedBufferOffset;
    _debugBuffer = nullptr;
    _sharedBufferOffset = nullptr;
    // The middleware manager forgets this display as its base goes; asking for the manager here
    // would make one again while the engine shuts down.
    clearShown();
    _entity = nullptr;
}

void SkeletonRenderer::releaseSkeleton() {
    if (_skeleton != nullptr) {
        spine::SkeletonData *data = _skeleton->getData();
        if (_ownsSkeleton) {
            delete _skeleton;
        }
        if (_ownsSkeletonData) {
            delete data;
        }
    }
    _skeleton = nullptr;
    if (_ownsAtlas) {
        delete _atlas;
    }
    _atlas = nullptr;
    _ownsAtlas = false;
    delete _attachmentLoader;
    _attachmentLoader = nullptr;
    releaseSlotTextures();
    // Only after the skeleton is gone may the registered data it posed from, or the owner of a
    // borrowed skeleton, go.
    _dataInfo = nullptr;
    if (auto *lender = dynamic_cast<SkeletonRenderer *>(_skeletonOwner.get())) lender->giveSkeletonBack();
    _skeletonOwner = nullptr;
}

void SkeletonRenderer::initialize() {
    if (_clipper == nullptr) {
        _clipper = new spine::SkeletonClipping();
    }
    if (_sharedBufferOffset == nullptr) {
        _sharedBufferOffset = new middleware::IOTypedArray(se::Object::TypedArrayType::UINT32, kSharedBufferOffsetBytes);
    }
    if (_skeleton != nullptr) {
        _skeleton->setToSetupPose();
        _skeleton->updateWorldTransform();
    }
}

void SkeletonRenderer::initWithSkeleton(spine::Skeleton *skeleton, bool ownsSkeleton, bool ownsSkeletonData,
                                        bool ownsAtlas) {
    if (refusedWhileLent()) return;
    _skeleton = skeleton;
    _ownsSkeleton = ownsSkeleton;
    _ownsSkeletonData = ownsSkeletonData;
    _ownsAtlas = ownsAtlas;
    initialize();
}

void SkeletonRenderer::borrowSkeleton(spine::Skeleton *skeleton, RefCounted *owner) {
    if (skeleton && skeleton == _skeleton) { // its own: letting go of it first would free it
        initialize();
        return;
    }
    if (refusedWhileLent()) return;
    IntrusivePtr<RefCounted> keep(owner); // the old set-up's owner may be all that holds it
    releaseSkeleton();
    _skeletonOwner = owner;
    if (auto *lender = dynamic_cast<SkeletonRenderer *>(owner)) lender->lendSkeleton();
    initWithSkeleton(skeleton, false, false, false);
}

bool SkeletonRenderer::refusedWhileLent() const {
    if (_borrowers == 0) return false;
    OX_LOGW("Spine: %d renderer(s) or cached animation(s) draw this renderer's skeleton: it is not set up again",
            _borrowers);
    return true;
}

void SkeletonRenderer::initWithData(spine::SkeletonData *skeletonData, bool ownsSkeletonData) {
    if (refusedWhileLent()) return;
    _ownsSkeleton = true;
    _ownsSkeletonData = ownsSkeletonData;
    _skeleton = skeletonData == nullptr ? nullptr : new spine::Skeleton(skeletonData);
    initialize();
}

void SkeletonRenderer::readSkeletonFile(const std::string &skeletonDataFile, spine::Atlas *atlas, float scale,
                                        bool binary) {
    _attachmentLoader = new OrvixkitAtlasAttachmentLoader(atlas);
    spine::SkeletonData *data = nullptr;
    if (binary) {
        spine::SkeletonBinary reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
    } else {
        spine::SkeletonJson reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
    }
    if (data == nullptr) {
        OX_LOGE("spine: cannot read skeleton %s", skeletonDataFile.c_str());
    }
    _ownsSkeleton = true;
    _ownsSkeletonData = true;
    _skeleton = data == nullptr ? nullptr : new spine::Skeleton(data);
    initialize();
}

void SkeletonRenderer::initWithJsonFile(const std::string &skeletonDataFile, const std::string &atlasFile,
                                        float scale) {
    if (refusedWhileLent()) return;
    _atlas = new spine::Atlas(atlasFile.c_str(), &textureLoader(), true);
    _ownsAtlas = true;
    readSkeletonFile(skeletonDataFile, _atlas, scale, false);
}

void SkeletonRenderer::initWithJsonFile(const std::string &skeletonDataFile, spine::Atlas *atlas, float scale) {
    if (refusedWhileLent()) return;
    _atlas = atlas;
    readSkeletonFile(skeletonDataFile, atlas, scale, false);
}

void SkeletonRenderer::initWithBinaryFile(const std::string &skeletonDataFile, const std::string &atlasFile,
                                          float scale) {
    if (refusedWhileLent()) return;
    _atlas = new spine::Atlas(atlasFile.c_str(), &textureLoader(), true);
    _ownsAtlas = true;
    readSkeletonFile(skeletonDataFile, _atlas, scale, true);
}

void SkeletonRenderer::initWithBinaryFile(const std::string &skeletonDataFile, spine::Atlas *atlas, float scale) {
    if (refusedWhileLent()) return;
    _atlas = atlas;
    readSkeletonFile(skeletonDataFile, atlas, scale, true);
}

void SkeletonRenderer::initWithUUID(const std::string &uuid) {
    if (refusedWhileLent()) return;
    // Set up again (script may do so any number of times), the renderer first lets go of what its
    // last set-up made: kept, that skeleton leaked, and its bones reached from script read data
    // the registry had freed.
    IntrusivePtr<SkeletonDataInfo> info = SkeletonDataMgr::getInstance()->getSkeletonDataInfo(uuid);
    releaseSkeleton();
    _ownsSkeleton = true;
    _ownsSkeletonData = false;
    _uuid = uuid;
    _dataInfo = info;
    if (_dataInfo == nullptr) {
        OX_LOGE("spine: no skeleton data registered as %s", uuid.c_str());
    }
    _skeleton = _dataInfo == nullptr ? nullptr : new spine::Skeleton(_dataInfo->data);
    initialize();
}

void SkeletonRenderer::beginSchedule() { middleware::MiddlewareManager::getInstance()->addTimer(this); }

void SkeletonRenderer::stopSchedule() {
    middleware::MiddlewareManager::getInstance()->removeTimer(this);
    clearShown();
}

void SkeletonRenderer::clearShown() {
    if (_entity != nullptr) {
        _entity->clearDynamicRenderDrawInfos();
    }
    emptyArray(_sharedBufferOffset);
    emptyArray(_debugBuffer);
}

void SkeletonRenderer::updateWorldTransform() {
    if (_skeleton != nullptr) {
        _skeleton->updateWorldTransform();
    }
}

void SkeletonRenderer::setToSetupPose() {
    if (_skeleton != nullptr) {
        _skeleton->setToSetupPose();
    }
}

void SkeletonRenderer::setBonesToSetupPose() {
    if (_skeleton != nullptr) {
        _skeleton->setBonesToSetupPose();
    }
}

void SkeletonRenderer::setSlotsToSetupPose() {
    if (_skeleton != nullptr) {
        _skeleton->setSlotsToSetupPose();
    }
}

spine::Bone *SkeletonRenderer::findBone(const std::string &boneName) const {
    return _skeleton == nullptr ? nullptr : _skeleton->findBone(boneName.c_str());
}

spine::Slot *SkeletonRenderer::findSlot(const std::string &slotName) const {
    return _skeleton == nullptr ? nullptr : _skeleton->findSlot(slotName.c_str());
}

void SkeletonRenderer::setSkin(const std::string &skinName) { setSkin(skinName.c_str()); }

void SkeletonRenderer::setSkin(const char *skinName) {
    if (_skeleton == nullptr) {
        return;
    }
    _skeleton->setSkin(skinName);
    _skeleton->setSlotsToSetupPose();
}

spine::Attachment *SkeletonRenderer::getAttachment(const std::string &slotName,
                                                   const std::string &attachmentName) const {
    return _skeleton == nullptr ? nullptr : _skeleton->getAttachment(slotName.c_str(), attachmentName.c_str());
}

bool SkeletonRenderer::setAttachment(const std::string &slotName, const std::string &attachmentName) {
    return setAttachment(slotName, attachmentName.c_str());
}

bool SkeletonRenderer::setAttachment(const std::string &slotName, const char *attachmentName) {
    if (_skeleton == nullptr || _skeleton->findSlot(slotName.c_str()) == nullptr) {
        return false;
    }
    const bool clearing = attachmentName == nullptr || attachmentName[0] == '\0';
    if (!clearing && _skeleton->getAttachment(slotName.c_str(), attachmentName) == nullptr) {
        return false;
    }
    _skeleton->setAttachment(slotName.c_str(), clearing ? "" : attachmentName);
    return true;
}

void SkeletonRenderer::setColor(float r, float g, float b, float a) {
    _color[0] = r / 255.0F;
    _color[1] = g / 255.0F;
    _color[2] = b / 255.0F;
    _color[3] = a / 255.0F;
}

// The shader variant follows the vertex format, so a switch rebuilds the instances too.
void SkeletonRenderer::setUseTint(bool enabled) {
    if (enabled != _useTint) {
        _useTint = enabled;
        _materials.markDirty();
    }
}

void SkeletonRenderer::setBatchEnabled(bool enabled) {
    if (enabled != _batch) {
        _batch = enabled;
        _materials.markDirty();
    }
}

void SkeletonRenderer::setMaterial(Material *material) { _materials.setMaterial(material); }

void SkeletonRenderer::setSlotsRange(int startSlotIndex, int endSlotIndex) {
    _startSlotIndex = startSlotIndex;
    _endSlotIndex = endSlotIndex;
}

void SkeletonRenderer::setVertexEffectDelegate(VertexEffectDelegate *effectDelegate) {
    if (effectDelegate == _effectDelegate) {
        return;
    }
    if (effectDelegate != nullptr) {
        effectDelegate->addRef();
    }
    if (_effectDelegate != nullptr) {
        _effectDelegate->release();
    }
    _effectDelegate = effectDelegate;
}

se::Object *SkeletonRenderer::getDebugData() const {
    return _debugBuffer == nullptr ? nullptr : _debugBuffer->getTypeArray();
}

se::Object *SkeletonRenderer::getSharedBufferOffset() const {
    return _sharedBufferOffset == nullptr ? nullptr : _sharedBufferOffset->getTypeArray();
}

RenderDrawInfo *SkeletonRenderer::requestDrawInfo(int index) { return _drawInfos.request(index); }

MaterialInstance *SkeletonRenderer::requestMaterial(uint16_t blendSrc, uint16_t blendDst) {
    return _materials.request(blendSrc, blendDst, _useTint, !_batch);
}

void SkeletonRenderer::releaseSlotTextures() {
    for (auto &entry : _slotTextureSet) {
        SlotCacheInfo &info = entry.second;
        if (info.isOwnerAttachment && info.attachment != nullptr) {
            delete info.attachment;
            info.attachment = nullptr;
            delete info.attachmentVertices;
            info.attachmentVertices = nullptr;
        }
    }
    _slotTextureSet.clear();
}

} // namespace ox
