#include "renderer/pipeline/classic/ReflectionProbeFlow.h"

#include <vector>

#include "base/Log.h"
#include "core/RenderServices.h"
#include "core/assets/RenderTexture.h"
#include "core/scene-graph/Node.h" // the probe holds its nodes
#include "renderer/pipeline/classic/ReflectionProbeStage.h"
#include "scene/ReflectionProbe.h"

namespace ox::pipeline {

namespace {

constexpr int32_t PROBE_PLANAR = 1;

gfx::Framebuffer *framebufferOf(const RenderTexture *texture) {
    services::RenderWindow *window = texture ? texture->getWindow() : nullptr;
    return window ? window->getFramebuffer() : nullptr;
}

} // namespace

const RenderFlowInfo &ReflectionProbeFlow::getInitializeInfo() {
    static const RenderFlowInfo info{"ReflectionProbeFlow", 0, 0, {}};
    return info;
}

ReflectionProbeFlow::ReflectionProbeFlow() = default;
ReflectionProbeFlow::~ReflectionProbeFlow() = default;

bool ReflectionProbeFlow::initialize(const RenderFlowInfo &info) {
    RenderFlow::initialize(info);
    if (_stages.empty()) {
        IntrusivePtr<ReflectionProbeStage> stage(new ReflectionProbeStage());
        stage->initialize(ReflectionProbeStage::getInitializeInfo());
        _stages.emplace_back(stage);
    }
    return true;
}

void ReflectionProbeFlow::render(scene::Camera *camera) {
    // A copy: drawing may enable or disable probes.
    const std::vector<scene::ReflectionProbe *> probes = scene::ReflectionProbeManager::getInstance()->getProbes();
    for (scene::ReflectionProbe *probe : probes) {
        if (probe && probe->needRender()) renderStage(camera, probe);
    }
}

void ReflectionProbeFlow::renderStage(scene::Camera *camera, scene::ReflectionProbe *probe) {
    if (!probe) return;
    for (const auto &stage : _stages) {
        auto *probeStage = dynamic_cast<ReflectionProbeStage *>(stage.get());
        if (!probeStage) continue;
        if (probe->probeType == PROBE_PLANAR) {
            // Drawn every frame: the flag stays set.
            probeStage->setUsage(framebufferOf(probe->realtimePlanarTexture), probe);
            probeStage->render(camera);
            continue;
        }
        // Every face needs its own target; a partial set would leave faces stale or drawn into
        // the wrong texture.
        if (probe->bakedCubeTextures.size() < static_cast<size_t>(scene::ReflectionProbe::FACE_COUNT)) {
            if (!probe->bakedCubeTextures.empty()) {
                OX_LOGW("ReflectionProbeFlow: cube probe %d has %zu of its six face textures; it is not drawn",
                        probe->getProbeId(), probe->bakedCubeTextures.size());
            }
            probe->setNeedRender(false);
            return;
        }
        for (int32_t face = 0; face < scene::ReflectionProbe::FACE_COUNT; ++face) {
            probe->updateCameraDir(face);
            probeStage->setUsage(framebufferOf(probe->bakedCubeTextures[static_cast<size_t>(face)]), probe);
            probeStage->render(camera);
        }
        probe->setNeedRender(false);
    }
}

} // namespace ox::pipeline
