#include "shading/programs/ProgramRecords.h"

namespace ox {

void IProgramInfo::copyFrom(const IShaderInfo &o) {
    // A template copied onto itself would lose its define records (its base list is empty).
    if (static_cast<const IShaderInfo *>(this) == &o) return;
    name = o.name;
    hash = o.hash;
    glsl4 = o.glsl4;
    glsl3 = o.glsl3;
    glsl1 = o.glsl1;
    builtins = o.builtins;
    defines.resize(o.defines.size());
    for (size_t i = 0; i < o.defines.size(); ++i) {
        const IDefineInfo &src = o.defines[i];
        IDefineRecord &dst = defines[i];
        dst.name = src.name;
        dst.type = src.type;
        dst.range = src.range;
        dst.options = src.options;
        dst.defaultVal = src.defaultVal;
    }
    blocks = o.blocks;
    samplerTextures = o.samplerTextures;
    attributes = o.attributes;
    samplers = o.samplers;
    textures = o.textures;
    buffers = o.buffers;
    images = o.images;
    subpassInputs = o.subpassInputs;
    descriptors = o.descriptors;
}

} // namespace ox
