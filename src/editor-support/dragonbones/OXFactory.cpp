#include "editor-support/dragonbones/OXFactory.h"

#include <new>

#include "base/Data.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXSlot.h"
#include "editor-support/dragonbones/OXTextureAtlasData.h"
#include "editor-support/middleware/Texture2D.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones {

OXFactory *OXFactory::_factory = nullptr;
DragonBones *OXFactory::_dragonBonesInstance = nullptr;
OXArmatureDisplay *OXFactory::_soundEventManager = nullptr;

OXFactory *OXFactory::getFactory() {
    if (_factory == nullptr) {
        _factory = new (std::nothrow) OXFactory();
    }
    return _factory;
}

void OXFactory::destroyFactory() {
    if (_factory != nullptr) {
        if (auto *manager = ox::middleware::MiddlewareManager::peekInstance()) {
            manager->removeTimer(_factory);
            manager->updateOperateCache();
        }
    }
    delete _dragonBonesInstance;
    _dragonBonesInstance = nullptr;
    if (_soundEventManager != nullptr) {
        _soundEventManager->release();
        _soundEventManager = nullptr;
    }
    delete _factory;
    _factory = nullptr;
}

WorldClock *OXFactory::getClock() {
    return _dragonBonesInstance != nullptr ? _dragonBonesInstance->getClock() : nullptr;
}

OXFactory::OXFactory() {
    if (_dragonBonesInstance == nullptr) {
        _soundEventManager = OXArmatureDisplay::create();
        _soundEventManager->addRef();
        _dragonBonesInstance = new DragonBones(_soundEventManager);
        ox::middleware::MiddlewareManager::getInstance()->addTimer(this);
    }
    _dragonBones = _dragonBonesInstance;
}

OXFactory::~OXFactory() {
    // A factory that made the shared world is on the manager's list: no later pass may reach it.
    if (auto *manager = ox::middleware::MiddlewareManager::peekInstance()) {
        manager->removeTimer(this);
        manager->updateOperateCache();
    }
    clear(false);
}

void OXFactory::update(float dt) {
    if (_dragonBones != nullptr) {
        _dragonBones->advanceTime(dt);
    }
}

void OXFactory::render(float /*dt*/) {
    if (_dragonBones != nullptr) {
        _dragonBones->render();
    }
}

void OXFactory::stopSchedule() { ox::middleware::MiddlewareManager::getInstance()->removeTimer(this); }

void OXFactory::add(Armature *armature) {
    if (armature != nullptr && getClock() != nullptr) {
        getClock()->add(armature);
    }
}

void OXFactory::remove(Armature *armature) {
    if (armature != nullptr && getClock() != nullptr) {
        getClock()->remove(armature);
    }
}

void OXFactory::setTimeScale(float timeScale) {
    if (getClock() != nullptr) {
        getClock()->timeScale = timeScale;
    }
}

float OXFactory::getTimeScale() const { return getClock() != nullptr ? getClock()->timeScale : 1.0F; }

OXArmatureDisplay *OXFactory::getSoundEventManager() const {
    return _dragonBones != nullptr ? static_cast<OXArmatureDisplay *>(_soundEventManager) : nullptr;
}

namespace {
ox::FileUtils *engineFiles() {
    ox::FileUtils *files = ox::FileUtils::getInstance();
    if (files == nullptr) {
        OX_LOGW("dragonBones: no file access yet");
    }
    return files;
}
} // namespace

DragonBonesData *OXFactory::parseFileBytes(const std::string &fullPath, const std::string &name, float scale) {
    ox::Data bytes = ox::FileUtils::getInstance()->getDataFromFile(fullPath);
    if (bytes.isNull()) {
        return nullptr;
    }
    return parseDragonBonesData(reinterpret_cast<const char *>(bytes.getBytes()), bytes.getSize(), name, scale);
}

DragonBonesData *OXFactory::loadDragonBonesData(const std::string &filePath, const std::string &name, float scale) {
    if (DragonBonesData *loaded = name.empty() ? nullptr : getDragonBonesData(name)) {
        return loaded;
    }
    ox::FileUtils *files = engineFiles();
    if (files == nullptr) {
        return nullptr;
    }
    const std::string fullPath = files->fullPathForFilename(filePath);
    if (!files->isFileExist(fullPath)) {
        return nullptr;
    }
    if (fullPath.find(".json") != std::string::npos) {
        const std::string text = files->getStringFromFile(fullPath);
        return parseDragonBonesData(text.c_str(), text.size(), name, scale);
    }
    return parseFileBytes(fullPath, name, scale);
}

DragonBonesData *OXFactory::parseDragonBonesDataByPath(const std::string &pathOrContent, const std::string &name,
                                                       float scale) {
    if (DragonBonesData *loaded = name.empty() ? nullptr : getDragonBonesData(name)) {
        return loaded;
    }
    if (pathOrContent.find(".dbbin") != std::string::npos) {
        ox::FileUtils *files = engineFiles();
        if (files == nullptr) {
            return nullptr;
        }
        const std::string fullPath = files->fullPathForFilename(pathOrContent);
        return files->isFileExist(fullPath) ? parseFileBytes(fullPath, name, scale) : nullptr;
    }
    return parseDragonBonesData(pathOrContent.c_str(), pathOrContent.size(), name, scale);
}

