#include "renderer/gfx-agent/TextureAgent.h"

namespace ox::gfx {

TextureAgent::~TextureAgent() {
    if (!_ownsActor) {
        _actor = nullptr; // nothing to send: the base destructor skips a null actor
    }
}

void TextureAgent::doInit(const TextureInfo &info) {
    enqueueOrRun<labels::TextureInit>(deviceMessageQueue(), [actor = _actor, info] { actor->initialize(info); });
}

void TextureAgent::doInit(const TextureViewInfo &info) {
    TextureViewInfo actorInfo = info;
    translateToActors(actorInfo);
    enqueueOrRun<labels::TextureViewInit>(deviceMessageQueue(),
                                          [actor = _actor, actorInfo] { actor->initialize(actorInfo); });
}

void TextureAgent::doResize(uint32_t width, uint32_t height, uint32_t /*size*/) {
    enqueueOrRun<labels::TextureResize>(deviceMessageQueue(),
                                        [actor = _actor, width, height] { actor->resize(width, height); });
}

} // namespace ox::gfx
