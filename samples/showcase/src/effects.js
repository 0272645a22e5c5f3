// The showcase's effects, written as the engine's effect assets from shader text: a lit, textured
// surface (the main light with its cascaded shadow map, exponential fog, an additive pass per
// point light and a shadow-caster pass) and the sky the engine's skybox draws with. The engine
// looks the sky effect up by its name; the surface's name is the bundle's own.
'use strict';
var G = requireModule('src/gfxconst');

var CAMERA = [
    'layout(set = 0, binding = 1) uniform OXCamera {',
    '  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;',
    '  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;',
    '  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;',
    '  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;',
    '};'].join('\n');
var SHADOW = [
    'layout(set = 0, binding = 2) uniform OXShadow {',
    '  mat4 ox_matLightView; mat4 ox_matLightViewProj; vec4 ox_shadowInvProjDepthInfo; vec4 ox_shadowProjDepthInfo;',
    '  vec4 ox_shadowProjInfo; vec4 ox_shadowNFLSInfo; vec4 ox_shadowWHPBInfo; vec4 ox_shadowLPNNInfo;',
    '  vec4 ox_shadowColor; vec4 ox_planarNDInfo;',
    '};'].join('\n');
var CSM = [
    'layout(set = 0, binding = 3) uniform OXCSM {',
    '  vec4 ox_csmViewDir0[4]; vec4 ox_csmViewDir1[4]; vec4 ox_csmViewDir2[4]; vec4 ox_csmAtlas[4];',
    '  mat4 ox_matCSMViewProj[4]; vec4 ox_csmProjDepthInfo[4]; vec4 ox_csmProjInfo[4]; vec4 ox_csmSplitsInfo;',
    '};',
    'layout(set = 0, binding = 4) uniform sampler2D ox_shadowMap;'].join('\n');
var LOCAL = [
    'layout(set = 2, binding = 0) uniform OXLocal {',
    '  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;',
    '  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;',
    '  vec4 ox_reflectionProbeBlendData2;',
    '};'].join('\n');
var FORWARD_LIGHT = [
    'layout(set = 2, binding = 1) uniform OXForwardLight {',
    '  vec4 ox_lightPos; vec4 ox_lightColor; vec4 ox_lightSizeRangeAngle; vec4 ox_lightDir; vec4 ox_lightBoundingSizeVS;',
    '};'].join('\n');
var SURFACE = [
    'layout(set = 1, binding = 0) uniform Surface { vec4 mainColor; };',
    'layout(set = 1, binding = 1) uniform sampler2D mainTexture;'].join('\n');

var SURFACE_VERT = [CAMERA, LOCAL,
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec3 a_normal;',
    'layout(location = 2) in vec2 a_texCoord;',
    'layout(location = 0) out vec3 v_worldPos;',
    'layout(location = 1) out vec3 v_normal;',
    'layout(location = 2) out vec2 v_uv;',
    'void main() {',
    '  vec4 world = ox_matWorld * vec4(a_position, 1.0);',
    '  v_worldPos = world.xyz;',
    '  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;',
    '  v_uv = a_texCoord;',
    '  gl_Position = ox_matViewProj * world;',
    '}'].join('\n');

var SURFACE_IN = [SURFACE,
    'layout(location = 0) in vec3 v_worldPos;',
    'layout(location = 1) in vec3 v_normal;',
    'layout(location = 2) in vec2 v_uv;',
    'layout(location = 0) out vec4 fragColor;'].join('\n');

