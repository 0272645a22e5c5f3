#include "renderer/pipeline/deferred/DeferredTargets.h"

#include "core/geometry/AABB.h"
#include "core/geometry/Sphere.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"

namespace ox::pipeline {

uint32_t scaled(const RenderPipeline &pipeline, uint32_t size, float scale) {
    const gfx::Device *device = pipeline.getDevice();
    return scaledSize(size, scale, device ? device->getCapabilities().maxTextureSize : 0);
}

framegraph::RenderTargetAttachment::Descriptor colorAttachment(gfx::LoadOp loadOp, const gfx::Color &clearColor,
                                                                gfx::AccessFlagBit begin, gfx::AccessFlagBit end) {
    framegraph::RenderTargetAttachment::Descriptor desc;
    desc.usage = framegraph::RenderTargetAttachment::Usage::COLOR;
    desc.slot = 0xFF;
    desc.writeMask = 0xFF;
    desc.loadOp = loadOp;
    desc.clearColor = clearColor;
    desc.clearDepth = 1.0F;
    desc.clearStencil = 0;
    desc.beginAccesses = begin;
    desc.endAccesses = end;
    return desc;
}

framegraph::RenderTargetAttachment::Descriptor depthAttachment(gfx::LoadOp loadOp, float clearDepth,
                                                                uint8_t clearStencil, gfx::AccessFlagBit begin,
                                                                gfx::AccessFlagBit end) {
    framegraph::RenderTargetAttachment::Descriptor desc;
    desc.usage = framegraph::RenderTargetAttachment::Usage::DEPTH_STENCIL;
    desc.slot = 0xFF;
    desc.writeMask = 0xFF;
    desc.loadOp = loadOp;
    desc.clearColor = gfx::Color{};
    desc.clearDepth = clearDepth;
    desc.clearStencil = clearStencil;
    desc.beginAccesses = begin;
    desc.endAccesses = end;
    return desc;
}

RenderStageInfo stageInfoWithTransparentQueue(const char *name, uint32_t priority) {
    RenderStageInfo stage;
    stage.name = name;
    stage.priority = priority;
    stage.tag = 0;
    IntrusivePtr<RenderQueueDesc> queue(new RenderQueueDesc());
    queue->isTransparent = true;
    queue->sortMode = 1;
    queue->stages = {"default"};
    stage.renderQueues = {queue};
    return stage;
}

void copyClearColor(const scene::Camera &camera, gfx::Color &out) {
    if (static_cast<uint32_t>(camera.clearFlag) & CLEAR_COLOR_BIT) {
        out.x = camera.clearColor.x;
        out.y = camera.clearColor.y;
        out.z = camera.clearColor.z;
    }
    out.w = camera.clearColor.w;
}


float lightIntensity(const scene::Light &light, bool hdr, float exposure, float meterScale) {
    if (light.type == scene::LightType::RANGED_DIRECTIONAL) {
        const auto &ranged = static_cast<const scene::RangedDirectionalLight &>(light);
        return hdr ? ranged.illuminanceHDR * exposure * meterScale : ranged.illuminanceLDR;
    }
    const auto &local = static_cast<const scene::LocalLight &>(light);
    return hdr ? local.luminanceHDR * exposure * meterScale : local.luminanceLDR;
}

void forEachVisibleLight(const scene::Camera &camera, const std::function<bool(const scene::Light &)> &visit) {
    const auto *scene = dynamic_cast<const scene::RenderScene *>(camera.scene);
    const geometry::Frustum *frustum = camera.getFrustum();
    if (!scene || !frustum) return;
    bool more = true;
    auto walkLocal = [&](const auto &lights) {
        for (const auto &light : lights) {
            if (!more) return;
            if (!light) continue;
            const geometry::Sphere sphere(light->position.x, light->position.y, light->position.z, light->range);
            if (sphere.sphereFrustum(*frustum)) more = visit(*light);
        }
    };
    walkLocal(scene->getSphereLights());
    walkLocal(scene->getSpotLights());
    walkLocal(scene->getPointLights());
    for (const auto &light : scene->getRangedDirLights()) {
        if (!more) return;
        if (!light || !light->node) continue;
        light->node->updateWorldTransform();
        const geometry::AABB unit(0.0F, 0.0F, 0.0F, 0.5F, 0.5F, 0.5F);
        geometry::AABB box;
        unit.transform(light->node->getWorldMatrix(), &box);
        if (box.aabbFrustum(*frustum)) more = visit(*light);
    }
}

} // namespace ox::pipeline
