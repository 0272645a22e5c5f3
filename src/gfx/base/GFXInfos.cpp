#include "gfx/base/GFXInfos.h"

#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

namespace {

uint32_t renderPassHash(const RenderPass *renderPass) { return renderPass ? renderPass->getHash() : 0; }

// Two absent textures match; a present one matches by native resource and hash.
bool sameContent(const Texture *a, const Texture *b) {
    if (!a || !b) return a == b;
    return a->getRaw() == b->getRaw() && a->getHash() == b->getHash();
}

} // namespace

uint32_t Hasher<FramebufferInfo>::operator()(const FramebufferInfo &v) const noexcept {
    auto seed = static_cast<uint32_t>(v.colorTextures.size());
    seed += v.depthStencilTexture ? 1 : 0;
    seed += v.depthStencilResolveTexture ? 1 : 0;
    for (const Texture *t : {v.depthStencilTexture, v.depthStencilResolveTexture}) {
        if (t) {
            seed = hashCombine(seed, t->getObjectID());
            seed = hashCombine(seed, t->getHash());
        }
    }
    for (const Texture *t : v.colorTextures) {
        seed = hashCombine(seed, t ? t->getObjectID() : 0);
        seed = hashCombine(seed, t ? t->getHash() : 0);
    }
    return hashCombine(seed, renderPassHash(v.renderPass));
}

bool FramebufferInfo::operator==(const FramebufferInfo &o) const {
    if (colorTextures != o.colorTextures || depthStencilTexture != o.depthStencilTexture) return false;
    for (size_t i = 0; i < colorTextures.size(); ++i) {
        if (!sameContent(colorTextures[i], o.colorTextures[i])) return false;
    }
    if ((renderPass == nullptr) != (o.renderPass == nullptr)) return false;
    if (renderPassHash(renderPass) != renderPassHash(o.renderPass)) return false;
    return sameContent(depthStencilTexture, o.depthStencilTexture);
}

uint32_t hashAttributes(const std::vector<Attribute> &attributes) {
    auto seed = static_cast<uint32_t>(attributes.size() * 6);
    for (const Attribute &a : attributes) {
        uint32_t nameHash = 0;
        for (char c : a.name) {
            nameHash = hashCombine(nameHash, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))));
        }
        seed = hashCombine(seed, nameHash);
        seed = hashCombine(seed, toNumber(a.format));
        seed = hashCombine(seed, a.isNormalized ? 1 : 0);
        seed = hashCombine(seed, a.stream);
        seed = hashCombine(seed, a.isInstanced ? 1 : 0);
        seed = hashCombine(seed, a.location);
    }
    return seed;
}

} // namespace ox::gfx
