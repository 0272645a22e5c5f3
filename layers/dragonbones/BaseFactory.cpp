#include "layers/dragonbones/BaseFactory.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/Log.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/TextureAtlasData.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones {
namespace {

// A file can make an armature show itself in a slot: bound the nesting of child armatures.
constexpr int kMaxChildDepth = 16;

bool isBinary(const char *raw, std::size_t length) { return length >= 4 && std::memcmp(raw, "DBDT", 4) == 0; }

// The runtime lives on the engine thread only, so the set needs no lock.
std::unordered_set<const BaseFactory *> &liveFactories() {
    static auto *factories = new std::unordered_set<const BaseFactory *>();
    return *factories;
}

} // namespace

BaseFactory::BaseFactory(DragonBones *dragonBones) : _dragonBones(dragonBones) { liveFactories().insert(this); }

bool BaseFactory::anyKeeps(const BaseObject *record) {
    for (const BaseFactory *factory : liveFactories()) {
        for (const auto &entry : factory->_dragonBonesDataMap) {
            if (entry.second == record) return true;
        }
        for (const auto &entry : factory->_textureAtlasDataMap) {
            if (std::find(entry.second.begin(), entry.second.end(), record) != entry.second.end()) return true;
        }
    }
    return false;
}

BaseFactory::~BaseFactory() { liveFactories().erase(this); }

TextureData *BaseFactory::_getTextureData(const std::string &textureAtlasName, const std::string &textureName) const {
    const auto named = _textureAtlasDataMap.find(textureAtlasName);
    if (named != _textureAtlasDataMap.end()) {
        for (TextureAtlasData *atlas : named->second) {
            if (TextureData *texture = atlas->getTexture(textureName)) {
                return texture;
            }
        }
    }
    if (autoSearch || named == _textureAtlasDataMap.end()) {
        for (const auto &entry : _textureAtlasDataMap) {
            for (TextureAtlasData *atlas : entry.second) {
                if (TextureData *texture = atlas->getTexture(textureName)) {
                    return texture;
                }
            }
        }
    }
    return nullptr;
}

bool BaseFactory::_fillBuildArmaturePackage(BuildArmaturePackage &package, const std::string &dragonBonesName,
                                            const std::string &armatureName, const std::string &skinName,
                                            const std::string &textureAtlasName) const {
    if (!dragonBonesName.empty()) {
        if (DragonBonesData *data = getDragonBonesData(dragonBonesName)) {
            package.dataName = dragonBonesName;
            package.data = data;
            package.armature = data->getArmature(armatureName);
        }
    }
    if (package.armature == nullptr && (dragonBonesName.empty() || autoSearch)) {
        for (const auto &entry : _dragonBonesDataMap) {
            if (ArmatureData *armature = entry.second->getArmature(armatureName)) {
                package.dataName = entry.first;
                package.data = entry.second;
                package.armature = armature;
                break;
            }
        }
    }
    if (package.armature == nullptr) {
        return false;
    }
    package.textureAtlasName = textureAtlasName.empty() ? package.dataName : textureAtlasName;
    ArmatureData &armature = *package.armature;
    package.skin = skinName.empty() ? armature.defaultSkin : armature.getSkin(skinName);
    if (package.skin == nullptr && !armature.skins.empty()) {
        package.skin = armature.skins.begin()->second;
    }
    return true;
}

void BaseFactory::_buildBones(const BuildArmaturePackage &package, Armature *armature) const {
    for (BoneData *boneData : package.armature->sortedBones) {
        auto *bone = BaseObject::borrowObject<Bone>();
        bone->init(boneData, armature);
        armature->_addBone(bone);
    }
    for (IKConstraintData *constraint : package.armature->constraints) {
        armature->_addConstraint(constraint);
    }
}

bool BaseFactory::_buildSlots(const BuildArmaturePackage &package, Armature *armature) const {
    static const std::vector<DisplayData *> none;
    const SkinData *defaultSkin = package.armature->defaultSkin;
    for (SlotData *slotData : package.armature->sortedSlots) {
        const std::vector<DisplayData *> *displays = package.skin != nullptr ? package.skin->getDisplays(slotData->name) : nullptr;
        if (displays == nullptr && defaultSkin != nullptr) {
            displays = defaultSkin->getDisplays(slotData->name);
        }
        if (displays == nullptr) {
            displays = &none;
        }
        Slot *slot = _buildSlot(package, slotData, armature);
        if (slot == nullptr) {
            return false;
        }
        slot->setRawDisplayDatas(*displays);
        slot->setDisplayList(buildDisplayList(&package, *displays, slot));
    }
    return true;
}

