#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/BinaryDataParser.h"
#include "layers/dragonbones/Slot.h"

namespace dragonBones {

class Armature;
class DragonBones;
class TextureAtlasData;
class TextureData;
class WorldClock;

// Keeps parsed data and atlases by name and builds armatures from them. The engine's factory
// supplies the armature (with its proxy), slot and atlas classes through the three pure hooks.
class BaseFactory {
public:
    explicit BaseFactory(DragonBones *dragonBones = nullptr);
    virtual ~BaseFactory();
    // Whether any live factory keeps the data or atlas under a name.
    static bool anyKeeps(const BaseObject *record);
    BaseFactory(const BaseFactory &) = delete;
    BaseFactory &operator=(const BaseFactory &) = delete;

    // Searches every data for an armature, and every atlas for a texture, the named ones lack.
    bool autoSearch{false};

protected:
    virtual bool _isSupportMesh() const { return true; }
    virtual TextureData *_getTextureData(const std::string &textureAtlasName, const std::string &textureName) const;
    virtual bool _fillBuildArmaturePackage(BuildArmaturePackage &package, const std::string &dragonBonesName,
                                           const std::string &armatureName, const std::string &skinName,
                                           const std::string &textureAtlasName) const;
    virtual void _buildBones(const BuildArmaturePackage &package, Armature *armature) const;
    virtual bool _buildSlots(const BuildArmaturePackage &package, Armature *armature) const;
    virtual Armature *_buildChildArmature(const BuildArmaturePackage *package, Slot *slot, DisplayData *displayData) const;
    virtual DisplayPair _getSlotDisplay(const BuildArmaturePackage *package, DisplayData *displayData,
                                        DisplayData *rawDisplayData, const Slot *slot) const;
    // Called with a null atlas for a new, empty atlas of the engine's kind, then with the parsed
    // atlas and its texture.
    virtual TextureAtlasData *_buildTextureAtlasData(TextureAtlasData *textureAtlasData, void *textureAtlas) const = 0;
    virtual Armature *_buildArmature(const BuildArmaturePackage &dataPackage) const = 0;
    virtual Slot *_buildSlot(const BuildArmaturePackage &dataPackage, SlotData *slotData, Armature *armature) const = 0;

public:
    // JSON text, NUL-terminated. The data is added under name (its own name when empty); a name
    // already taken keeps its data, which is returned. Null on a bad file.
    virtual DragonBonesData *parseDragonBonesData(const char *rawData, const std::string &name = "", float scale = 1.0F);
    // Parses an atlas into the engine's atlas class and adds it under name (its own when empty).
    // A scale other than 1 replaces the file's.
    virtual TextureAtlasData *parseTextureAtlasData(const char *rawData, void *textureAtlas, const std::string &name = "",
                                                    float scale = 1.0F);
    virtual void addDragonBonesData(DragonBonesData *data, const std::string &name = "");
    virtual void removeDragonBonesData(const std::string &name, bool disposeData = true);
    virtual void addTextureAtlasData(TextureAtlasData *data, const std::string &name = "");
    virtual void removeTextureAtlasData(const std::string &name, bool disposeData = true);
    virtual ArmatureData *getArmatureData(const std::string &name, const std::string &dragonBonesName = "") const;
    // Empties both maps, returning the data and atlases to their pools when disposeData is set
    // (each once the last armature built with it is gone).
    virtual void clear(bool disposeData = true);
    // Null (with a log line) when the armature is not found or cannot be built whole.
    virtual Armature *buildArmature(const std::string &armatureName, const std::string &dragonBonesName = "",
                                    const std::string &skinName = "", const std::string &textureAtlasName = "");
    // These show display records of an export in a slot; the slot's armature keeps that export
    // (and the atlases of their textures) until it is cleared. replaceDisplay refuses (false) a
    // record no live export holds.
    virtual bool replaceDisplay(Slot *slot, DisplayData *displayData, int displayIndex = -1) const;
    virtual bool replaceSlotDisplay(const std::string &dragonBonesName, const std::string &armatureName,
                                    const std::string &slotName, const std::string &displayName, Slot *slot,
                                    int displayIndex = -1) const;
    virtual bool replaceSlotDisplayList(const std::string &dragonBonesName, const std::string &armatureName,
                                        const std::string &slotName, Slot *slot) const;
    // Gives every slot (but the excluded) the skin's displays; slots the skin lacks keep theirs
    // unless isOverride, which empties them. The armature keeps the export owning the skin until
    // it is cleared; false, with nothing changed, when no live export holds the skin.
    virtual bool replaceSkin(Armature *armature, SkinData *skin, bool isOverride = false,
                             const std::vector<std::string> &exclude = {}) const;
    virtual bool replaceAnimation(Armature *armature, ArmatureData *armatureData, bool isOverride = true) const;

    // Binary exports need their length; the JSON text path takes it too.
    DragonBonesData *parseDragonBonesData(const char *rawData, std::size_t length, const std::string &name, float scale);
    // The reader of binary exports (starting "DBDT"): our own unless another is set; null refuses them.
    void setBinaryParser(DataParser *parser) { _binaryParser = parser; }
    DragonBonesData *getDragonBonesData(const std::string &name) const;
    const std::map<std::string, DragonBonesData *> &getAllDragonBonesData() const { return _dragonBonesDataMap; }
    const std::map<std::string, std::vector<TextureAtlasData *>> &getAllTextureAtlasData() const { return _textureAtlasDataMap; }
    WorldClock *getClock() const;

protected:
    std::map<std::string, DragonBonesData *> _dragonBonesDataMap;
    std::map<std::string, std::vector<TextureAtlasData *>> _textureAtlasDataMap;
    DragonBones *_dragonBones;
    JSONDataParser _dataParser;
    BinaryDataParser _binaryDataParser;
    DataParser *_binaryParser{&_binaryDataParser};

private:
    std::vector<DisplayPair> buildDisplayList(const BuildArmaturePackage *package, const std::vector<DisplayData *> &datas,
                                              const Slot *slot) const;
    mutable int _buildDepth{0};
    mutable int _childBuilds{0}; // armatures being built for a slot (at build or by a display swap)
};

} // namespace dragonBones
