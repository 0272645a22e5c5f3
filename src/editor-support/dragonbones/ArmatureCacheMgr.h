#pragma once

#include <string>
#include <unordered_map>

#include "base/Ptr.h"
#include "editor-support/dragonbones/ArmatureCache.h"

namespace dragonBones {

// Shares armature caches between displays by armature key.
class ArmatureCacheMgr {
public:
    static ArmatureCacheMgr *getInstance();
    static void destroyInstance();
    static bool hasInstance() { return _instance != nullptr; }
    // A manager of its own, besides the process-wide one.
    ArmatureCacheMgr() { _caches.max_load_factor(1.0F); }

    ArmatureCache *buildArmatureCache(const std::string &armatureName, const std::string &armatureKey,
                                      const std::string &atlasUUID);
    // Every cache whose key contains the given key (every cache for an empty key).
    void removeArmatureCache(const std::string &armatureKey);
    std::size_t size() const { return _caches.size(); }

private:
    std::unordered_map<std::string, ox::IntrusivePtr<ArmatureCache>> _caches;
    static ArmatureCacheMgr *_instance;
};

} // namespace dragonBones
