#include "editor-support/dragonbones/ArmatureCacheMgr.h"

namespace dragonBones {

ArmatureCacheMgr *ArmatureCacheMgr::_instance = nullptr;

ArmatureCacheMgr *ArmatureCacheMgr::getInstance() {
    if (_instance == nullptr) {
        _instance = new ArmatureCacheMgr();
    }
    return _instance;
}

void ArmatureCacheMgr::destroyInstance() {
    delete _instance;
    _instance = nullptr;
}

ArmatureCache *ArmatureCacheMgr::buildArmatureCache(const std::string &armatureName, const std::string &armatureKey,
                                                    const std::string &atlasUUID) {
    ox::IntrusivePtr<ArmatureCache> &entry = _caches[armatureKey];
    if (entry == nullptr) {
        entry = new ArmatureCache(armatureName, armatureKey, atlasUUID);
    }
    return entry.get();
}

void ArmatureCacheMgr::removeArmatureCache(const std::string &armatureKey) {
    for (auto it = _caches.begin(); it != _caches.end();) {
        it = armatureKey.empty() || it->first.find(armatureKey) != std::string::npos ? _caches.erase(it) : std::next(it);
    }
}

} // namespace dragonBones
