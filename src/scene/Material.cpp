#include "scene/Material.h"

#include <algorithm>

#include "base/Debug.h"
#include "base/Log.h"
#include "core/Root.h"

namespace ox {

namespace {

template <typename Record, typename MergeFn>
void mergePerPass(std::vector<Record> &entries, const std::variant<Record, std::vector<Record>> &given,
                  size_t passCount, MergeFn merge) {
    if (const auto *one = std::get_if<Record>(&given)) {
        if (entries.size() < passCount) entries.resize(passCount);
        for (size_t i = 0; i < passCount; ++i) merge(entries[i], *one);
        return;
    }
    const auto &list = std::get<std::vector<Record>>(given);
    if (entries.size() < list.size()) entries.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) merge(entries[i], list[i]);
}

void mergeDefines(MacroRecord &entry, const MacroRecord &given) {
    for (const auto &[name, value] : given) entry[name] = value;
}

void mergeStates(IPassStates &entry, const IPassStates &given) { entry.overrides(IPassInfoFull(given)); }

void addMissing(MacroRecord &defines, const MacroRecord &from) {
    for (const auto &[name, value] : from) defines.emplace(name, value);
}

// A linear colour is squared into the block: x, y and z, alpha as it is.
Vec4 linearized(const MaterialProperty &value) {
    Vec4 v;
    if (const auto *c = std::get_if<Color>(&value)) v = c->toVec4();
    else if (const auto *p = std::get_if<Vec4>(&value)) v = *p;
    v.x *= v.x;
    v.y *= v.y;
    v.z *= v.z;
    return v;
}

// The first sampler type: handles of lower types name uniforms.
constexpr uint32_t FIRST_SAMPLER_TYPE = 26;

} // namespace

Material::Material() : _passes(std::make_shared<PassList>()) {}

Material::~Material() = default;

uint32_t Material::getHashForMaterial(Material *material) {
    if (!material) return 0;
    uint32_t hash = 0;
    for (const IntrusivePtr<scene::Pass> &pass : *material->_passes) {
        if (pass) hash ^= pass->getHash();
    }
    return hash;
}

bool Material::destroy() {
    doDestroy();
    return Asset::destroy();
}

void Material::onLoaded() { update(true); }

void Material::initDefault(const std::optional<std::string> &uuid) {
    Asset::initDefault(uuid);
    IMaterialInfo info;
    info.effectName = "builtin-unlit";
    info.defines = MacroRecord{{"USE_COLOR", true}};
    initialize(info);
    setProperty("mainColor", MaterialProperty(Color(255, 0, 255, 255)), -1);
}

bool Material::validate() const { return _effectAsset && !_effectAsset->isDefault && !_passes->empty(); }

void Material::recompileShaders(const MacroRecord & /*overrides*/, int32_t /*passIdx*/) {
    OX_LOGW("Shaders in material asset '%s' cannot be modified at runtime, please instantiate the material first.",
            getName().c_str());
}

void Material::overridePipelineStates(const IPassStates & /*overrides*/, int32_t /*passIdx*/) {
    OX_LOGW("Pipeline states in material asset '%s' cannot be modified at runtime, please instantiate the material "
            "first.",
            getName().c_str());
}

std::vector<IPassInfoFull> *Material::techniquePasses() const {
    if (!_effectAsset || _techIdx >= _effectAsset->techniques.size()) return nullptr;
    return &_effectAsset->techniques[_techIdx].passes;
}

std::string Material::getEffectName() const { return _effectAsset ? _effectAsset->getName() : std::string(); }

void Material::initialize(const IMaterialInfo &info) {
    if (!_passes->empty()) {
        debug::warnID(12005);
        return;
    }
    _defines.clear();
    _states.clear();
    _propsInternal.clear();
    fillInfo(info);
    update(true);
}

void Material::fillInfo(const IMaterialInfo &info) {
    if (info.technique) _techIdx = *info.technique;
    if (info.effectAsset) {
        _effectAsset = info.effectAsset;
    } else if (info.effectName) {
        _effectAsset = EffectAsset::get(*info.effectName);
    }
    // A technique the effect lacks has no passes.
    const std::vector<IPassInfoFull> *passes = techniquePasses();
    const size_t passCount = passes ? passes->size() : (_effectAsset ? 0 : 1);
    if (info.defines) mergePerPass(_defines, *info.defines, passCount, mergeDefines);
    if (info.states) mergePerPass(_states, *info.states, passCount, mergeStates);
}

