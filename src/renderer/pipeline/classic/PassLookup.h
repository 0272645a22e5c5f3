#pragma once
// What queues ask of a sub-model's passes when they sort it in.

#include <cstdint>

#include "scene/SubModel.h"

namespace ox::pipeline {

// A pass's batching scheme: drawn one by one, or merged into the pass's instanced buffers.
inline constexpr uint32_t BATCHING_NONE = 0;
inline constexpr uint32_t BATCHING_INSTANCING = 1;
inline constexpr uint32_t NO_PASS = 0xFFFFFFFFU;

// The index of the sub-model's first pass in the phase, or NO_PASS.
inline uint32_t firstPassOfPhase(const scene::SubModel &subModel, uint32_t phaseID) {
    static_assert(scene::SubModel::NO_PASS == NO_PASS);
    return subModel.firstPassOfPhase(phaseID);
}

} // namespace ox::pipeline
