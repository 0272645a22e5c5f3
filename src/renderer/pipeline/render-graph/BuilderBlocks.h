#pragma once

// The memory of builder objects. Script makes and frees dozens of builders every frame, each a
// small object of one of a few sizes: freed blocks are kept per size on the freeing thread (a
// bounded number of each) and handed to the next builder of that size, so a steady frame's
// builders take nothing from the heap. A thread's kept blocks go back to the heap when it ends.

#include <cstddef>

namespace ox::render {

void *takeBuilderBlock(std::size_t size);
void keepBuilderBlock(void *block, std::size_t size) noexcept;

} // namespace ox::render
