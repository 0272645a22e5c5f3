#include "gfx/agent/TextureAgent.h"

namespace ox::gfx {

TextureAgent::~TextureAgent() {
    if (!_ownsActor) {
        _actor = nullptr; // nothing to send: the base destructor skips a null actor
    }
}

void TextureAgent::doInit(const TextureInfo &info) {
    queueCall<labels::TextureInit>(deviceMessageQueue(), _actor, info);
}

void TextureAgent::doInit(const TextureViewInfo &info) {
    TextureViewInfo actorInfo = info;
    translateToActors(actorInfo);
    queueCall<labels::TextureViewInit>(deviceMessageQueue(), _actor, actorInfo);
}

void TextureAgent::doResize(uint32_t width, uint32_t height, uint32_t /*size*/) {
    queueCall<labels::TextureResize>(deviceMessageQueue(), _actor, width, height);
}

} // namespace ox::gfx