void Material::update(bool keepProps) {
    if (_effectAsset) {
        *_passes = createPasses();
        scene::passPhasesChanged();
        const std::vector<IPassInfoFull> *descriptions = techniquePasses();
        _propsInternal.resize(descriptions ? descriptions->size() : 0);
        if (keepProps) {
            for (size_t i = 0; i < _passes->size(); ++i) {
                scene::Pass *pass = (*_passes)[i];
                if (!pass) continue;
                if (i >= _propsInternal.size()) _propsInternal.resize(i + 1);
                const int32_t propertyIndex = pass->getPropertyIndex();
                if (propertyIndex >= 0 && static_cast<size_t>(propertyIndex) < _propsInternal.size() &&
                    static_cast<size_t>(propertyIndex) != i) {
                    _propsInternal[i] = _propsInternal[static_cast<size_t>(propertyIndex)];
                }
                for (const auto &[name, value] : _propsInternal[i]) uploadProperty(pass, name, value);
            }
        }
    }
    emit<PassesUpdated>();
    _hash = getHashForMaterial(this);
}

Material::PassList Material::createPasses() {
    PassList created;
    std::vector<IPassInfoFull> *descriptions = techniquePasses();
    if (!descriptions) return created;
    for (size_t i = 0; i < descriptions->size(); ++i) {
        IPassInfoFull &desc = (*descriptions)[i];
        desc.passIndex = static_cast<int32_t>(i);
        if (i >= _defines.size()) _defines.resize(i + 1);
        desc.defines = _defines[i];
        if (i >= _states.size()) _states.resize(i + 1);
        desc.stateOverrides = _states[i];
        if (desc.propertyIndex && *desc.propertyIndex >= 0 &&
            static_cast<size_t>(*desc.propertyIndex) < _defines.size()) {
            addMissing(desc.defines, _defines[static_cast<size_t>(*desc.propertyIndex)]);
        }
        if (desc.embeddedMacros) addMissing(desc.defines, *desc.embeddedMacros);
        if (desc.switch_ && desc.defines.count(*desc.switch_) == 0) continue;
        IntrusivePtr<scene::Pass> pass(new scene::Pass(Root::getInstance()));
        // A pass whose program is unknown is left out; its initialisation said why.
        if (pass->initialize(desc)) created.push_back(pass);
    }
    return created;
}

void Material::copy(const Material *source, const IMaterialInfo &overrides) {
    if (!source) return;
    _techIdx = source->_techIdx;
    if (source != this) {
        _propsInternal = source->_propsInternal;
        _defines = source->_defines;
        _states = source->_states;
        _effectAsset = source->_effectAsset;
    }
    if (overrides.effectAsset || overrides.effectName || overrides.technique || overrides.defines || overrides.states) {
        fillInfo(overrides);
    }
    update(true);
}

void Material::setProperty(const std::string &name, const MaterialPropertyVariant &value, int32_t passIdx) {
    auto store = [&](scene::Pass *pass) {
        const int32_t index = pass->getPropertyIndex();
        if (index >= 0 && static_cast<size_t>(index) < _propsInternal.size()) {
            _propsInternal[static_cast<size_t>(index)][name] = value;
        }
    };
    if (passIdx == -1) {
        bool accepted = false;
        for (const IntrusivePtr<scene::Pass> &pass : *_passes) {
            if (uploadProperty(pass, name, value)) {
                store(pass);
                accepted = true;
            }
        }
        if (!accepted) OX_LOGW("illegal property name: %s.", name.c_str());
        return;
    }
    OX_WARN_FAIL_IF(static_cast<uint32_t>(passIdx) >= _passes->size(), , "illegal pass index: %d.", passIdx);
    scene::Pass *pass = (*_passes)[static_cast<size_t>(passIdx)];
    if (uploadProperty(pass, name, value)) {
        store(pass);
    } else {
        OX_LOGW("illegal property name: %s.", name.c_str());
    }
}

