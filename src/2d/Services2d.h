#pragma once

namespace ox {

// Lets the root make its 2D batcher.
void install2dServices();

} // namespace ox
