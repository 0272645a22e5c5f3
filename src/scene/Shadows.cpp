#include "scene/Shadows.h"

#include <cmath>

#include "base/Log.h"
#include "core/scene-graph/Node.h"
#include "scene/GlobalMacro.h"
#include "scene/Material.h"
#include "scene/Pass.h"

namespace ox::scene {
namespace {

constexpr const char *SHADOW_TYPE_MACRO = "OX_SHADOW_TYPE";
constexpr const char *PLANAR_SHADOW_EFFECT = "pipeline/planar-shadow";
// The shadow flow allocates a square texture of this side; anything outside is a script error.
constexpr float MIN_SHADOW_MAP_SIZE = 1.0F;
constexpr float MAX_SHADOW_MAP_SIZE = 16384.0F;

Vec4 toFloats(const Color &c) {
    return {static_cast<float>(c.r) / 255.0F, static_cast<float>(c.g) / 255.0F, static_cast<float>(c.b) / 255.0F,
            static_cast<float>(c.a) / 255.0F};
}

IntrusivePtr<Material> newPlanarShadowMaterial(bool instancing) {
    IMaterialInfo info;
    info.effectName = PLANAR_SHADOW_EFFECT;
    if (instancing) info.defines = MacroRecord{{"USE_INSTANCING", true}};
    IntrusivePtr<Material> material(new Material());
    material->initialize(info);
    return material;
}

gfx::Shader *firstPassShader(const IntrusivePtr<Material> &material, const std::vector<IMacroPatch> &patches) {
    const auto &passes = material->getPasses();
    if (!passes || passes->empty()) return nullptr;
    return (*passes)[0]->getShaderVariant(patches);
}

void releaseMaterial(IntrusivePtr<Material> &material) {
    if (!material) return;
    material->destroy();
    material = nullptr;
}

} // namespace

Shadows::~Shadows() { destroy(); }

void Shadows::initialize(const ShadowsInfo &info) {
    enabled = info._enabled;
    activate();
    type = enabled ? info._type : ShadowType::NONE;
    activate();
    normal = info._normal;
    distance = info._distance;
    planeBias = info._planeBias;
    maxReceived = info._maxReceived;
    if (std::fabs(info._size.x - size.x) > 0.1F) {
        setShadowMapSize(info._size.x);
        shadowMapDirty = true;
    }
    setShadowColor(info._shadowColor);
}

void Shadows::setShadowTypeMacro(int32_t value) {
    render::PipelineRuntime *pipeline = activePipeline();
    if (!pipeline) return;
    // The root hears of every change of the kind, activation included: the models' shaders are
    // compiled with it, and nothing else tells them when script turns shadows on, off or to
    // another kind while they are drawn (they would keep the old kind's shaders).
    if (setGlobalMacro(*pipeline, SHADOW_TYPE_MACRO, value)) Root::getInstance()->onGlobalPipelineStateChanged();
}

void Shadows::activate() {
    if (!enabled) {
        setShadowTypeMacro(0);
    } else if (type == ShadowType::PLANAR) {
        updatePlanarInfo();
    } else {
        setShadowTypeMacro(2);
    }
}

void Shadows::updatePlanarInfo() {
    if (!material) createMaterial();
    if (!instancingMaterial) createInstanceMaterial();
    setShadowTypeMacro(1);
}

void Shadows::createMaterial() { material = newPlanarShadowMaterial(false); }

void Shadows::createInstanceMaterial() { instancingMaterial = newPlanarShadowMaterial(true); }

gfx::Shader *Shadows::getPlanarShader(const std::vector<IMacroPatch> &patches) {
    if (!material) createMaterial();
    return firstPassShader(material, patches);
}

gfx::Shader *Shadows::getPlanarInstanceShader(const std::vector<IMacroPatch> &patches) {
    if (!instancingMaterial) createInstanceMaterial();
    return firstPassShader(instancingMaterial, patches);
}

void Shadows::destroy() {
    releaseMaterial(material);
    releaseMaterial(instancingMaterial);
}

void Shadows::setEnabled(bool value) {
    enabled = value;
    activate();
}

void Shadows::setType(ShadowType value) {
    // Disabled shadows keep no kind: they stay NONE until enabled and given a type again.
    type = enabled ? value : ShadowType::NONE;
    activate();
}

void Shadows::setShadowColor(const Color &color) {
    shadowColor = color;
    shadowColor4f = toFloats(color);
}

void ShadowsInfo::activate(Shadows *resource) {
    _resource = resource;
    if (!resource) return;
    resource->initialize(*this);
    resource->activate();
}

void ShadowsInfo::setEnabled(bool value) {
    if (value == _enabled) return;
    _enabled = value;
    if (!_resource) return;
    _resource->setEnabled(value);
    if (value) _resource->setType(_type);
}

void ShadowsInfo::setType(ShadowType value) {
    _type = value;
    if (_resource) _resource->setType(value);
}

void ShadowsInfo::setShadowColor(const Color &color) {
    _shadowColor = color;
    if (_resource) _resource->setShadowColor(color);
}

void ShadowsInfo::setPlaneDirection(const Vec3 &value) { store(_normal, &Shadows::normal, value); }

void ShadowsInfo::setPlaneHeight(float value) { store(_distance, &Shadows::distance, value); }

void ShadowsInfo::setPlaneBias(float value) { store(_planeBias, &Shadows::planeBias, value); }

void ShadowsInfo::setMaxReceived(uint32_t value) { store(_maxReceived, &Shadows::maxReceived, value); }

void ShadowsInfo::setShadowMapSize(float value) {
    OX_WARN_FAIL_IF(!(value >= MIN_SHADOW_MAP_SIZE && value <= MAX_SHADOW_MAP_SIZE), ,
                    "ShadowsInfo: refused shadow map size %f", static_cast<double>(value));
    _size.set(value, value);
    if (!_resource) return;
    _resource->setShadowMapSize(value);
    _resource->shadowMapDirty = true;
}

void ShadowsInfo::setPlaneFromNode(Node *node) {
    OX_WARN_FAIL_IF(!node, , "ShadowsInfo: setPlaneFromNode needs a node");
    _normal.set(0.0F, 1.0F, 0.0F);
    _normal.transformQuat(node->getWorldRotation());
    _distance = _normal.dot(node->getWorldPosition());
}

} // namespace ox::scene
