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

// Skinned meshes: each vertex follows up to four joints, whose matrices come as three vec4 rows
// (the translation in w), uploaded by the engine each frame (real-time) or baked once.
var SKINNING = [
    '#if OX_USE_SKINNING',
    'layout(location = 3) in vec4 a_joints;',
    'layout(location = 4) in vec4 a_weights;',
    '#if OX_USE_BAKED_ANIMATION',
    // Baked: the matrices of every frame in a float texture, three texels a joint; the info
    // gives the texture's width, the joint count and where the model's frames start, the
    // animation info the frame.
    'layout(set = 2, binding = 3) uniform OXSkinningTexture { vec4 ox_jointTextureInfo; };',
    'layout(set = 2, binding = 2) uniform OXSkinningAnimation { vec4 ox_jointAnimInfo; };',
    'layout(set = 2, binding = 7) uniform highp sampler2D ox_jointTexture;',
    'vec4 jointTexel(int p) { int w = int(ox_jointTextureInfo.x); return texelFetch(ox_jointTexture, ivec2(p % w, p / w), 0); }',
    'mat4 jointMatrix(float index) {',
    '  int p = int(ox_jointTextureInfo.z) + (int(ox_jointAnimInfo.x) * int(ox_jointTextureInfo.y) + int(index)) * 3;',
    '  vec4 a = jointTexel(p), b = jointTexel(p + 1), c = jointTexel(p + 2);',
    '  return mat4(vec4(a.xyz, 0.0), vec4(b.xyz, 0.0), vec4(c.xyz, 0.0), vec4(a.w, b.w, c.w, 1.0));',
    '}',
    '#else',
    'layout(set = 2, binding = 3) uniform OXSkinning { vec4 ox_joints[OX_JOINT_UNIFORM_CAPACITY * 3]; };',
    'mat4 jointMatrix(float index) {',
    '  int i = int(index) * 3;',
    '  vec4 a = ox_joints[i], b = ox_joints[i + 1], c = ox_joints[i + 2];',
    '  return mat4(vec4(a.xyz, 0.0), vec4(b.xyz, 0.0), vec4(c.xyz, 0.0), vec4(a.w, b.w, c.w, 1.0));',
    '}',
    '#endif',
    'mat4 skinMatrix() {',
    '  return jointMatrix(a_joints.x) * a_weights.x + jointMatrix(a_joints.y) * a_weights.y',
    '       + jointMatrix(a_joints.z) * a_weights.z + jointMatrix(a_joints.w) * a_weights.w;',
    '}',
    '#else',
    'mat4 skinMatrix() { return mat4(1.0); }',
    '#endif'].join('\n');

