#pragma once
// The effect asset: techniques, shaders and the define combinations to compile ahead of use,
// and the process-wide registry of loaded effects by name.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "core/assets/Asset.h"
#include "core/assets/EffectRecords.h"

namespace ox {

class BaseEngine;
class EffectAsset;

// The program library as the effect asset sees it. The library sits above the assets area, so
// it installs itself here while it exists (EffectAsset::setProgramLibrary).
class EffectProgramLibrary {
public:
    virtual ~EffectProgramLibrary() = default;
    virtual void registerEffect(EffectAsset *effect) = 0;
    // Builds (or finds) the variant of the program `name` for `defines` on the root's device
    // and pipeline; the library keeps the shader.
    virtual void buildVariant(const std::string &name, MacroRecord &defines) = 0;
};

class EffectAsset final : public Asset {
public:
    using RegisteredEffectAssetMap = std::unordered_map<std::string, IntrusivePtr<EffectAsset>>;

    EffectAsset() = default;
    ~EffectAsset() override;

    static void registerAsset(EffectAsset *asset);
    static void remove(const std::string &nameOrUuid);
    static void remove(EffectAsset *asset);
    static EffectAsset *get(const std::string &nameOrUuid);
    static const RegisteredEffectAssetMap &getAll();
    static bool isLayoutValid();
    static void setLayoutValid();

    static std::vector<MacroRecord> generateRecords(const std::string &key, const IPreCompileInfoValueType &value);
    static std::vector<MacroRecord> insertInfoValue(const std::vector<MacroRecord> &records, const std::string &key,
                                                    const IPreCompileInfoValueType &value);
    // More variants than this in one shader's combination are not precompiled: every one is a
    // shader compiled at start, and a few lists of values multiply past any memory.
    static constexpr size_t MAX_PRECOMPILED_VARIANTS = 1024;
    static std::vector<MacroRecord> combineRecords(const std::vector<MacroRecord> &records,
                                                   const IPreCompileInfo &combination, size_t position);

    // The classic program library the effects load into; null when there is none.
    static void setProgramLibrary(EffectProgramLibrary *library);
    static EffectProgramLibrary *getProgramLibrary();

    bool destroy() override;
    void onLoaded() override;
    using Asset::initDefault;
    void initDefault(const std::optional<std::string> &uuid) override;
    bool validate() const override;
    void precompile();

    bool hideInEditor{false};
    uint32_t engineEventId{0};
    std::vector<ITechniqueInfo> techniques;
    std::vector<IShaderInfo> shaders;
    std::vector<IPreCompileInfo> combinations;

private:
    void dropStartListener();

    std::weak_ptr<BaseEngine> _listenedEngine;
};

} // namespace ox