DragonBonesData *OXFactory::getDragonBonesDataByUUID(const std::string &uuid) const {
    for (const auto &[name, data] : _dragonBonesDataMap) {
        if (uuid.empty() || name.find(uuid) != std::string::npos) {
            return data;
        }
    }
    return nullptr;
}

void OXFactory::removeDragonBonesDataByUUID(const std::string &uuid, bool disposeData) {
    for (auto it = _dragonBonesDataMap.begin(); it != _dragonBonesDataMap.end();) {
        if (!uuid.empty() && it->first.find(uuid) == std::string::npos) {
            ++it;
            continue;
        }
        if (disposeData && it->second != nullptr) {
            // Armatures built from it keep it until the last of them is gone.
            it->second->returnWhenUnused();
        }
        it = _dragonBonesDataMap.erase(it);
    }
}

TextureAtlasData *OXFactory::loadTextureAtlasData(const std::string &filePath, const std::string &name, float scale) {
    ox::FileUtils *files = engineFiles();
    if (files == nullptr) {
        return nullptr;
    }
    _prevPath = files->fullPathForFilename(filePath);
    const std::string text = files->getStringFromFile(_prevPath);
    if (text.empty()) {
        return nullptr;
    }
    return parseTextureAtlasData(text.c_str(), nullptr, name, scale);
}

namespace {
bool hasTextureIndex(TextureAtlasData *atlas, int textureIndex) {
    auto *engineAtlas = atlas != nullptr && atlas->getClassTypeIndex() == OXTextureAtlasData::getTypeIndex()
                            ? static_cast<OXTextureAtlasData *>(atlas)
                            : nullptr;
    return engineAtlas != nullptr && engineAtlas->getRenderTexture() != nullptr &&
           engineAtlas->getRenderTexture()->getRealTextureIndex() == textureIndex;
}
} // namespace

TextureAtlasData *OXFactory::getTextureAtlasDataByIndex(const std::string &name, int textureIndex) const {
    auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) {
        return nullptr;
    }
    for (TextureAtlasData *atlas : it->second) {
        if (hasTextureIndex(atlas, textureIndex)) {
            return atlas;
        }
    }
    return nullptr;
}

void OXFactory::removeTextureAtlasDataByIndex(const std::string &name, int textureIndex) {
    auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) {
        return;
    }
    std::vector<TextureAtlasData *> &atlases = it->second;
    for (auto atlas = atlases.begin(); atlas != atlases.end(); ++atlas) {
        if (hasTextureIndex(*atlas, textureIndex)) {
            atlases.erase(atlas);
            break;
        }
    }
    if (atlases.empty()) {
        _textureAtlasDataMap.erase(it);
    }
}

OXArmatureDisplay *OXFactory::buildArmatureDisplay(const std::string &armatureName, const std::string &dragonBonesName,
                                                   const std::string &skinName, const std::string &textureAtlasName) {
    Armature *armature = buildArmature(armatureName, dragonBonesName, skinName, textureAtlasName);
    return armature != nullptr ? static_cast<OXArmatureDisplay *>(armature->getDisplay()) : nullptr;
}

TextureAtlasData *OXFactory::_buildTextureAtlasData(TextureAtlasData *textureAtlasData, void *textureAtlas) const {
    if (textureAtlasData == nullptr) {
        return BaseObject::borrowObject<OXTextureAtlasData>();
    }
    const std::size_t slash = _prevPath.rfind('/');
    if (slash != std::string::npos) {
        textureAtlasData->imagePath = _prevPath.substr(0, slash + 1) + textureAtlasData->imagePath;
    }
    if (textureAtlas != nullptr && textureAtlasData->getClassTypeIndex() == OXTextureAtlasData::getTypeIndex()) {
        static_cast<OXTextureAtlasData *>(textureAtlasData)
            ->setRenderTexture(static_cast<ox::middleware::Texture2D *>(textureAtlas));
    }
    return textureAtlasData;
}

Armature *OXFactory::_buildArmature(const BuildArmaturePackage &dataPackage) const {
    OXArmatureDisplay *display = OXArmatureDisplay::create();
    if (display == nullptr) {
        return nullptr;
    }
    display->addRef();
    auto *armature = BaseObject::borrowObject<Armature>();
    armature->init(dataPackage.armature, display, display, _dragonBones);
    return armature;
}

Slot *OXFactory::_buildSlot(const BuildArmaturePackage & /*dataPackage*/, SlotData *slotData, Armature *armature) const {
    auto *slot = BaseObject::borrowObject<OXSlot>();
    slot->init(slotData, armature, slot, slot);
    return slot;
}

} // namespace dragonBones
