#include "gfx/agent/TextureAgent.h"

namespace ox::gfx {

TextureAgent::~TextureAgent() {
    if (!_ownsActor) {
        _actor = nullptr; // nothing to send: the base destructor skips a null actor
    }
}

} // namespace ox::gfx
