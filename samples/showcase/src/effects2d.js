// The 2D layer's effects, written here as shader text: a textured, vertex-coloured sprite
// blended over what is below, the same sprite writing only the stencil (a mask's shape), the
// sprite over the skeletons' vertex layout, and the
// full-target quad the batcher clears a mask's stencil with. Registered once with the program
// library; the clear material is handed to the built-in resources, where the batcher finds it.
'use strict';
var G = requireModule('src/gfxconst');

var SPRITE_VERT = [
    'layout(set = 0, binding = 1) uniform OXCamera {',
    '  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;',
    '  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;',
    '  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;',
    '  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;',
    '};',
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec2 a_texCoord;',
    'layout(location = 2) in vec4 a_color;',
    'layout(location = 0) out vec2 v_uv;',
    'layout(location = 1) out vec4 v_color;',
    'void main() {',
    '  v_uv = a_texCoord;',
    '  v_color = a_color;',
    '  gl_Position = ox_matViewProj * vec4(a_position, 1.0);',
    '}'].join('\n');

// The mask's pass discards the transparent texels so that its stencil takes the texture's shape.
var SPRITE_FRAG = [
    'layout(set = 2, binding = 12) uniform sampler2D ox_spriteTexture;',
    'layout(location = 0) in vec2 v_uv;',
    'layout(location = 1) in vec4 v_color;',
    'layout(location = 0) out vec4 fragColor;',
    'void main() {',
    '  vec4 c = v_color * texture(ox_spriteTexture, v_uv);',
    '#if ALPHA_TEST',
    '  if (c.a < 0.5) discard;',
    '#endif',
    '  fragColor = c;',
    '}'].join('\n');

var CLEAR_VERT = 'layout(location = 0) in vec3 a_position;\nvoid main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }';
var CLEAR_FRAG = 'layout(location = 0) out vec4 fragColor;\nvoid main() { fragColor = vec4(0.0); }';

// The model's and the material's inputs by rate, as the render graph's program library lays out
// their sets: the sprite's texture is the model's, at the binding the library gives it.
var UNBOUND = 0xFFFFFFFF;
function descriptors(localSamplers) {
    return [{ rate: 0, blocks: [], samplerTextures: (localSamplers || []).map(function (name) {
        return { binding: UNBOUND, name: name, type: G.Type.SAMPLER2D, count: 1, stageFlags: G.Stage.FRAGMENT };
    }) }, { rate: 1, blocks: [], samplerTextures: [] }];
}

// The colour comes as floats from the 2D layer's quads and as normalised bytes from the skeletons.
function spriteShader(program, hash, colourFormat) {
    return { name: program, hash: hash, glsl4: { vert: SPRITE_VERT, frag: SPRITE_FRAG }, descriptors: descriptors(['ox_spriteTexture']),
        builtins: { globals: { blocks: [{ name: 'OXCamera' }] }, locals: { samplerTextures: [{ name: 'ox_spriteTexture' }] } },
        defines: [{ name: 'ALPHA_TEST', type: 'boolean' }],
        attributes: [{ name: 'a_position', format: G.Format.RGB32F, location: 0 }, { name: 'a_texCoord', format: G.Format.RG32F, location: 1 },
            { name: 'a_color', format: colourFormat, isNormalized: colourFormat === G.Format.RGBA8, location: 2 }] };
}

var NO_DEPTH = { depthTest: false, depthWrite: false };
var NO_CULL = { cullMode: G.CullMode.NONE };
var ALPHA_BLEND = { targets: [{ blend: true, blendSrc: G.Blend.SRC_ALPHA, blendDst: G.Blend.ONE_MINUS_SRC_ALPHA,
    blendSrcAlpha: G.Blend.ONE, blendDstAlpha: G.Blend.ONE_MINUS_SRC_ALPHA }] };
var NO_COLOUR = { targets: [{ blendColorMask: G.ColorMask.NONE }] };

// name: [program, shader, blend, macros]
var EFFECTS = {
    sprite: ['showcase-sprite|sprite-vs:vert|sprite-fs:frag', 'sprite', ALPHA_BLEND, {}],
    mask: ['showcase-sprite|sprite-vs:vert|sprite-fs:frag', 'sprite', NO_COLOUR, { ALPHA_TEST: true }],
    skeleton: ['showcase-skeleton|sprite-vs:vert|sprite-fs:frag', 'skeleton', ALPHA_BLEND, {}],
    clear: ['showcase-clear-stencil|clear-vs:vert|clear-fs:frag', 'clear', NO_COLOUR, {}],
};

var made = null;

function effectOf(name, program, shader, blend) {
    var fx = new jsb.EffectAsset();
    fx.name = 'showcase/' + name;
    fx.shaders = [shader];
    fx.techniques = [{ name: 'default', passes: [{ program: program, phase: 'default', depthStencilState: NO_DEPTH,
        rasterizerState: NO_CULL, blendState: blend }] }];
    fx.onLoaded();
    return fx;
}

// The materials by name (sprite, mask, skeleton, clear), made on first use; with remake, made
// again (with their effects) from the program library in use now.
exports.materials = function (remake) {
    if (made && !remake) return made;
    var shaders = {
        sprite: spriteShader(EFFECTS.sprite[0], 7401, G.Format.RGBA32F),
        skeleton: spriteShader(EFFECTS.skeleton[0], 7403, G.Format.RGBA8),
        clear: { name: EFFECTS.clear[0], hash: 7402, glsl4: { vert: CLEAR_VERT, frag: CLEAR_FRAG },
            attributes: [{ name: 'a_position', format: G.Format.RGB32F, location: 0 }], descriptors: descriptors() },
    };
    // The built-in resources keep the first clear material handed to them: that one takes the
    // passes of the new one.
    var clear = made && made.clear;
    made = {};
    Object.keys(EFFECTS).forEach(function (name) {
        var e = EFFECTS[name];
        var material = new jsb.Material();
        material.initialize({ effectAsset: effectOf(name, e[0], shaders[e[1]], e[2]), defines: e[3] });
        made[name] = material;
    });
    if (clear) {
        clear.copy(made.clear);
        made.clear = clear;
    } else {
        jsb.BuiltinResMgr.getInstance().addAsset('default-clear-stencil', made.clear);
    }
    return made;
};