bool Material::uploadProperty(scene::Pass *pass, const std::string &name, const MaterialPropertyVariant &value) {
    if (!pass) return false;
    const uint32_t handle = pass->getHandle(name);
    if (handle == 0) return false;
    const auto *list = std::get_if<MaterialPropertyList>(&value);
    const auto *single = std::get_if<MaterialProperty>(&value);
    if (scene::Pass::getTypeFromHandle(handle) < FIRST_SAMPLER_TYPE) {
        if (list) {
            pass->setUniformArray(handle, *list);
        } else if (single) {
            auto prop = pass->getProperties().find(name);
            if (prop != pass->getProperties().end() && prop->second.linear) {
                pass->setUniform(handle, MaterialProperty(linearized(*single)));
            } else {
                pass->setUniform(handle, *single);
            }
        } else {
            pass->resetUniform(name);
        }
        return true;
    }
    if (list) {
        // A texture array has the handle's element count; binds past it would only be refused.
        const size_t count = std::min<size_t>(list->size(), std::max<uint32_t>(scene::Pass::getCountFromHandle(handle), 1));
        for (size_t i = 0; i < count; ++i) bindTexture(pass, handle, (*list)[i], static_cast<uint32_t>(i));
    } else if (single) {
        bindTexture(pass, handle, *single, 0);
    } else {
        pass->resetTexture(name);
    }
    return true;
}

void Material::bindTexture(scene::Pass *pass, uint32_t handle, const MaterialProperty &value, uint32_t index) {
    if (!pass) return;
    const uint32_t binding = scene::Pass::getBindingFromHandle(handle);
    if (const auto *asset = std::get_if<IntrusivePtr<TextureBase>>(&value)) {
        TextureBase *texture = asset->get();
        gfx::Texture *gfxTexture = texture ? texture->getGFXTexture() : nullptr;
        OX_WARN_FAIL_IF(!gfxTexture, ,
                        "Material(%p, %s)::bindTexture failed, texture is nullptr", static_cast<void *>(this),
                        _uuid.c_str());
        OX_WARN_FAIL_IF(gfxTexture->getWidth() == 0 || gfxTexture->getHeight() == 0, ,
                        "Material(%p, %s)::bindTexture failed, texture size is 0", static_cast<void *>(this),
                        _uuid.c_str());
        pass->bindTexture(binding, gfxTexture, index);
        pass->bindSampler(binding, texture->getGFXSampler(), index);
    } else if (const auto *raw = std::get_if<IntrusivePtr<gfx::Texture>>(&value)) {
        pass->bindTexture(binding, raw->get(), index);
    }
}

const MaterialPropertyVariant *Material::getProperty(const std::string &name, int32_t passIdx) const {
    if (passIdx == -1) {
        for (const PropertyTable &table : _propsInternal) {
            auto found = table.find(name);
            if (found != table.end()) return &found->second;
        }
        return nullptr;
    }
    OX_WARN_FAIL_IF(static_cast<uint32_t>(passIdx) >= _propsInternal.size(), nullptr,
                    "illegal pass index: %d.", passIdx);
    if (static_cast<size_t>(passIdx) >= _passes->size() || !(*_passes)[static_cast<size_t>(passIdx)]) return nullptr;
    const int32_t index = (*_passes)[static_cast<size_t>(passIdx)]->getPropertyIndex();
    if (index < 0 || static_cast<size_t>(index) >= _propsInternal.size()) return nullptr;
    const PropertyTable &table = _propsInternal[static_cast<size_t>(index)];
    auto found = table.find(name);
    return found != table.end() ? &found->second : nullptr;
}

void Material::resetUniforms(bool clearPasses) {
    _propsInternal.resize(_passes->size());
    if (!clearPasses) return;
    for (const IntrusivePtr<scene::Pass> &pass : *_passes) {
        if (!pass) continue;
        pass->resetUBOs();
        pass->resetTextures();
    }
}

void Material::doDestroy() {
    for (const IntrusivePtr<scene::Pass> &pass : *_passes) {
        if (pass) pass->destroy();
    }
    _passes->clear();
    scene::passPhasesChanged();
    emit<PassesUpdated>();
}

} // namespace ox