var SURFACE_VERT = [CAMERA, LOCAL, SKINNING,
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec3 a_normal;',
    'layout(location = 2) in vec2 a_texCoord;',
    'layout(location = 0) out vec3 v_worldPos;',
    'layout(location = 1) out vec3 v_normal;',
    'layout(location = 2) out vec2 v_uv;',
    'void main() {',
    '  mat4 skin = skinMatrix();',
    '  vec4 world = ox_matWorld * skin * vec4(a_position, 1.0);',
    '  v_worldPos = world.xyz;',
    '  v_normal = (ox_matWorldIT * skin * vec4(a_normal, 0.0)).xyz;',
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
var SHADOW_FUNCTION = [SHADOW, CSM,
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
    '}'].join('\n');

// Ambient from the sky and ground colours and the main light with its shadow.
var SUN_FUNCTION = [SHADOW_FUNCTION,
    'vec3 sunLit(vec3 albedo, vec3 n, vec3 world) {',
    '  float nDotL = max(dot(n, -normalize(ox_mainLitDir.xyz)), 0.0);',
    '  float shadow = mix(1.0, shadowFactor(world, nDotL), 0.75);',
    '  vec3 ambient = mix(ox_ambientGround.rgb, ox_ambientSky.rgb, n.y * 0.5 + 0.5) * 0.35;',
    '  return albedo * (ox_mainLitColor.rgb * min(ox_mainLitColor.w, 1.2) * nDotL * shadow + ambient);',
    '}'].join('\n');

// Exponential fog, and a point light's share fading smoothly to nothing at its range.
var FOG_AND_POINT_FUNCTIONS = [
    'float fogFactor(vec3 world) { return clamp(exp(-ox_fogBase.z * length(world - ox_cameraPos.xyz)), 0.0, 1.0); }',
    'vec3 pointLit(vec3 albedo, vec3 n, vec3 world, vec3 lightPos, vec3 lightColor, float range) {',
    '  vec3 toLight = lightPos - world;',
    '  float d = length(toLight);',
    '  float fall = clamp(1.0 - d / range, 0.0, 1.0);',
    '  return albedo * lightColor * fall * fall * max(dot(n, toLight / max(d, 1e-4)), 0.0) * 1.5;',
    '}'].join('\n');

// The sky seen in a direction: from the ground's haze through the horizon to the zenith.
var SKY_FUNCTION = [
    'vec3 skyColor(vec3 dir) {',
    '  float up = clamp(normalize(dir).y, -1.0, 1.0);',
    '  vec3 zenith = vec3(0.18, 0.43, 0.82);',
    '  vec3 horizon = vec3(0.81, 0.90, 1.0);',
    '  vec3 ground = vec3(0.55, 0.62, 0.70);',
    '  return up >= 0.0 ? mix(horizon, zenith, pow(up, 0.6)) : mix(horizon, ground, min(-up * 4.0, 1.0));',
    '}'].join('\n');

// Under the deferred pipeline the default pass fills the G-buffer (albedo, normal, emissive)
// and the lighting pass shades it; under the forward one it shades itself.
var SURFACE_FRAG = [CAMERA, SURFACE_IN,
    '#if OX_PIPELINE_TYPE == 1',
    'layout(location = 1) out vec4 gbufferNormal;',
    'layout(location = 2) out vec4 gbufferEmissive;',
    'void main() {',
    '  fragColor = vec4(mainColor.rgb * texture(mainTexture, v_uv).rgb, 1.0);',
    '  gbufferNormal = vec4(normalize(v_normal), 1.0);',
    '  gbufferEmissive = vec4(0.0);',
    '}',
    '#else',
    SUN_FUNCTION,
    FOG_AND_POINT_FUNCTIONS,
    'void main() {',
    '  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;',
    '  vec3 color = sunLit(albedo, normalize(v_normal), v_worldPos);',
    '  fragColor = vec4(mix(ox_fogColor.rgb, color, fogFactor(v_worldPos)), 1.0);',
    '}',
    '#endif'].join('\n');

// One point light's share, added over the default pass; the fog thins it with the distance.
var ADD_FRAG = [CAMERA, FORWARD_LIGHT, SURFACE_IN, FOG_AND_POINT_FUNCTIONS,
    'void main() {',
    '  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;',
    '  vec3 c = pointLit(albedo, normalize(v_normal), v_worldPos, ox_lightPos.xyz, ox_lightColor.rgb, ox_lightSizeRangeAngle.y);',
    '  fragColor = vec4(c * fogFactor(v_worldPos), 1.0);',
    '}'].join('\n');

var CASTER_VERT = [SHADOW, LOCAL, SKINNING,
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec3 a_normal;',
    'layout(location = 2) in vec2 a_texCoord;',
    'void main() { gl_Position = ox_matLightViewProj * ox_matWorld * skinMatrix() * vec4(a_position, 1.0); }'].join('\n');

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
// The engine's skybox hands its material the environment map as "environmentMap"; this sky
// paints its own gradient and leaves the map unread.
var SKY_FRAG = [SKY_FUNCTION,
    'layout(set = 1, binding = 0) uniform samplerCube environmentMap;',
    'layout(location = 0) in vec3 v_dir;',
    'layout(location = 0) out vec4 fragColor;',
    'void main() { fragColor = vec4(skyColor(v_dir), 1.0); }'].join('\n');

// Where the fragment lies on the camera's viewport in normalised device coordinates (the
// frame's rows run down, clip space up).
var SCREEN_NDC_FUNCTION =
    'vec2 screenNdc() { return vec2((gl_FragCoord.x - ox_viewPort.x) / ox_viewPort.z * 2.0 - 1.0, 1.0 - (gl_FragCoord.y - ox_viewPort.y) / ox_viewPort.w * 2.0); }';

// The sky behind a render graph's scene, which has no skybox: a quad on the far plane, each
// pixel looking along its own ray; the depth test keeps it where nothing was drawn.
var SKY_QUAD_VERT = [
    'layout(location = 0) in vec2 a_position;',
    'layout(location = 1) in vec2 a_texCoord;',
    'void main() { gl_Position = vec4(a_position, 1.0, 1.0); }'].join('\n');
var SKY_QUAD_FRAG = [CAMERA, SKY_FUNCTION, SCREEN_NDC_FUNCTION,
    'layout(location = 0) out vec4 fragColor;',
    'void main() {',
    '  vec2 ndcXY = screenNdc();',
    '  vec4 far = ox_matViewProjInv * vec4(ndcXY, 1.0, 1.0);',
    '  fragColor = vec4(skyColor(far.xyz / far.w - ox_cameraPos.xyz), 1.0);',
    '}'].join('\n');

// The full-screen passes of the deferred pipeline: a quad in clip space with its texture
// coordinates.
var QUAD_VERT = [
    'layout(location = 0) in vec2 a_position;',
    'layout(location = 1) in vec2 a_texCoord;',
    'layout(location = 0) out vec2 v_uv;',
    'void main() { v_uv = a_texCoord; gl_Position = vec4(a_position, 0.0, 1.0); }'].join('\n');

// The lights the deferred pipeline gathers, section by section, ten at most; the count is in
// the w of the first direction.
var DEFERRED_LIGHTS = [
    'layout(set = 2, binding = 1) uniform OXForwardLight {',
    '  vec4 ox_lightPos[10]; vec4 ox_lightColor[10]; vec4 ox_lightSizeRangeAngle[10]; vec4 ox_lightDir[10];',
    '  vec4 ox_lightBoundingSizeVS[10];',
    '};'].join('\n');

// Shades the G-buffer: the world position comes back from the depth through the inverse of the
// camera's view-projection (the frame's rows run down, clip space up). Where the depth is still
// the far plane nothing was drawn and the sky shows.
var LIGHTING_FRAG = [CAMERA, DEFERRED_LIGHTS, SUN_FUNCTION, FOG_AND_POINT_FUNCTIONS, SKY_FUNCTION,
    SCREEN_NDC_FUNCTION,
    'layout(set = 1, binding = 0) uniform sampler2D gbuffer_albedoMap;',
    'layout(set = 1, binding = 1) uniform sampler2D gbuffer_normalMap;',
    'layout(set = 1, binding = 2) uniform sampler2D gbuffer_emissiveMap;',
    'layout(set = 1, binding = 3) uniform sampler2D depth_stencil;',
    'layout(location = 0) in vec2 v_uv;',
    'layout(location = 0) out vec4 fragColor;',
    'void main() {',
    '  ivec2 texel = ivec2(gl_FragCoord.xy);',
    '  vec2 ndcXY = screenNdc();',
    '  vec4 normal = texelFetch(gbuffer_normalMap, texel, 0);',
    '  float depth = texelFetch(depth_stencil, texel, 0).r;',
    '  vec4 world = ox_matViewProjInv * vec4(ndcXY, depth, 1.0);',
    '  world /= world.w;',
    '  if (depth >= 1.0) { fragColor = vec4(skyColor(world.xyz - ox_cameraPos.xyz), 1.0); return; }',
    '  vec3 albedo = texelFetch(gbuffer_albedoMap, texel, 0).rgb;',
    '  vec3 n = normalize(normal.xyz);',
    '  vec3 color = sunLit(albedo, n, world.xyz) + texelFetch(gbuffer_emissiveMap, texel, 0).rgb;',
    '  int count = int(ox_lightDir[0].w);',
    '  for (int i = 0; i < 10; ++i) {',
    '    if (i >= count) break;',
    '    color += pointLit(albedo, n, world.xyz, ox_lightPos[i].xyz, ox_lightColor[i].rgb, ox_lightSizeRangeAngle[i].y);',
    '  }',
    '  fragColor = vec4(mix(ox_fogColor.rgb, color, fogFactor(world.xyz)), 1.0);',
    '}'].join('\n');

// Bloom: the bright part of the picture, blurred down a chain of halved targets and back up,
// then added over the picture. texSize is the input's size (x, y), the threshold (z) and the
// intensity (w).
var BLOOM_BLOCK = 'layout(set = 1, binding = 0) uniform BloomUBO { vec4 texSize; };';
var BLOOM_IN = [BLOOM_BLOCK,
    'layout(set = 1, binding = 1) uniform sampler2D outputResultMap;',
    'layout(location = 0) in vec2 v_uv;',
    'layout(location = 0) out vec4 fragColor;'].join('\n');
var BLOOM_PREFILTER_FRAG = [BLOOM_IN,
    'void main() {',
    '  vec3 c = texture(outputResultMap, v_uv).rgb;',
    '  float bright = max(max(c.r, c.g), c.b);',
    '  fragColor = vec4(c * max(bright - texSize.z, 0.0) / max(bright, 1e-4), 1.0);',
    '}'].join('\n');
var BLOOM_BLUR_FRAG = [BLOOM_IN,
    'void main() {',
    '  vec2 o = 1.0 / texSize.xy;',
    '  vec3 c = texture(outputResultMap, v_uv + vec2(-o.x, -o.y)).rgb + texture(outputResultMap, v_uv + vec2(o.x, -o.y)).rgb',
    '         + texture(outputResultMap, v_uv + vec2(-o.x, o.y)).rgb + texture(outputResultMap, v_uv + vec2(o.x, o.y)).rgb;',
    '  fragColor = vec4(c * 0.25, 1.0);',
    '}'].join('\n');
var BLOOM_COMBINE_FRAG = [BLOOM_IN,
    'layout(set = 1, binding = 2) uniform sampler2D bloomTexture;',
    'void main() {',
    '  fragColor = vec4(texture(outputResultMap, v_uv).rgb + texture(bloomTexture, v_uv).rgb * texSize.w, 1.0);',
    '}'].join('\n');

// The last step into the camera's window: the lit picture as it is (no tone mapping: the
// showcase's lights are in display range).
var POST_FRAG = [
    'layout(set = 1, binding = 0) uniform sampler2D outputResultMap;',
    'layout(location = 0) in vec2 v_uv;',
    'layout(location = 0) out vec4 fragColor;',
    'void main() { fragColor = vec4(texture(outputResultMap, v_uv).rgb, 1.0); }'].join('\n');

var MESH_ATTRIBUTES = [{ name: 'a_position', format: G.Format.RGB32F, location: 0 },
    { name: 'a_normal', format: G.Format.RGB32F, location: 1 },
    { name: 'a_texCoord', format: G.Format.RG32F, location: 2 }];
var SKINNED_ATTRIBUTES = MESH_ATTRIBUTES.concat([
    { name: 'a_joints', format: G.Format.RGBA32F, location: 3, defines: ['OX_USE_SKINNING'] },
    { name: 'a_weights', format: G.Format.RGBA32F, location: 4, defines: ['OX_USE_SKINNING'] }]);
var QUAD_ATTRIBUTES = [{ name: 'a_position', format: G.Format.RG32F, location: 0 },
    { name: 'a_texCoord', format: G.Format.RG32F, location: 1 }];

// Engine blocks and samplers by name, or as { name, defines } when only some variants use them.
function named(list) { return (list || []).map(function (n) { return typeof n === 'string' ? { name: n } : n; }); }
function samplers(names, first) {
    return names.map(function (n, i) { return { binding: first + i, name: n, type: G.Type.SAMPLER2D, count: 1, stageFlags: G.Stage.FRAGMENT }; });
}

// The model's and the material's inputs by rate (0 the model's, 1 the material's), as the render
// graph's program library lays out their sets; the model's take the bindings the library gives.
var UNBOUND = 0xFFFFFFFF;
function descriptors(uses) {
    var stages = G.Stage.VERTEX | G.Stage.FRAGMENT;
    return [{ rate: 0,
        blocks: named(uses.locals).map(function (b) { return { binding: UNBOUND, name: b.name, members: [], stageFlags: stages }; }),
        samplerTextures: named(uses.localSamplers).map(function (t) {
            return { binding: UNBOUND, name: t.name, type: G.Type.SAMPLER2D, count: 1, stageFlags: stages };
        }) },
    { rate: 1, blocks: uses.blocks || [], samplerTextures: uses.samplers || [] }];
}

// One program of an effect: its sources, the engine blocks and samplers it reads, and its own
// material inputs (set 1).
function shader(name, hash, vert, frag, uses) {
    return { name: name, hash: hash, glsl4: { vert: vert, frag: frag }, attributes: uses.attributes || MESH_ATTRIBUTES,
        defines: uses.defines || [],
        builtins: { globals: { blocks: named(uses.globals), samplerTextures: named(uses.globalSamplers) },
            locals: { blocks: named(uses.locals), samplerTextures: named(uses.localSamplers) } },
        blocks: uses.blocks || [], samplerTextures: uses.samplers || [], descriptors: descriptors(uses) };
}

var SURFACE_BLOCKS = [{ binding: 0, name: 'Surface', stageFlags: G.Stage.FRAGMENT, members: [{ name: 'mainColor', type: G.Type.FLOAT4, count: 1 }] }];
var SURFACE_PROPERTIES = { mainColor: { type: G.Type.FLOAT4, value: [1, 1, 1, 1] }, mainTexture: { type: G.Type.SAMPLER2D, samplerHash: 0 } };
var BLOOM_BLOCKS = [{ binding: 0, name: 'BloomUBO', stageFlags: G.Stage.FRAGMENT, members: [{ name: 'texSize', type: G.Type.FLOAT4, count: 1 }] }];
var SKINNING_DEFINES = [{ name: 'OX_USE_SKINNING', type: 'boolean' }, { name: 'OX_USE_BAKED_ANIMATION', type: 'boolean' },
    { name: 'OX_USE_REAL_TIME_JOINT_TEXTURE', type: 'boolean' }];
var SKINNING_BLOCKS = ['OXLocal', { name: 'OXSkinning', defines: ['OX_USE_SKINNING', '!OX_USE_BAKED_ANIMATION'] },
    { name: 'OXSkinningTexture', defines: ['OX_USE_BAKED_ANIMATION'] }, { name: 'OXSkinningAnimation', defines: ['OX_USE_BAKED_ANIMATION'] }];
var PIPELINE_TYPE = [{ name: 'OX_PIPELINE_TYPE', type: 'number', range: [0, 1] }];
var FULL_SCREEN = { rasterizerState: { cullMode: G.CullMode.NONE }, depthStencilState: { depthTest: false, depthWrite: false } };

function effect(name, shaders, passes) {
    var fx = new jsb.EffectAsset();
    fx.name = name;
    fx.shaders = shaders;
    fx.techniques = [{ name: 'opaque', passes: passes }];
    fx.onLoaded();
    return fx;
}

function fullScreenPass(program) { return Object.assign({ program: program }, FULL_SCREEN); }

exports.SURFACE = 'showcase/surface';

// Makes and registers the effects; returns them so the caller keeps them.
exports.register = function () {
    var lit = 'showcase-surface|surface-vs:vert|surface-fs:frag';
    var add = 'showcase-surface-add|surface-vs:vert|surface-add-fs:frag';
    var caster = 'showcase-caster|caster-vs:vert|caster-fs:frag';
    var sky = 'showcase-sky|sky-vs:vert|sky-fs:frag';
    var lighting = 'showcase-lighting|quad-vs:vert|lighting-fs:frag';
    var prefilter = 'showcase-bloom-prefilter|quad-vs:vert|bloom-prefilter-fs:frag';
    var blur = 'showcase-bloom-blur|quad-vs:vert|bloom-blur-fs:frag';
    var combine = 'showcase-bloom-combine|quad-vs:vert|bloom-combine-fs:frag';
    var post = 'showcase-post|quad-vs:vert|post-fs:frag';
    var skyQuad = 'showcase-sky-quad|sky-quad-vs:vert|sky-quad-fs:frag';
    var surfaceMaterial = { blocks: SURFACE_BLOCKS, samplers: samplers(['mainTexture'], 1) };
    var sun = { globals: ['OXCamera', 'OXShadow', 'OXCSM'], globalSamplers: ['ox_shadowMap'] };
    var quad = { attributes: QUAD_ATTRIBUTES };
    var skinned = { attributes: SKINNED_ATTRIBUTES, localSamplers: [{ name: 'ox_jointTexture', defines: ['OX_USE_BAKED_ANIMATION'] }] };
    var bloomInput = Object.assign({ blocks: BLOOM_BLOCKS, samplers: samplers(['outputResultMap'], 1) }, quad);

    var bloomPasses = [fullScreenPass(prefilter)];
    for (var i = 0; i < 12; ++i) bloomPasses.push(fullScreenPass(blur));
    bloomPasses.push(fullScreenPass(combine));
    return {
        surface: effect(exports.SURFACE, [
            shader(lit, 7301, SURFACE_VERT, SURFACE_FRAG, Object.assign({ locals: SKINNING_BLOCKS,
                defines: PIPELINE_TYPE.concat(SKINNING_DEFINES) }, skinned, sun, surfaceMaterial)),
            shader(add, 7302, SURFACE_VERT, ADD_FRAG, Object.assign({ globals: ['OXCamera'], locals: SKINNING_BLOCKS.concat(['OXForwardLight']),
                defines: SKINNING_DEFINES }, skinned, surfaceMaterial)),
            shader(caster, 7303, CASTER_VERT, CASTER_FRAG, Object.assign({ globals: ['OXShadow'], locals: SKINNING_BLOCKS,
                defines: SKINNING_DEFINES }, skinned)),
        ], [
            { program: lit, phase: 'default', properties: SURFACE_PROPERTIES },
            { program: add, phase: 'forward-add', propertyIndex: 0, properties: SURFACE_PROPERTIES,
                blendState: { targets: [{ blend: true, blendSrc: G.Blend.ONE, blendDst: G.Blend.ONE, blendSrcAlpha: G.Blend.ONE, blendDstAlpha: G.Blend.ONE }] },
                depthStencilState: { depthFunc: G.Compare.LESS_EQUAL, depthWrite: false } },
            { program: caster, phase: 'shadow-caster' },
        ]),
        skybox: effect('pipeline/skybox', [shader(sky, 7304, SKY_VERT, SKY_FRAG, { globals: ['OXCamera'],
            samplers: [{ binding: 0, name: 'environmentMap', type: G.Type.SAMPLER_CUBE, count: 1, stageFlags: G.Stage.FRAGMENT }] })], [
            { program: sky, priority: 245, rasterizerState: { cullMode: G.CullMode.NONE },
                depthStencilState: { depthTest: true, depthWrite: false, depthFunc: G.Compare.LESS_EQUAL } },
        ]),
        lighting: effect('pipeline/deferred-lighting', [
            shader(lighting, 7305, QUAD_VERT, LIGHTING_FRAG, Object.assign({ locals: ['OXForwardLight'],
                samplers: samplers(['gbuffer_albedoMap', 'gbuffer_normalMap', 'gbuffer_emissiveMap', 'depth_stencil'], 0) }, sun, quad)),
        ], [fullScreenPass(lighting)]),
        bloom: effect('pipeline/bloom', [
            shader(prefilter, 7306, QUAD_VERT, BLOOM_PREFILTER_FRAG, bloomInput),
            shader(blur, 7307, QUAD_VERT, BLOOM_BLUR_FRAG, bloomInput),
            shader(combine, 7308, QUAD_VERT, BLOOM_COMBINE_FRAG,
                Object.assign({}, bloomInput, { samplers: samplers(['outputResultMap', 'bloomTexture'], 1) })),
        ], bloomPasses),
        skyQuad: effect('showcase/sky-quad', [shader(skyQuad, 7310, SKY_QUAD_VERT, SKY_QUAD_FRAG, Object.assign({ globals: ['OXCamera'] }, quad))], [
            { program: skyQuad, rasterizerState: { cullMode: G.CullMode.NONE },
                depthStencilState: { depthTest: true, depthWrite: false, depthFunc: G.Compare.LESS_EQUAL } },
        ]),
        post: effect('pipeline/post-process', [shader(post, 7309, QUAD_VERT, POST_FRAG, Object.assign({ samplers: samplers(['outputResultMap'], 0) }, quad))],
            [fullScreenPass(post)]),
    };
};
