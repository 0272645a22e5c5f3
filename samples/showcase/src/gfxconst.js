// The device's enumerator values the showcase uses (the gfx module passes enums as numbers).
'use strict';
module.exports = {
    Format: { RG32F: 21, RGB32F: 32, RGBA8: 35, RGBA32F: 44, DEPTH_STENCIL: 55 },
    TextureUsage: { TRANSFER_SRC: 0x1, TRANSFER_DST: 0x2, SAMPLED: 0x4, COLOR_ATTACHMENT: 0x10, DEPTH_STENCIL_ATTACHMENT: 0x20 },
    BufferUsage: { TRANSFER_DST: 0x2, INDEX: 0x4, VERTEX: 0x8, UNIFORM: 0x10 },
    MemoryUsage: { DEVICE: 0x1, HOST: 0x2 },
    DescriptorType: { UNIFORM_BUFFER: 0x1, SAMPLER_TEXTURE: 0x10 },
    Stage: { VERTEX: 0x1, FRAGMENT: 0x10 },
    Type: { FLOAT4: 16, MAT4: 25, SAMPLER2D: 28, SAMPLER_CUBE: 31 },
    LoadOp: { LOAD: 0, CLEAR: 1, DISCARD: 2 },
    StoreOp: { STORE: 0, DISCARD: 1 },
    Filter: { POINT: 1, LINEAR: 2 },
    Address: { WRAP: 0, CLAMP: 2 },
    Compare: { EQUAL: 2, LESS_EQUAL: 3, ALWAYS: 7 },
    StencilOp: { KEEP: 1, REPLACE: 2 },
    Blend: { ONE: 1, SRC_ALPHA: 2, ONE_MINUS_SRC_ALPHA: 4 },
    ColorMask: { NONE: 0, ALL: 0xF },
    CullMode: { NONE: 0 },
    TextureType: { TEX2D: 1 },
    Primitive: { TRIANGLE_LIST: 7 },
};
