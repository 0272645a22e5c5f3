#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "3d/MorphRendering.h"
#include "3d/MorphTextures.h"
#include "base/Log.h"
#include "core/RenderServices.h"
#include "core/assets/Mesh.h"
#include "gfx/base/GFXDescriptorSet.h"

namespace ox {

namespace {

constexpr float MIN_CPU_WEIGHT = 1.1920929e-7F; // 2^-23: smaller weights change nothing visible
constexpr uint32_t FIRST_GPU_UNFIT_TARGET_COUNT = 61;

using AttributeTextures = std::vector<std::pair<std::string, IntrusivePtr<MorphTexture>>>;

// One morphed attribute: per target, the byte offset of its displacements in the mesh data.
struct Displacements {
    std::string name;
    std::vector<uint32_t> offsets;
};

// Every target's view of every attribute, checked to hold 3 x vertexCount floats inside the data.
bool collectDisplacements(const SubMeshMorph &morph, uint32_t vertexCount, uint64_t dataEnd, size_t subMesh,
                          std::vector<Displacements> *out) {
    const uint64_t needed = uint64_t{vertexCount} * 3;
    for (size_t a = 0; a < morph.attributes.size(); ++a) {
        Displacements entry{morph.attributes[a], {}};
        for (const MorphTarget &target : morph.targets) {
            OX_FAIL_IF(a >= target.displacements.size(), false,
                       "Morph: sub-mesh %zu has a target without displacements of %s; it is drawn unmorphed", subMesh,
                       entry.name.c_str());
            const IMeshBufferView &view = target.displacements[a];
            OX_FAIL_IF(view.count < needed || view.offset + needed * 4 > dataEnd, false,
                       "Morph: sub-mesh %zu: displacements of %s hold fewer than %llu floats inside the data; "
                       "it is drawn unmorphed",
                       subMesh, entry.name.c_str(), static_cast<unsigned long long>(needed));
            entry.offsets.push_back(view.offset);
        }
        out->push_back(std::move(entry));
    }
    return true;
}

float readFloat(const uint8_t *bytes, uint64_t offset) {
    float value = 0.0F;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

uint32_t bindingOf(const std::string &attribute) {
    if (attribute == "a_position") return 8;
    if (attribute == "a_normal") return 9;
    if (attribute == "a_tangent") return 10;
    return 0;
}

void bindMorph(gfx::DescriptorSet *descriptorSet, const AttributeTextures &textures, const MorphUniforms &uniforms) {
    if (!descriptorSet) return;
    for (const auto &[name, texture] : textures) {
        const uint32_t binding = bindingOf(name);
        if (binding == 0) {
            OX_LOGW("Unexpected attribute!");
            continue;
        }
        texture->bindTo(descriptorSet, binding);
    }
    descriptorSet->bindBuffer(4, uniforms.getBuffer(), 0);
    descriptorSet->update();
}

const scene::IMacroPatch TEXTURE_PATCH{"OX_MORPH_TARGET_USE_TEXTURE", true};
const scene::IMacroPatch PRECOMPUTED_PATCH{"OX_MORPH_PRECOMPUTED", true};

// ---- GPU blending: all targets uploaded once, weights in the uniform block ----

class GpuComputing final : public SubMeshMorphRendering {
public:
    GpuComputing(gfx::Device *device, uint32_t vertexCount) : _device(device), _vertexCount(vertexCount) {}

    bool build(const std::vector<Displacements> &sources, const uint8_t *data) {
        const auto layout = morphTextureLayout(_device, uint64_t{targetCount} * _vertexCount);
        if (!layout) return false;
        _width = layout->width;
        _height = layout->height;
        for (const Displacements &source : sources) {
            IntrusivePtr<MorphTexture> texture = MorphTexture::create(_device, *layout);
            if (!texture) return false;
            float *floats = texture->floats();
            for (uint32_t t = 0; t < targetCount; ++t) {
                for (uint32_t v = 0; v < _vertexCount; ++v) {
                    const uint64_t from = source.offsets[t] + uint64_t{v} * 12;
                    float *entry = floats + (uint64_t{t} * _vertexCount + v) * 4;
                    for (uint32_t c = 0; c < 3; ++c) entry[c] = readFloat(data, from + c * 4);
                }
            }
            texture->upload();
            _textures.emplace_back(source.name, texture);
        }
        return true;
    }

    SubMeshMorphRenderingInstance *createInstance() override;

private:
    friend class GpuComputingRenderingInstance;
    gfx::Device *_device{nullptr};
    uint32_t _vertexCount{0};
    uint32_t _width{0};
    uint32_t _height{0};
    AttributeTextures _textures;
};

class GpuComputingRenderingInstance final : public SubMeshMorphRenderingInstance {
public:
    explicit GpuComputingRenderingInstance(GpuComputing *owner) : _owner(owner), _uniforms(new MorphUniforms(owner->_device)) {
        _uniforms->setTextureInfo(owner->_width, owner->_height, owner->_vertexCount);
        _uniforms->upload();
    }
    void setWeights(const std::vector<float> &weights) override {
        _uniforms->setWeights(weights, _owner->targetCount);
        _uniforms->upload();
    }
    std::vector<scene::IMacroPatch> requiredPatches() override { return {TEXTURE_PATCH}; }
    void adaptPipelineState(gfx::DescriptorSet *descriptorSet) override {
        bindMorph(descriptorSet, _owner->_textures, *_uniforms);
    }
    // The textures belong to the sub-mesh rendering; the block goes with the instance.
    void destroy() override {}

private:
    IntrusivePtr<GpuComputing> _owner;
    IntrusivePtr<MorphUniforms> _uniforms;
};

SubMeshMorphRenderingInstance *GpuComputing::createInstance() { return new GpuComputingRenderingInstance(this); }

// ---- CPU blending: each instance blends into textures of its own ----

class CpuComputing final : public SubMeshMorphRendering {
public:
    CpuComputing(gfx::Device *device, ArrayBuffer *data, uint32_t vertexCount, std::vector<Displacements> sources)
    : _device(device), _data(data), _vertexCount(vertexCount), _sources(std::move(sources)) {}

    SubMeshMorphRenderingInstance *createInstance() override;

private:
    friend class CpuComputingRenderingInstance;
    gfx::Device *_device{nullptr};
    IntrusivePtr<ArrayBuffer> _data; // the mesh data the offsets point into
    uint32_t _vertexCount{0};
    std::vector<Displacements> _sources;
};

class CpuComputingRenderingInstance final : public SubMeshMorphRenderingInstance {
public:
    explicit CpuComputingRenderingInstance(CpuComputing *owner) : _owner(owner), _uniforms(new MorphUniforms(owner->_device)) {}

    bool build() {
        const auto layout = morphTextureLayout(_owner->_device, _owner->_vertexCount);
        if (!layout) return false;
        for (const Displacements &source : _owner->_sources) {
            IntrusivePtr<MorphTexture> texture = MorphTexture::create(_owner->_device, *layout);
            if (!texture) return false;
            _textures.emplace_back(source.name, texture);
        }
        _uniforms->setTextureInfo(layout->width, layout->height, 0);
        _uniforms->upload();
        return true;
    }

    void setWeights(const std::vector<float> &weights) override {
        const uint8_t *data = _owner->_data->getData();
        const uint32_t vertexCount = _owner->_vertexCount;
        for (size_t a = 0; a < _textures.size(); ++a) {
            float *floats = _textures[a].second->floats();
            const std::vector<uint32_t> &offsets = _owner->_sources[a].offsets;
            for (size_t j = 0; j < offsets.size(); ++j) {
                const float w = j < weights.size() ? weights[j] : 0.0F;
                // The first target overwrites, even at weight 0, so old blends never linger.
                if (j > 0 && !(std::fabs(w) >= MIN_CPU_WEIGHT)) continue;
                for (uint32_t v = 0; v < vertexCount; ++v) {
                    float *entry = floats + uint64_t{v} * 4;
                    const uint64_t from = offsets[j] + uint64_t{v} * 12;
                    for (uint32_t c = 0; c < 3; ++c) {
                        const float d = readFloat(data, from + c * 4) * w;
                        entry[c] = j == 0 ? d : entry[c] + d;
                    }
                }
            }
            _textures[a].second->upload();
        }
    }
    std::vector<scene::IMacroPatch> requiredPatches() override { return {TEXTURE_PATCH, PRECOMPUTED_PATCH}; }
    void adaptPipelineState(gfx::DescriptorSet *descriptorSet) override { bindMorph(descriptorSet, _textures, *_uniforms); }
    void destroy() override {
        _uniforms->destroy();
        for (const auto &entry : _textures) entry.second->destroy();
    }

private:
    IntrusivePtr<CpuComputing> _owner;
    IntrusivePtr<MorphUniforms> _uniforms;
    AttributeTextures _textures;
};

SubMeshMorphRenderingInstance *CpuComputing::createInstance() {
    auto *instance = new CpuComputingRenderingInstance(this);
    if (instance->build()) return instance;
    delete instance;
    return nullptr;
}

// The strategy for one sub-mesh, or null (logged) when its morph data cannot be drawn.
SubMeshMorphRendering *buildSubMeshRendering(const Mesh &mesh, gfx::Device *device, const SubMeshMorph &morph,
                                             size_t subMesh) {
    const MeshStruct &layout = mesh.getStruct();
    ArrayBuffer *data = mesh.getData().buffer();
    if (!data) return nullptr;
    const uint64_t dataEnd = data->byteLength();
    const auto targetCount = static_cast<uint32_t>(morph.targets.size());
    std::vector<Displacements> sources;
    if (targetCount < FIRST_GPU_UNFIT_TARGET_COUNT) {
        const MeshSubMesh &primitive = layout.primitives[subMesh];
        if (primitive.vertexBundelIndices.empty() || primitive.vertexBundelIndices[0] >= layout.vertexBundles.size()) {
            return nullptr;
        }
        const uint32_t vertexCount = layout.vertexBundles[primitive.vertexBundelIndices[0]].view.count;
        if (!collectDisplacements(morph, vertexCount, dataEnd, subMesh, &sources)) return nullptr;
        auto *gpu = new GpuComputing(device, vertexCount);
        gpu->targetCount = targetCount;
        gpu->attributes = morph.attributes;
        if (gpu->build(sources, data->getData())) return gpu;
        delete gpu;
        return nullptr;
    }
    OX_FAIL_IF(morph.attributes.empty() || morph.targets[0].displacements.empty(), nullptr,
               "Morph: sub-mesh %zu has %u targets but no displacements to blend; it is drawn unmorphed", subMesh,
               targetCount);
    const uint32_t vertexCount = morph.targets[0].displacements[0].count / 3;
    if (!collectDisplacements(morph, vertexCount, dataEnd, subMesh, &sources)) return nullptr;
    auto *cpu = new CpuComputing(device, data, vertexCount, std::move(sources));
    cpu->targetCount = targetCount;
    cpu->attributes = morph.attributes;
    return cpu;
}

RenderingSubMesh *renderingSubMeshOf(Mesh &mesh, size_t primitive) {
    for (const auto &subMesh : mesh.getRenderingSubMeshes()) {
        if (subMesh->subMeshIdx() == primitive) return subMesh;
    }
    return nullptr;
}

} // namespace

StdMorphRendering::StdMorphRendering(Mesh *mesh, gfx::Device *device) {
    // Without a mesh there is nothing to morph, and without a device nothing to morph it with:
    // such a rendering makes instances that morph nothing.
    if (!mesh) return;
    const MeshStruct &layout = mesh->getStruct();
    _subMeshRenderings.resize(layout.primitives.size());
    if (!layout.morph || !device) return;
    const auto &subMeshMorphs = layout.morph->subMeshMorphs;
    for (size_t i = 0; i < subMeshMorphs.size() && i < _subMeshRenderings.size(); ++i) {
        if (!subMeshMorphs[i]) continue;
        mesh->initialize();
        RenderingSubMesh *subMesh = renderingSubMeshOf(*mesh, i);
        if (!subMesh) continue; // a primitive that is not drawn needs no morph
        SubMeshMorphRendering *rendering = buildSubMeshRendering(*mesh, device, *subMeshMorphs[i], i);
        if (!rendering) continue;
        _subMeshRenderings[i] = rendering;
        subMesh->enableVertexIdChannel(device);
    }
}

MorphRenderingInstance *StdMorphRendering::createInstance() { return new StdMorphRenderingInstance(this); }

StdMorphRenderingInstance::StdMorphRenderingInstance(StdMorphRendering *owner) : _owner(owner) {
    const auto &renderings = owner->getSubMeshRenderings();
    _subMeshInstances.resize(renderings.size());
    for (size_t i = 0; i < renderings.size(); ++i) {
        if (renderings[i]) _subMeshInstances[i] = renderings[i]->createInstance();
    }
}

SubMeshMorphRenderingInstance *StdMorphRenderingInstance::instanceAt(int32_t subMeshIndex) const {
    if (subMeshIndex < 0 || static_cast<size_t>(subMeshIndex) >= _subMeshInstances.size()) return nullptr;
    return _subMeshInstances[subMeshIndex];
}

void StdMorphRenderingInstance::setWeights(int32_t subMeshIndex, const std::vector<float> &weights) {
    if (SubMeshMorphRenderingInstance *instance = instanceAt(subMeshIndex)) instance->setWeights(weights);
}

void StdMorphRenderingInstance::adaptPipelineState(int32_t subMeshIndex, gfx::DescriptorSet *descriptorSet) {
    if (SubMeshMorphRenderingInstance *instance = instanceAt(subMeshIndex)) instance->adaptPipelineState(descriptorSet);
}

std::vector<scene::IMacroPatch> StdMorphRenderingInstance::requiredPatches(int32_t subMeshIndex) {
    SubMeshMorphRenderingInstance *instance = instanceAt(subMeshIndex);
    if (!instance) return {};
    const SubMeshMorphRendering &rendering = *_owner->getSubMeshRenderings()[subMeshIndex];
    std::vector<scene::IMacroPatch> patches{{"OX_USE_MORPH", true},
                                            {"OX_MORPH_TARGET_COUNT", static_cast<int32_t>(rendering.targetCount)}};
    const auto has = [&](const char *name) {
        return std::find(rendering.attributes.begin(), rendering.attributes.end(), name) != rendering.attributes.end();
    };
    if (has("a_position")) patches.push_back({"OX_MORPH_TARGET_HAS_POSITION", true});
    if (has("a_normal")) patches.push_back({"OX_MORPH_TARGET_HAS_NORMAL", true});
    if (has("a_tangent")) patches.push_back({"OX_MORPH_TARGET_HAS_TANGENT", true});
    for (auto &patch : instance->requiredPatches()) patches.push_back(std::move(patch));
    return patches;
}

void StdMorphRenderingInstance::destroy() {
    for (const auto &instance : _subMeshInstances) {
        if (instance) instance->destroy();
    }
}

MorphRendering *createMorphRendering(Mesh *mesh, gfx::Device *device) { return new StdMorphRendering(mesh, device); }

void installMorphRendering() { services::renderServices().createMorphRendering = createMorphRendering; }

} // namespace ox