std::vector<DisplayPair> BaseFactory::buildDisplayList(const BuildArmaturePackage *package,
                                                       const std::vector<DisplayData *> &datas, const Slot *slot) const {
    std::vector<DisplayPair> list;
    for (DisplayData *data : datas) {
        list.push_back(data != nullptr ? _getSlotDisplay(package, data, data, slot) : DisplayPair{nullptr, DisplayType::Image});
    }
    return list;
}

Armature *BaseFactory::_buildChildArmature(const BuildArmaturePackage *package, Slot * /*slot*/, DisplayData *displayData) const {
    const std::string dataName = package != nullptr ? package->dataName : std::string();
    const std::string atlasName = package != nullptr ? package->textureAtlasName : std::string();
    ++_childBuilds;
    Armature *child = const_cast<BaseFactory *>(this)->buildArmature(displayData->path, dataName, "", atlasName);
    --_childBuilds;
    return child;
}

DisplayPair BaseFactory::_getSlotDisplay(const BuildArmaturePackage *package, DisplayData *displayData,
                                         DisplayData * /*rawDisplayData*/, const Slot *slot) const {
    const std::string atlasName = package != nullptr ? package->textureAtlasName : std::string();
    // The armature keeps the atlas of every texture its displays show.
    const auto retainAtlas = [slot](TextureData *texture) {
        if (texture != nullptr && slot->getArmature() != nullptr) {
            slot->getArmature()->_retain(texture->parent);
        }
        return texture;
    };
    switch (displayData->type) {
    case DisplayType::Image: {
        auto *image = static_cast<ImageDisplayData *>(displayData);
        image->texture = retainAtlas(_getTextureData(atlasName, image->path));
        return {slot->getRawDisplay(), DisplayType::Image};
    }
    case DisplayType::Mesh: {
        auto *mesh = static_cast<MeshDisplayData *>(displayData);
        mesh->texture = retainAtlas(_getTextureData(atlasName, mesh->path));
        return _isSupportMesh() ? DisplayPair{slot->getMeshDisplay(), DisplayType::Mesh}
                                : DisplayPair{slot->getRawDisplay(), DisplayType::Image};
    }
    case DisplayType::Armature: {
        Armature *child = _buildChildArmature(package, const_cast<Slot *>(slot), displayData);
        if (child != nullptr) {
            static_cast<ArmatureDisplayData *>(displayData)->armature = child->getArmatureData();
        }
        return {child, DisplayType::Armature};
    }
    case DisplayType::BoundingBox:
        break;
    }
    return {nullptr, DisplayType::BoundingBox};
}

DragonBonesData *BaseFactory::parseDragonBonesData(const char *rawData, const std::string &name, float scale) {
    OX_FAIL_IF(rawData == nullptr, nullptr, "dragonBones: no data to parse");
    OX_FAIL_IF(isBinary(rawData, std::strlen(rawData)), nullptr, "dragonBones: binary data needs its length");
    return parseDragonBonesData(rawData, std::strlen(rawData), name, scale);
}

DragonBonesData *BaseFactory::parseDragonBonesData(const char *rawData, std::size_t length, const std::string &name, float scale) {
    OX_FAIL_IF(rawData == nullptr, nullptr, "dragonBones: no data to parse");
    DataParser *parser = &_dataParser;
    if (isBinary(rawData, length)) {
        OX_FAIL_IF(_binaryParser == nullptr, nullptr, "dragonBones: no reader for binary data");
        parser = _binaryParser;
    }
    DragonBonesData *data = parser->parseDragonBonesData(rawData, length, scale);
    if (data == nullptr) {
        return nullptr;
    }
    const std::string key = name.empty() ? data->name : name;
    if (DragonBonesData *existing = getDragonBonesData(key)) {
        OX_LOGW("dragonBones: data \"%s\" is loaded already; the new copy is dropped", key.c_str());
        data->returnToPool();
        return existing;
    }
    addDragonBonesData(data, key);
    return data;
}

TextureAtlasData *BaseFactory::parseTextureAtlasData(const char *rawData, void *textureAtlas, const std::string &name, float scale) {
    OX_FAIL_IF(rawData == nullptr, nullptr, "dragonBones: no atlas to parse");
    TextureAtlasData *atlas = _buildTextureAtlasData(nullptr, nullptr);
    if (atlas == nullptr) {
        return nullptr;
    }
    if (!_dataParser.parseTextureAtlasData(rawData, std::strlen(rawData), *atlas, scale != 1.0F ? scale : 0.0F)) {
        atlas->returnToPool();
        return nullptr;
    }
    _buildTextureAtlasData(atlas, textureAtlas);
    addTextureAtlasData(atlas, name.empty() ? atlas->name : name);
    return atlas;
}