// The cascade is the first whose light-space box holds the point; its tile of the atlas is
// sampled with a 2x2 percentage-closer filter. Points outside every cascade are lit.
var SURFACE_FRAG = [CAMERA, SHADOW, CSM, SURFACE_IN,
    'float shadowFactor(vec3 world, float nDotL) {',
    '  if (ox_shadowWHPBInfo.x <= 0.0) return 1.0;',
    '  for (int i = 0; i < 4; ++i) {',
    '    vec4 clip = ox_matCSMViewProj[i] * vec4(world, 1.0);',
    '    vec3 ndc = clip.xyz / clip.w;',
    '    if (any(greaterThan(abs(ndc.xy), vec2(0.98))) || ndc.z < 0.0 || ndc.z > 1.0) continue;',
    '    vec2 tile = ndc.xy * ox_csmAtlas[i].xy + ox_csmAtlas[i].zw;',
    '    vec2 uv = vec2(tile.x * 0.5 + 0.5, 0.5 - tile.y * 0.5);',
    '    vec2 texel = 1.0 / ox_shadowWHPBInfo.xy;',
    '    float bias = 0.002 + 0.006 * (1.0 - nDotL);',
    '    float lit = 0.0;',
    '    for (int k = 0; k < 4; ++k) {',
    '      vec2 o = (vec2(k & 1, k >> 1) - 0.5) * texel;',
    '      lit += ndc.z - bias <= texture(ox_shadowMap, uv + o).r ? 1.0 : 0.0;',
    '    }',
    '    return lit * 0.25;',
    '  }',
    '  return 1.0;',
    '}',
    'void main() {',
    '  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;',
    '  vec3 n = normalize(v_normal);',
    '  float nDotL = max(dot(n, -normalize(ox_mainLitDir.xyz)), 0.0);',
    '  float shadow = mix(1.0, shadowFactor(v_worldPos, nDotL), 0.75);',
    '  vec3 ambient = mix(ox_ambientGround.rgb, ox_ambientSky.rgb, n.y * 0.5 + 0.5) * 0.35;',
    '  vec3 color = albedo * (ox_mainLitColor.rgb * min(ox_mainLitColor.w, 1.2) * nDotL * shadow + ambient);',
    '  float fog = exp(-ox_fogBase.z * length(v_worldPos - ox_cameraPos.xyz));',
    '  fragColor = vec4(mix(ox_fogColor.rgb, color, clamp(fog, 0.0, 1.0)), 1.0);',
    '}'].join('\n');

// One point light's share, added over the default pass; the fog thins it with the distance.
var ADD_FRAG = [CAMERA, FORWARD_LIGHT, SURFACE_IN,
    'void main() {',
    '  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;',
    '  vec3 toLight = ox_lightPos.xyz - v_worldPos;',
    '  float d = length(toLight);',
    '  float fall = clamp(1.0 - d / ox_lightSizeRangeAngle.y, 0.0, 1.0);',
    '  float lambert = max(dot(normalize(v_normal), toLight / max(d, 1e-4)), 0.0);',
    '  float fog = exp(-ox_fogBase.z * length(v_worldPos - ox_cameraPos.xyz));',
    '  fragColor = vec4(albedo * ox_lightColor.rgb * fall * fall * lambert * 1.5 * fog, 1.0);',
    '}'].join('\n');

var CASTER_VERT = [SHADOW, LOCAL,
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec3 a_normal;',
    'layout(location = 2) in vec2 a_texCoord;',
    'void main() { gl_Position = ox_matLightViewProj * ox_matWorld * vec4(a_position, 1.0); }'].join('\n');

// The map keeps the depth the receivers compare with.
var CASTER_FRAG = [
    'layout(location = 0) out vec4 fragColor;',
    'void main() { fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0); }'].join('\n');

// The sky at the far plane around the camera: a gradient from the horizon's haze to the zenith.
var SKY_VERT = [CAMERA,
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec3 a_normal;',
    'layout(location = 2) in vec2 a_texCoord;',
    'layout(location = 0) out vec3 v_dir;',
    'void main() {',
    '  v_dir = a_position;',
    '  vec4 p = ox_matProj * vec4(mat3(ox_matView) * a_position, 1.0);',
    '  gl_Position = p.xyww;',
    '}'].join('\n');
var SKY_FRAG = [CAMERA,
    'layout(location = 0) in vec3 v_dir;',
    'layout(location = 0) out vec4 fragColor;',
    'void main() {',
    '  float up = clamp(normalize(v_dir).y, -1.0, 1.0);',
    '  vec3 zenith = vec3(0.18, 0.43, 0.82);',
    '  vec3 horizon = vec3(0.81, 0.90, 1.0);',
    '  vec3 ground = vec3(0.55, 0.62, 0.70);',
    '  vec3 c = up >= 0.0 ? mix(horizon, zenith, pow(up, 0.6)) : mix(horizon, ground, min(-up * 4.0, 1.0));',
    '  fragColor = vec4(c, 1.0);',
    '}'].join('\n');

