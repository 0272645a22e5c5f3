#include "gfx/base/GFXShader.h"

namespace ox::gfx {

// Every shader is numbered: cached pipeline states are keyed by it, so two variants of one pass
// on the same mesh layout and render pass keep apart.
Shader::Shader() : GFXObject(ObjectType::SHADER) { setTypedID(generateTypedID<Shader>()); }

Shader::~Shader() = default;

void Shader::initialize(const ShaderInfo &info) {
    cancelDeferredDestroy();
    _name = info.name;
    _stages = info.stages;
    _attributes = info.attributes;
    _blocks = info.blocks;
    _buffers = info.buffers;
    _samplerTextures = info.samplerTextures;
    _samplers = info.samplers;
    _textures = info.textures;
    _images = info.images;
    _subpassInputs = info.subpassInputs;
    _hash = info.hash;
    doInit(info);
}

void Shader::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _stages.clear();
    _attributes.clear();
    _blocks.clear();
    _buffers.clear();
    _samplerTextures.clear();
    _samplers.clear();
    _textures.clear();
    _images.clear();
    _subpassInputs.clear();
}

} // namespace ox::gfx
