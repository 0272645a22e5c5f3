// The lit test effect, made in script: its passes register with the render graph's program
// library when it loads. Set 0 is the pass's (the camera block as the layout graph declares it),
// 1 the material's, 2 the model's; the library rewrites the qualifiers to the graph's bindings.
'use strict';
(function (global) {
    var FLOAT4 = 16, MAT4 = 25, SAMPLER2D = 28, RG32F = 21, RGB32F = 32, VERTEX = 0x1, FRAGMENT = 0x10;
    var UNBOUND = 0xFFFFFFFF;
    var PROGRAM = 'rg-lit|rg-lit-vs:vert|rg-lit-fs:frag';
    var CAMERA_AND_LOCAL = [
        'layout(set = 0, binding = 1) uniform OXCamera {',
        '  mat4 ox_matView; mat4 ox_matProj; mat4 ox_matViewProj;',
        '  vec4 ox_cameraPos; vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_nearFar; vec4 ox_viewPort;',
        '};',
        'layout(set = 2, binding = 0) uniform OXLocal { mat4 ox_matWorld; mat4 ox_matWorldIT; };', ''].join('\n');
    var VERT = CAMERA_AND_LOCAL + [
        'layout(location = 0) in vec3 a_position;',
        'layout(location = 1) in vec3 a_normal;',
        'layout(location = 2) in vec2 a_texCoord;',
        'layout(location = 0) out vec3 v_normal;',
        'layout(location = 1) out vec2 v_uv;',
        'void main() {',
        '  vec4 world = ox_matWorld * vec4(a_position, 1.0);',
        '  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;',
        '  v_uv = a_texCoord;',
        '  gl_Position = ox_matViewProj * world;',
        '}', ''].join('\n');
    var FRAG = CAMERA_AND_LOCAL + [
        'layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };',
        'layout(set = 1, binding = 1) uniform sampler2D mainTexture;',
        'layout(location = 0) in vec3 v_normal;',
        'layout(location = 1) in vec2 v_uv;',
        'layout(location = 0) out vec4 fragColor;',
        'void main() {',
        '  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;',
        '  float lambert = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);',
        '  fragColor = vec4(albedo * (ox_mainLitColor.rgb * ox_mainLitColor.w * lambert + vec3(0.2)), 1.0);',
        '}', ''].join('\n');

    global.makeLitEffect = function (name) {
        var blocks = [{ binding: 0, name: 'Constants', members: [{ name: 'mainColor', type: FLOAT4, count: 1 }], stageFlags: FRAGMENT }];
        var samplerTextures = [{ binding: 1, name: 'mainTexture', type: SAMPLER2D, count: 1, stageFlags: FRAGMENT }];
        var effect = new jsb.EffectAsset();
        effect.name = name;
        effect.shaders = [{
            name: PROGRAM, hash: 7001, glsl4: { vert: VERT, frag: FRAG },
            builtins: { globals: { blocks: [{ name: 'OXCamera' }] }, locals: { blocks: [{ name: 'OXLocal' }] } },
            attributes: [{ name: 'a_position', format: RGB32F, location: 0 }, { name: 'a_normal', format: RGB32F, location: 1 },
                { name: 'a_texCoord', format: RG32F, location: 2 }],
            blocks: blocks, samplerTextures: samplerTextures,
            descriptors: [{ rate: 0, blocks: [{ binding: UNBOUND, name: 'OXLocal', members: [], stageFlags: VERTEX }] },
                { rate: 1, blocks: blocks, samplerTextures: samplerTextures }],
        }];
        effect.techniques = [{ passes: [{ program: PROGRAM, properties: {
            mainColor: { type: FLOAT4, value: [1, 1, 1, 1] }, mainTexture: { type: SAMPLER2D, samplerHash: 0 } } }] }];
        effect.onLoaded();
        return effect;
    };
})(this);
