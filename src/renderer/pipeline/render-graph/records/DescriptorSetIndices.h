#pragma once
// The descriptor set each update frequency of the render graph binds in a pipeline layout.

#include <cstdint>

namespace ox::render {

constexpr uint32_t PASS_SET = 0;
constexpr uint32_t BATCH_SET = 1;
constexpr uint32_t INSTANCE_SET = 2;
constexpr uint32_t PHASE_SET = 3;

} // namespace ox::render
