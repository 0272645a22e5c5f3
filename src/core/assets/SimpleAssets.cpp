#include "core/assets/SimpleAssets.h"

#include "base/Log.h"
#include "core/scene-graph/Scene.h"

namespace ox {

void BufferAsset::setNativeAsset(const std::any &value) {
    auto *const *buffer = std::any_cast<ArrayBuffer *>(&value);
    // Script reaches this setter: a wrong value must not throw into the script engine.
    OX_FAIL_IF(!buffer, , "BufferAsset::setNativeAsset: the value is not an ArrayBuffer");
    _buffer = *buffer;
}

SceneAsset::SceneAsset() = default;
SceneAsset::~SceneAsset() = default;

void SceneAsset::setScene(Scene *scene) { _scene = scene; }

void SceneAsset::initDefault(const std::optional<std::string> &uuid) {
    Asset::initDefault(uuid);
    _scene = new Scene("New Scene");
}

} // namespace ox
