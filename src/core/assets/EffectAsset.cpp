#include "core/assets/EffectAsset.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "base/Log.h"
#include "base/Debug.h"
#include "base/ProcessLifetime.h"
#include "platform/BaseEngine.h"

namespace ox {

namespace {

EffectAsset::RegisteredEffectAssetMap &registry() {
    static ProcessLifetime<EffectAsset::RegisteredEffectAssetMap> effects;
    return *effects;
}

bool layoutValid = true;
EffectProgramLibrary *programLibrary = nullptr;

const std::vector<std::string> &legacyBuiltinNames() {
    static const std::vector<std::string> names{
        "planar-shadow", "skybox",   "deferred-lighting", "bloom",           "copy-pass",         "post-process",
        "profiler",      "splash-screen", "standard",     "unlit",           "sprite",            "particle",
        "particle-gpu",  "particle-trail", "billboard",   "terrain",         "graphics",          "clear-stencil",
        "spine",         "occlusion-query", "geometry-renderer", "debug-renderer"};
    return names;
}

std::shared_ptr<BaseEngine> currentEngine() { return BaseEngine::getCurrent(); }

// The values of one combination entry as macro values, in list order.
std::vector<MacroValue> infoValues(const IPreCompileInfoValueType &value) {
    std::vector<MacroValue> out;
    if (const auto *bools = std::get_if<std::vector<bool>>(&value)) {
        for (bool b : *bools) out.emplace_back(b);
    } else if (const auto *ints = std::get_if<std::vector<int32_t>>(&value)) {
        for (int32_t i : *ints) out.emplace_back(i);
    } else if (const auto *texts = std::get_if<std::vector<std::string>>(&value)) {
        for (const auto &t : *texts) out.emplace_back(t);
    }
    return out;
}

// The number of records combineRecords makes of a combination, counted the way it combines
// and held at SIZE_MAX instead of wrapping.
size_t combinationCount(const IPreCompileInfo &combination) {
    size_t count = 0;
    for (const auto &[key, value] : combination) {
        const size_t n = std::visit(
            [](const auto &list) -> size_t {
                if constexpr (std::is_same_v<std::decay_t<decltype(list)>, std::monostate>) {
                    return 0;
                } else {
                    return list.size();
                }
            },
            value);
        if (count == 0) {
            count = n;
        } else {
            count = n != 0 && count > SIZE_MAX / n ? SIZE_MAX : count * n;
        }
    }
    return count;
}

} // namespace

EffectAsset::~EffectAsset() {
    dropStartListener();
    combinations.clear();
    shaders.clear();
    techniques.clear();
}

void EffectAsset::registerAsset(EffectAsset *asset) {
    if (!asset) return;
    registry().try_emplace(asset->getName(), asset);
    layoutValid = false;
}

void EffectAsset::remove(const std::string &nameOrUuid) {
    auto &effects = registry();
    if (const auto it = effects.find(nameOrUuid); it != effects.end() && it->second->getName() == nameOrUuid) {
        effects.erase(it);
        return;
    }
    const auto byUuid = std::find_if(effects.begin(), effects.end(),
                                     [&](const auto &entry) { return entry.second->getUuid() == nameOrUuid; });
    if (byUuid != effects.end()) effects.erase(byUuid);
}

void EffectAsset::remove(EffectAsset *asset) {
    if (!asset) return;
    auto &effects = registry();
    if (const auto it = effects.find(asset->getName()); it != effects.end() && it->second.get() == asset) {
        effects.erase(it);
    }
}

EffectAsset *EffectAsset::get(const std::string &nameOrUuid) {
    auto &effects = registry();
    if (const auto it = effects.find(nameOrUuid); it != effects.end()) return it->second.get();
    for (const auto &[name, effect] : effects) {
        if (effect->getUuid() == nameOrUuid) return effect.get();
    }
    const auto &legacy = legacyBuiltinNames();
    if (std::find(legacy.begin(), legacy.end(), nameOrUuid) != legacy.end()) debug::warnID(16101, nameOrUuid);
    return nullptr;
}

const EffectAsset::RegisteredEffectAssetMap &EffectAsset::getAll() { return registry(); }
bool EffectAsset::isLayoutValid() { return layoutValid; }
void EffectAsset::setLayoutValid() { layoutValid = true; }

void EffectAsset::setProgramLibrary(EffectProgramLibrary *library) { programLibrary = library; }
EffectProgramLibrary *EffectAsset::getProgramLibrary() { return programLibrary; }

bool EffectAsset::destroy() {
    remove(this);
    // Always, not only after the engine's start: a pending start listener must not reach a
    // destroyed effect.
    dropStartListener();
    return Asset::destroy();
}

void EffectAsset::dropStartListener() {
    if (engineEventId == 0) return;
    if (const auto engine = _listenedEngine.lock()) engine->removeStatusChangeListener(static_cast<int32_t>(engineEventId));
    engineEventId = 0;
    _listenedEngine.reset();
}

void EffectAsset::initDefault(const std::optional<std::string> &uuid) {
    Asset::initDefault(uuid);
    EffectAsset *effect = get("builtin-unlit");
    setName("builtin-unlit");
    if (effect && effect != this) {
        shaders = effect->shaders;
        combinations = effect->combinations;
        techniques = effect->techniques;
    }
}

bool EffectAsset::validate() const { return !techniques.empty() && !shaders.empty(); }

void EffectAsset::onLoaded() {
    // The installed library hands the effect on to the render graph's when one is active.
    if (programLibrary) {
        programLibrary->registerEffect(this);
    } else {
        OX_LOGE("EffectAsset: no program library for effect %s", getName().c_str());
    }
    registerAsset(this);

    const auto engine = currentEngine();
    OX_WARN_FAIL_IF(!engine, , "EffectAsset: no engine, effect %s is not precompiled", getName().c_str());
    if (engine->isInited()) {
        precompile();
        return;
    }
    dropStartListener();
    const int32_t id = engine->addStatusChangeListener([this](BaseEngine *, BaseEngine::EngineStatus status) {
        if (status == BaseEngine::EngineStatus::ON_START) precompile();
    });
    engineEventId = static_cast<uint32_t>(id);
    _listenedEngine = engine;
}

void EffectAsset::precompile() {
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (i >= combinations.size() || combinations[i].empty()) continue;
        if (!programLibrary) continue;
        const size_t count = combinationCount(combinations[i]);
        if (count > MAX_PRECOMPILED_VARIANTS) {
            OX_LOGE("EffectAsset: %s asks to precompile %zu variants of %s, more than %zu: none is precompiled",
                    getName().c_str(), count, shaders[i].name.c_str(), MAX_PRECOMPILED_VARIANTS);
            continue;
        }
        std::vector<MacroRecord> records = combineRecords({}, combinations[i], 0);
        for (auto &record : records) programLibrary->buildVariant(shaders[i].name, record);
    }
}

