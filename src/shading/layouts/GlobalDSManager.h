#pragma once
// Everything bound at the global set: its layout, the one global set every stage binds, one set
// of the same layout per light that casts its own shadow (each with a private shadow block at
// binding 2), two shared clamped samplers and a small zero-filled texture standing in for a
// missing one.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"

namespace ox {
namespace gfx {
class Buffer;
class DescriptorSet;
class DescriptorSetLayout;
class Device;
class Sampler;
class Texture;
} // namespace gfx
namespace scene {
class Light;
} // namespace scene
namespace pipeline {

class GlobalDSManager {
public:
    GlobalDSManager();
    virtual ~GlobalDSManager();
    GlobalDSManager(const GlobalDSManager &) = delete;
    GlobalDSManager &operator=(const GlobalDSManager &) = delete;

    // Fills both layout tables from the built-in descriptions; idempotent.
    static void setDescriptorSetLayout();

    void activate(gfx::Device *device);
    void destroy();

    // Into the global set and every per-light set, at array element 0; a null texture binds the
    // default texture.
    virtual void bindBuffer(uint32_t binding, gfx::Buffer *buffer);
    virtual void bindSampler(uint32_t binding, gfx::Sampler *sampler);
    virtual void bindTexture(uint32_t binding, gfx::Texture *texture);
    virtual void update();

    // The light's own set, made on first request from what the global set holds then.
    gfx::DescriptorSet *getOrCreateDescriptorSet(const scene::Light *light);

    gfx::Sampler *getLinearSampler() const { return _linearSampler; }
    gfx::Sampler *getPointSampler() const { return _pointSampler; }
    gfx::Texture *getDefaultTexture() const { return _defaultTexture; }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const { return _descriptorSetLayout; }
    gfx::DescriptorSet *getGlobalDescriptorSet() const { return _globalDescriptorSet; }
    const std::vector<IntrusivePtr<gfx::Buffer>> &getShadowBuffers() const { return _shadowBuffers; }
    size_t getLightSetCount() const { return _descriptorSetMap.size(); }

private:
    template <typename Bind>
    void forEachSet(Bind &&bind);

    gfx::Device *_device{nullptr};
    gfx::Sampler *_linearSampler{nullptr};
    gfx::Sampler *_pointSampler{nullptr};
    IntrusivePtr<gfx::Texture> _defaultTexture;
    IntrusivePtr<gfx::DescriptorSetLayout> _descriptorSetLayout;
    IntrusivePtr<gfx::DescriptorSet> _globalDescriptorSet;
    std::vector<IntrusivePtr<gfx::Buffer>> _shadowBuffers;
    std::unordered_map<const scene::Light *, IntrusivePtr<gfx::DescriptorSet>> _descriptorSetMap;
};

} // namespace pipeline
} // namespace ox
