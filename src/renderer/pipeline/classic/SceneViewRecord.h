#pragma once
// Everything one camera's culling read of a scene, and everything the stages' walks read of the
// models it found, written down word by word: a scene that stands still gives the same words
// frame after frame, and then the render objects culling made and the queues the stages filled
// and sorted from them are the ones they would make again. Checking the words reads each model
// once and writes nothing, far less than culling, filling and sorting anew.
//
// Only values are compared, never what a pointer points to: an object freed and another made at
// its address with the same values gives the same lists, and those name the object that is there.
// Lists built from the words name only objects the scene holds while they match (its models, their
// sub-models and passes).

#include <cstdint>
#include <vector>

#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox {
namespace scene {
class Camera;
class Model;
class RenderScene;
} // namespace scene
namespace pipeline {

class PipelineSceneData;

class SceneViewRecord {
public:
    // What a model came to in culling: seen by the camera, casting into the shadow lists.
    static constexpr uint64_t SEEN = 1;
    static constexpr uint64_t CASTS = 2;

    // Whether culling `camera` over `scene` into `data` would read what it read when recorded, and
    // the render objects are still the ones it made then. `castsToLayers`: casters go to the
    // shadow lists.
    bool matches(const scene::RenderScene &scene, scene::Camera &camera, const PipelineSceneData &data,
                 bool castsToLayers);
    // The casters recorded, for the shadow lists culling fills each frame.
    const RenderObjectList &casters() const { return _casters; }

    // A recording, made while culling runs: the view (with the skybox) first, then every model of
    // the scene in culling's order with what it came to. finish() makes it the record; a recording
    // not finished, or with a model whose walk cannot be kept (instanced passes merge their data
    // every frame), matches nothing.
    void begin(const scene::RenderScene &scene, scene::Camera &camera, const PipelineSceneData &data,
               bool castsToLayers);
    void addModel(const scene::Model *model, uint64_t outcome);
    void finish(const PipelineSceneData &data, const RenderObjectList &casters);
    // Matches nothing until recorded again, which the next culling does.
    void forget() {
        _valid = false;
        _recording = false;
        _missesInARow = 0;
    }
    bool recording() const { return _recording; }
    // Whether a finished recording stands, and which: every recording finished has a number of its
    // own, so lists made from what one recorded are told from those of another.
    bool valid() const { return _valid; }
    uint64_t generation() const { return _generation; }
    // Whether every caster recorded was also seen, so that the record holds what the walks read
    // of each of them (their sub-models, passes and shaders).
    bool castersSeen() const { return _castersSeen; }
    // Moves on with every culling that found the scene as recorded, or recorded it: what the
    // record vouches for holds for the frame of that culling, not for frames culled without it.
    uint64_t confirmations() const { return _confirmations; }

    // Whether this frame's culling should record: after a frame whose inputs changed, a scene
    // that changes every frame would record every frame for nothing, so only the first misses in
    // a row and then one frame in MISSES_BETWEEN_RECORDINGS record.
    bool shouldRecord() const { return _missesInARow <= 2 || _missesInARow % MISSES_BETWEEN_RECORDINGS == 0; }
    static constexpr uint32_t MISSES_BETWEEN_RECORDINGS = 16;

private:
    std::vector<uint64_t> _words;
    RenderObjectList _casters;
    uint64_t _renderObjectsVersion{0};
    uint64_t _generation{0};
    bool _castersSeen{false};
    uint64_t _confirmations{0};
    uint32_t _missesInARow{0};
    bool _valid{false};
    bool _recording{false};
    bool _refused{false}; // by the recording under way
};

} // namespace pipeline
} // namespace ox