std::vector<MacroRecord> EffectAsset::generateRecords(const std::string &key, const IPreCompileInfoValueType &value) {
    std::vector<MacroRecord> out;
    for (auto &v : infoValues(value)) out.push_back(MacroRecord{{key, std::move(v)}});
    return out;
}

std::vector<MacroRecord> EffectAsset::insertInfoValue(const std::vector<MacroRecord> &records, const std::string &key,
                                                      const IPreCompileInfoValueType &value) {
    const std::vector<MacroValue> values = infoValues(value);
    std::vector<MacroRecord> out;
    out.reserve(records.size() * values.size());
    for (const auto &record : records) {
        for (const auto &v : values) {
            MacroRecord copy = record;
            copy[key] = v;
            out.push_back(std::move(copy));
        }
    }
    return out;
}

std::vector<MacroRecord> EffectAsset::combineRecords(const std::vector<MacroRecord> &records,
                                                     const IPreCompileInfo &combination, size_t position) {
    std::vector<MacroRecord> running = records;
    auto it = combination.begin();
    if (position >= combination.size()) return running;
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    for (; it != combination.end(); ++it) {
        running = running.empty() ? generateRecords(it->first, it->second)
                                  : insertInfoValue(running, it->first, it->second);
    }
    return running;
}

} // namespace ox
