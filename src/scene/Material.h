#pragma once
// The material asset: an effect and one of its techniques, per-pass defines and pipeline-state
// overrides, named property values, and one scene pass per pass of the technique. The pass list
// is one shared list whose contents are replaced on rebuild, so every holder sees the new passes.
// Shaders and states of an asset are fixed; per-object changes go through MaterialInstance.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/Ptr.h"
#include "base/TargetEvent.h"
#include "core/assets/Asset.h"
#include "core/assets/EffectAsset.h"
#include "core/assets/MaterialProperty.h"
#include "scene/Pass.h"

namespace ox {

class Material;

struct IMaterialInfo {
    EffectAsset *effectAsset{nullptr};
    std::optional<std::string> effectName;
    std::optional<uint32_t> technique;
    std::optional<std::variant<MacroRecord, std::vector<MacroRecord>>> defines;
    std::optional<std::variant<IPassStates, std::vector<IPassStates>>> states;
};

using MaterialEventSource = event::TargetEventSource<Material, 1>;

class Material : public Asset, public MaterialEventSource {
public:
    OX_DECLARE_TARGET_EVENT_AT(PassesUpdated, Material, 0);

    using PassList = std::vector<IntrusivePtr<scene::Pass>>;
    using SharedPassList = std::shared_ptr<PassList>;
    using PropertyTable = std::unordered_map<std::string, MaterialPropertyVariant>;

    // 0 for null, else the XOR of the current hashes of its passes.
    static uint32_t getHashForMaterial(Material *material);

    Material();
    ~Material() override;

    bool destroy() override;
    void onLoaded() override;
    using Asset::initDefault;
    void initDefault(const std::optional<std::string> &uuid) override;
    bool validate() const override;

    virtual void recompileShaders(const MacroRecord &overrides) { recompileShaders(overrides, -1); }
    virtual void recompileShaders(const MacroRecord &overrides, int32_t passIdx);
    virtual void overridePipelineStates(const IPassStates &overrides) { overridePipelineStates(overrides, -1); }
    virtual void overridePipelineStates(const IPassStates &overrides, int32_t passIdx);
    virtual Material *getParent() const { return nullptr; }
    virtual void doDestroy();
    virtual PassList createPasses();

    void initialize(const IMaterialInfo &info);
    void reset(const IMaterialInfo &info) { initialize(info); }
    void fillInfo(const IMaterialInfo &info);
    void update(bool keepProps = true);
    void copy(const Material *source, const IMaterialInfo &overrides = {});

    void setProperty(const std::string &name, const MaterialPropertyVariant &value, int32_t passIdx = -1);
    void setPropertyNull(const std::string &name, int32_t passIdx = -1);
    void setPropertyFloat32(const std::string &name, float value, int32_t passIdx = -1);
    void setPropertyInt32(const std::string &name, int32_t value, int32_t passIdx = -1);
    void setPropertyVec2(const std::string &name, const Vec2 &value, int32_t passIdx = -1);
    void setPropertyVec3(const std::string &name, const Vec3 &value, int32_t passIdx = -1);
    void setPropertyVec4(const std::string &name, const Vec4 &value, int32_t passIdx = -1);
    void setPropertyColor(const std::string &name, const Color &value, int32_t passIdx = -1);
    void setPropertyMat3(const std::string &name, const Mat3 &value, int32_t passIdx = -1);
    void setPropertyMat4(const std::string &name, const Mat4 &value, int32_t passIdx = -1);
    void setPropertyQuaternion(const std::string &name, const Quaternion &value, int32_t passIdx = -1);
    void setPropertyTextureBase(const std::string &name, TextureBase *value, int32_t passIdx = -1);
    void setPropertyGFXTexture(const std::string &name, gfx::Texture *value, int32_t passIdx = -1);
    void setPropertyFloat32Array(const std::string &name, const std::vector<float> &values, int32_t passIdx = -1);
    void setPropertyInt32Array(const std::string &name, const std::vector<int32_t> &values, int32_t passIdx = -1);
    void setPropertyVec2Array(const std::string &name, const std::vector<Vec2> &values, int32_t passIdx = -1);
    void setPropertyVec3Array(const std::string &name, const std::vector<Vec3> &values, int32_t passIdx = -1);
    void setPropertyVec4Array(const std::string &name, const std::vector<Vec4> &values, int32_t passIdx = -1);
    void setPropertyColorArray(const std::string &name, const std::vector<Color> &values, int32_t passIdx = -1);
    void setPropertyMat3Array(const std::string &name, const std::vector<Mat3> &values, int32_t passIdx = -1);
    void setPropertyMat4Array(const std::string &name, const std::vector<Mat4> &values, int32_t passIdx = -1);
    void setPropertyQuaternionArray(const std::string &name, const std::vector<Quaternion> &values,
                                    int32_t passIdx = -1);
    void setPropertyTextureBaseArray(const std::string &name, const std::vector<TextureBase *> &values,
                                     int32_t passIdx = -1);
    void setPropertyGFXTextureArray(const std::string &name, const std::vector<gfx::Texture *> &values,
                                    int32_t passIdx = -1);
    // The stored value, or null.
    const MaterialPropertyVariant *getProperty(const std::string &name, int32_t passIdx = -1) const;
    void resetUniforms(bool clearPasses = true);

    const SharedPassList &getPasses() const { return _passes; }
    EffectAsset *getEffectAsset() const { return _effectAsset; }
    void setEffectAsset(EffectAsset *effect) { _effectAsset = effect; }
    std::string getEffectName() const;
    uint32_t getTechniqueIndex() const { return _techIdx; }
    uint32_t getHash() const { return _hash; }

    IntrusivePtr<EffectAsset> _effectAsset;
    uint32_t _techIdx{0};
    std::vector<MacroRecord> _defines;
    std::vector<IPassStates> _states;
    std::vector<PropertyTable> _propsInternal;

protected:
    // The pass descriptions of technique _techIdx; null when the effect or technique is missing.
    std::vector<IPassInfoFull> *techniquePasses() const;
    bool uploadProperty(scene::Pass *pass, const std::string &name, const MaterialPropertyVariant &value);
    void bindTexture(scene::Pass *pass, uint32_t handle, const MaterialProperty &value, uint32_t index);

    SharedPassList _passes;
    uint32_t _hash{0};
};

} // namespace ox