var ATTRIBUTES = [{ name: 'a_position', format: G.Format.RGB32F, location: 0 },
    { name: 'a_normal', format: G.Format.RGB32F, location: 1 },
    { name: 'a_texCoord', format: G.Format.RG32F, location: 2 }];

// One program of an effect: its sources, the engine blocks it reads and its material inputs.
function shader(name, hash, vert, frag, uses) {
    var info = { name: name, hash: hash, glsl4: { vert: vert, frag: frag }, attributes: ATTRIBUTES,
        builtins: { globals: { blocks: uses.globals.map(function (b) { return { name: b }; }),
            samplerTextures: (uses.globalSamplers || []).map(function (b) { return { name: b }; }) },
        locals: { blocks: uses.locals.map(function (b) { return { name: b }; }) } },
        blocks: [], samplerTextures: [] };
    if (uses.surface) {
        info.blocks = [{ binding: 0, name: 'Surface', stageFlags: G.Stage.FRAGMENT, members: [{ name: 'mainColor', type: G.Type.FLOAT4, count: 1 }] }];
        info.samplerTextures = [{ binding: 1, name: 'mainTexture', type: G.Type.SAMPLER2D, count: 1, stageFlags: G.Stage.FRAGMENT }];
    }
    return info;
}

var SURFACE_PROPERTIES = { mainColor: { type: G.Type.FLOAT4, value: [1, 1, 1, 1] }, mainTexture: { type: G.Type.SAMPLER2D, samplerHash: 0 } };

function effect(name, shaders, passes) {
    var fx = new jsb.EffectAsset();
    fx.name = name;
    fx.shaders = shaders;
    fx.techniques = [{ name: 'opaque', passes: passes }];
    fx.onLoaded();
    return fx;
}

exports.SURFACE = 'showcase/surface';

// Makes and registers both effects; returns them so the caller keeps them.
exports.register = function () {
    var lit = 'showcase-surface|surface-vs:vert|surface-fs:frag';
    var add = 'showcase-surface-add|surface-vs:vert|surface-add-fs:frag';
    var caster = 'showcase-caster|caster-vs:vert|caster-fs:frag';
    var sky = 'showcase-sky|sky-vs:vert|sky-fs:frag';
    var surface = effect(exports.SURFACE, [
        shader(lit, 7301, SURFACE_VERT, SURFACE_FRAG, { globals: ['OXCamera', 'OXShadow', 'OXCSM'], globalSamplers: ['ox_shadowMap'], locals: ['OXLocal'], surface: true }),
        shader(add, 7302, SURFACE_VERT, ADD_FRAG, { globals: ['OXCamera'], locals: ['OXLocal', 'OXForwardLight'], surface: true }),
        shader(caster, 7303, CASTER_VERT, CASTER_FRAG, { globals: ['OXShadow'], locals: ['OXLocal'] }),
    ], [
        { program: lit, phase: 'default', properties: SURFACE_PROPERTIES },
        { program: add, phase: 'forward-add', propertyIndex: 0, properties: SURFACE_PROPERTIES,
            blendState: { targets: [{ blend: true, blendSrc: G.Blend.ONE, blendDst: G.Blend.ONE, blendSrcAlpha: G.Blend.ONE, blendDstAlpha: G.Blend.ONE }] },
            depthStencilState: { depthFunc: G.Compare.LESS_EQUAL, depthWrite: false } },
        { program: caster, phase: 'shadow-caster' },
    ]);
    var skybox = effect('pipeline/skybox', [
        shader(sky, 7304, SKY_VERT, SKY_FRAG, { globals: ['OXCamera'], locals: [] }),
    ], [
        { program: sky, priority: 245, rasterizerState: { cullMode: G.CullMode.NONE },
            depthStencilState: { depthTest: true, depthWrite: false, depthFunc: G.Compare.LESS_EQUAL } },
    ]);
    return { surface: surface, skybox: skybox };
};