void BaseFactory::addDragonBonesData(DragonBonesData *data, const std::string &name) {
    if (data == nullptr) {
        return;
    }
    const std::string key = name.empty() ? data->name : name;
    const auto found = _dragonBonesDataMap.find(key);
    if (found != _dragonBonesDataMap.end()) {
        if (found->second != data) {
            OX_LOGW("dragonBones: data \"%s\" is loaded already", key.c_str());
        }
        return;
    }
    _dragonBonesDataMap.emplace(key, data);
}

void BaseFactory::removeDragonBonesData(const std::string &name, bool disposeData) {
    const auto found = _dragonBonesDataMap.find(name);
    if (found == _dragonBonesDataMap.end()) {
        return;
    }
    if (disposeData && found->second != nullptr) {
        found->second->returnWhenUnused();
    }
    _dragonBonesDataMap.erase(found);
}

void BaseFactory::addTextureAtlasData(TextureAtlasData *data, const std::string &name) {
    if (data == nullptr) {
        return;
    }
    auto &list = _textureAtlasDataMap[name.empty() ? data->name : name];
    if (std::find(list.begin(), list.end(), data) == list.end()) {
        list.push_back(data);
    }
}

void BaseFactory::removeTextureAtlasData(const std::string &name, bool disposeData) {
    const auto found = _textureAtlasDataMap.find(name);
    if (found == _textureAtlasDataMap.end()) {
        return;
    }
    if (disposeData) {
        for (TextureAtlasData *atlas : found->second) {
            atlas->returnWhenUnused();
        }
    }
    _textureAtlasDataMap.erase(found);
}

ArmatureData *BaseFactory::getArmatureData(const std::string &name, const std::string &dragonBonesName) const {
    BuildArmaturePackage package;
    return _fillBuildArmaturePackage(package, dragonBonesName, name, "", "") ? package.armature : nullptr;
}

void BaseFactory::clear(bool disposeData) {
    if (disposeData) {
        for (auto &entry : _dragonBonesDataMap) {
            entry.second->returnWhenUnused();
        }
        for (auto &entry : _textureAtlasDataMap) {
            for (TextureAtlasData *atlas : entry.second) {
                atlas->returnWhenUnused();
            }
        }
    }
    _dragonBonesDataMap.clear();
    _textureAtlasDataMap.clear();
}

Armature *BaseFactory::buildArmature(const std::string &armatureName, const std::string &dragonBonesName,
                                     const std::string &skinName, const std::string &textureAtlasName) {
    BuildArmaturePackage package;
    OX_WARN_FAIL_IF(!_fillBuildArmaturePackage(package, dragonBonesName, armatureName, skinName, textureAtlasName), nullptr,
                    "dragonBones: no armature \"%s\" in data \"%s\"", armatureName.c_str(), dragonBonesName.c_str());
    OX_FAIL_IF(_buildDepth >= kMaxChildDepth, nullptr,
               "dragonBones: child armatures nest deeper than %d; \"%s\" is not built", kMaxChildDepth,
               armatureName.c_str());
    Armature *armature = _buildArmature(package);
    if (armature == nullptr) {
        return nullptr;
    }
    ++_buildDepth;
    _buildBones(package, armature);
    const bool built = _buildSlots(package, armature);
    --_buildDepth;
    if (!built) {
        OX_LOGE("dragonBones: armature \"%s\" could not be built whole", armatureName.c_str());
        armature->dispose();
        return nullptr;
    }
    // An armature's own default actions are for its place in a parent's slot: a top-level one
    // starts still, and its owner plays what it wants.
    const bool isChild = _childBuilds > 0;
    for (ActionData *action : isChild ? package.armature->defaultActions : std::vector<ActionData *>{}) {
        auto *event = BaseObject::borrowObject<EventObject>();
        event->actionData = action;
        event->armature = armature;
        armature->_bufferAction(event, true);
    }
    armature->invalidUpdate("", true);
    armature->advanceTime(0.0F);
    return armature;
}

