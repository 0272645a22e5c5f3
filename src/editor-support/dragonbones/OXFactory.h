#pragma once

#include <string>

#include "editor-support/middleware/MiddlewareManager.h"
#include "layers/dragonbones/BaseFactory.h"

namespace dragonBones {

class Armature;
class DragonBones;
class OXArmatureDisplay;
class WorldClock;

// The engine's factory, one per process: loads data and atlases through the engine's files,
// builds armatures shown by OXArmatureDisplay with OXSlot slots, and is the middleware object
// through which the manager advances and renders the single world each frame.
class OXFactory : public BaseFactory, public ox::middleware::IMiddleware {
public:
    static OXFactory *getFactory();
    static bool isInit() { return _factory != nullptr; }
    // Takes the factory off the manager's list first, so no later pass reaches freed memory.
    static void destroyFactory();
    static WorldClock *getClock();

    OXFactory();
    ~OXFactory() override;

    DragonBones *getDragonBones() const { return _dragonBones; }
    void update(float dt) override;
    void render(float dt) override;
    void stopSchedule();
    void add(Armature *armature);
    void remove(Armature *armature);
    void setTimeScale(float timeScale);
    float getTimeScale() const;
    OXArmatureDisplay *getSoundEventManager() const;

    DragonBonesData *loadDragonBonesData(const std::string &filePath, const std::string &name = "", float scale = 1.0F);
    DragonBonesData *parseDragonBonesDataByPath(const std::string &pathOrContent, const std::string &name = "",
                                                float scale = 1.0F);
    DragonBonesData *getDragonBonesDataByUUID(const std::string &uuid) const;
    void removeDragonBonesDataByUUID(const std::string &uuid, bool disposeData = true);
    TextureAtlasData *loadTextureAtlasData(const std::string &filePath, const std::string &name = "", float scale = 1.0F);
    TextureAtlasData *getTextureAtlasDataByIndex(const std::string &name, int textureIndex) const;
    void removeTextureAtlasDataByIndex(const std::string &name, int textureIndex);
    OXArmatureDisplay *buildArmatureDisplay(const std::string &armatureName, const std::string &dragonBonesName = "",
                                            const std::string &skinName = "", const std::string &textureAtlasName = "");

protected:
    TextureAtlasData *_buildTextureAtlasData(TextureAtlasData *textureAtlasData, void *textureAtlas) const override;
    Armature *_buildArmature(const BuildArmaturePackage &dataPackage) const override;
    Slot *_buildSlot(const BuildArmaturePackage &dataPackage, SlotData *slotData, Armature *armature) const override;

private:
    DragonBonesData *parseFileBytes(const std::string &fullPath, const std::string &name, float scale);

    std::string _prevPath;
    static OXFactory *_factory;
    static DragonBones *_dragonBonesInstance;
    static OXArmatureDisplay *_soundEventManager;
};

} // namespace dragonBones
