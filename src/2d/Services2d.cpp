#include "2d/Services2d.h"

#include "2d/Batcher2d.h"

namespace ox {

void install2dServices() {
    services::renderServices().newBatcher2d = [](Root *root) -> services::Batcher2d * { return new Batcher2d(root); };
}

} // namespace ox