bool BaseFactory::replaceDisplay(Slot *slot, DisplayData *displayData, int displayIndex) const {
    if (slot == nullptr || slot->getArmature() == nullptr) {
        return false;
    }
    if (displayIndex < 0) {
        displayIndex = std::max(slot->getDisplayIndex(), 0);
    }
    if (!Slot::displayIndexFits(displayIndex)) return false;
    // The slot will show a display record of some export: its armature keeps that export.
    if (displayData != nullptr) {
        DragonBonesData *holder = DragonBonesData::holderOf(*displayData);
        OX_WARN_FAIL_IF(holder == nullptr, false,
                        "dragonBones: replaceDisplay refused for %s: no live export holds the display",
                        displayData->name.c_str());
        slot->getArmature()->_retain(holder);
    }
    slot->replaceDisplayData(displayData, displayIndex);
    std::vector<DisplayPair> list = slot->getDisplayList();
    const auto at = static_cast<std::size_t>(displayIndex);
    if (list.size() <= at) {
        list.resize(at + 1, {nullptr, DisplayType::Image});
    }
    list[at] = displayData != nullptr ? _getSlotDisplay(nullptr, displayData, displayData, slot) : DisplayPair{nullptr, DisplayType::Image};
    slot->setDisplayList(list);
    return true;
}

bool BaseFactory::replaceSlotDisplay(const std::string &dragonBonesName, const std::string &armatureName,
                                     const std::string &slotName, const std::string &displayName, Slot *slot,
                                     int displayIndex) const {
    BuildArmaturePackage package;
    if (slot == nullptr || !_fillBuildArmaturePackage(package, dragonBonesName, armatureName, "", "") || package.skin == nullptr) {
        return false;
    }
    DisplayData *display = package.skin->getDisplay(slotName, displayName);
    return display != nullptr && replaceDisplay(slot, display, displayIndex);
}

bool BaseFactory::replaceSlotDisplayList(const std::string &dragonBonesName, const std::string &armatureName,
                                         const std::string &slotName, Slot *slot) const {
    BuildArmaturePackage package;
    if (slot == nullptr || slot->getArmature() == nullptr ||
        !_fillBuildArmaturePackage(package, dragonBonesName, armatureName, "", "") || package.skin == nullptr) {
        return false;
    }
    const std::vector<DisplayData *> *displays = package.skin->getDisplays(slotName);
    if (displays == nullptr) {
        return false;
    }
    // The slot will show the export's display records: its armature keeps the export.
    slot->getArmature()->_retain(package.data);
    slot->setRawDisplayDatas(*displays);
    slot->setDisplayList(buildDisplayList(&package, *displays, slot));
    return true;
}

bool BaseFactory::replaceSkin(Armature *armature, SkinData *skin, bool isOverride, const std::vector<std::string> &exclude) const {
    if (armature == nullptr || skin == nullptr) {
        return false;
    }
    // The slots will show the skin's display records: the armature keeps the export owning them.
    DragonBonesData *holder = DragonBonesData::holderOf(*skin);
    OX_WARN_FAIL_IF(holder == nullptr, false,
                    "dragonBones: replaceSkin refused for %s: no live export holds the skin", skin->name.c_str());
    armature->_retain(holder);
    BuildArmaturePackage package;
    const DragonBonesData *owner = armature->getArmatureData() != nullptr ? armature->getArmatureData()->parent : nullptr;
    package.dataName = owner != nullptr ? owner->name : std::string();
    package.textureAtlasName = package.dataName;
    for (Slot *slot : armature->getSlots()) {
        if (std::find(exclude.begin(), exclude.end(), slot->getName()) != exclude.end()) {
            continue;
        }
        const std::vector<DisplayData *> *displays = skin->getDisplays(slot->getName());
        if (displays == nullptr && !isOverride) {
            continue;
        }
        const std::vector<DisplayData *> datas = displays != nullptr ? *displays : std::vector<DisplayData *>{};
        slot->setRawDisplayDatas(datas);
        slot->setDisplayList(buildDisplayList(&package, datas, slot));
    }
    return true;
}

bool BaseFactory::replaceAnimation(Armature *armature, ArmatureData *armatureData, bool isOverride) const {
    if (armature == nullptr || armatureData == nullptr || armature->getAnimation() == nullptr) {
        return false;
    }
    return armature->getAnimation()->setAnimations(*armatureData, isOverride);
}

DragonBonesData *BaseFactory::getDragonBonesData(const std::string &name) const {
    const auto found = _dragonBonesDataMap.find(name);
    return found != _dragonBonesDataMap.end() ? found->second : nullptr;
}

WorldClock *BaseFactory::getClock() const { return _dragonBones != nullptr ? _dragonBones->getClock() : nullptr; }

} // namespace dragonBones
