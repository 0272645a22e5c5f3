// The showcase's 2D drawing through the gfx module: one colour and depth-stencil target and a
// sprite program for the engine's 3D picture and the 2D layer over it, each draw with its own
// uniform block and descriptor set.
'use strict';
var G = requireModule('src/gfxconst');

var SPRITE_VERTEX = [
    'layout(location = 0) in vec2 a_position;',
    'layout(location = 1) in vec2 a_uv;',
    'layout(set = 0, binding = 0) uniform Sprite { vec4 u_screen; vec4 u_tint; };',
    'layout(location = 0) out vec2 v_uv;',
    'void main() {',
    '    v_uv = a_uv;',
    '    gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);',
    '}'].join('\n');

// u_screen.z is an alpha cut-off: the mask draws only where its shape is.
var SPRITE_FRAGMENT = [
    'layout(location = 0) in vec2 v_uv;',
    'layout(set = 0, binding = 0) uniform Sprite { vec4 u_screen; vec4 u_tint; };',
    'layout(set = 0, binding = 1) uniform sampler2D u_texture;',
    'layout(location = 0) out vec4 o_color;',
    'void main() {',
    '    vec4 c = texture(u_texture, v_uv) * u_tint;',
    '    if (c.a < u_screen.z) discard;',
    '    o_color = c;',
    '}'].join('\n');

var SPRITE_FLOATS = 8;

function Painter(device, width, height) {
    this.device = device;
    this.width = width;
    this.height = height;
    var usage = G.TextureUsage;
    this.color = device.createTexture({ type: G.TextureType.TEX2D, usage: usage.COLOR_ATTACHMENT | usage.TRANSFER_SRC | usage.SAMPLED,
        format: G.Format.RGBA8, width: width, height: height }, false);
    this.depth = device.createTexture({ type: G.TextureType.TEX2D, usage: usage.DEPTH_STENCIL_ATTACHMENT,
        format: G.Format.DEPTH_STENCIL, width: width, height: height }, false);
    this.pass = device.createRenderPass({
        colorAttachments: [{ format: G.Format.RGBA8, loadOp: G.LoadOp.CLEAR, storeOp: G.StoreOp.STORE }],
        depthStencilAttachment: { format: G.Format.DEPTH_STENCIL, depthLoadOp: G.LoadOp.CLEAR, depthStoreOp: G.StoreOp.DISCARD,
            stencilLoadOp: G.LoadOp.CLEAR, stencilStoreOp: G.StoreOp.DISCARD },
    });
    this.framebuffer = device.createFramebuffer({ renderPass: this.pass, colorTextures: [this.color], depthStencilTexture: this.depth });
    this.setLayout = device.createDescriptorSetLayout({ bindings: [
        { binding: 0, descriptorType: G.DescriptorType.UNIFORM_BUFFER, count: 1, stageFlags: G.Stage.VERTEX | G.Stage.FRAGMENT },
        { binding: 1, descriptorType: G.DescriptorType.SAMPLER_TEXTURE, count: 1, stageFlags: G.Stage.FRAGMENT },
    ] });
    this.pipelineLayout = device.createPipelineLayout({ setLayouts: [this.setLayout] });
    this.sampler = device.getSampler({ minFilter: G.Filter.LINEAR, magFilter: G.Filter.LINEAR, mipFilter: 0,
        addressU: G.Address.WRAP, addressV: G.Address.WRAP, addressW: G.Address.WRAP });
    this.spriteAttributes = [
        { name: 'a_position', format: G.Format.RG32F, stream: 0, location: 0 },
        { name: 'a_uv', format: G.Format.RG32F, stream: 0, location: 1 },
    ];
    var sprite = this.spriteShader = device.createShader({ name: 'showcase sprite', attributes: this.spriteAttributes,
        stages: [{ stage: G.Stage.VERTEX, source: SPRITE_VERTEX }, { stage: G.Stage.FRAGMENT, source: SPRITE_FRAGMENT }],
        blocks: [{ set: 0, binding: 0, name: 'Sprite', count: 1, members: [
            { name: 'u_screen', type: G.Type.FLOAT4, count: 1 }, { name: 'u_tint', type: G.Type.FLOAT4, count: 1 }] }],
        samplerTextures: [{ set: 0, binding: 1, name: 'u_texture', type: G.Type.SAMPLER2D, count: 1 }] });

    var alphaBlend = { targets: [{ blend: 1, blendSrc: G.Blend.SRC_ALPHA, blendDst: G.Blend.ONE_MINUS_SRC_ALPHA,
        blendSrcAlpha: G.Blend.ONE, blendDstAlpha: G.Blend.ONE_MINUS_SRC_ALPHA, blendColorMask: G.ColorMask.ALL }] };
    var noDepth = { depthTest: 0, depthWrite: 0, depthFunc: G.Compare.ALWAYS };
    var self = this;
    var state = function (shader, attributes, depthStencil, blend) {
        return self.pipelineState(self.pass, shader, attributes, depthStencil, blend);
    };
    this.states = {
        sprite: state(sprite, this.spriteAttributes, noDepth, alphaBlend),
        // A picture whose colours are already weighted by their coverage (the 2D layer's).
        overlay: state(sprite, this.spriteAttributes, noDepth, { targets: [{ blend: 1, blendSrc: G.Blend.ONE,
            blendDst: G.Blend.ONE_MINUS_SRC_ALPHA, blendSrcAlpha: G.Blend.ONE, blendDstAlpha: G.Blend.ONE_MINUS_SRC_ALPHA,
            blendColorMask: G.ColorMask.ALL }] }),
    };
}

// Triangles of both faces (the meshes' winding is not relied on).
Painter.prototype.pipelineState = function (pass, shader, attributes, depthStencil, blend) {
    return this.device.createPipelineState({ shader: shader, pipelineLayout: this.pipelineLayout, renderPass: pass,
        inputState: { attributes: attributes }, rasterizerState: { cullMode: G.CullMode.NONE },
        depthStencilState: depthStencil, blendState: blend, primitive: G.Primitive.TRIANGLE_LIST });
};

function hostBuffer(device, usage, size, stride) {
    return device.createBuffer({ usage: usage | G.BufferUsage.TRANSFER_DST, memUsage: G.MemoryUsage.HOST | G.MemoryUsage.DEVICE,
        size: size, stride: stride }, false);
}

// One draw: its geometry, uniform block and descriptor set. Geometry may be replaced each frame
// (sprites) as long as it does not grow past what it was made with.
Painter.prototype.makeDraw = function (kind, geometry, texture) {
    var device = this.device;
    var draw = {
        state: this.states[kind],
        vertexBuffer: hostBuffer(device, G.BufferUsage.VERTEX, geometry.vertices.byteLength, 16),
        indexBuffer: hostBuffer(device, G.BufferUsage.INDEX, geometry.indices.byteLength, 2),
        uniforms: new Float32Array(SPRITE_FLOATS),
    };
    draw.uniformBuffer = hostBuffer(device, G.BufferUsage.UNIFORM, draw.uniforms.byteLength, draw.uniforms.byteLength);
    draw.vertexBuffer.update(geometry.vertices);
    draw.indexBuffer.update(geometry.indices);
    draw.indexCount = geometry.indices.length;
    draw.ia = device.createInputAssembler({ attributes: this.spriteAttributes,
        vertexBuffers: [draw.vertexBuffer], indexBuffer: draw.indexBuffer });
    draw.set = device.createDescriptorSet({ layout: this.setLayout });
    draw.set.bindBuffer(0, draw.uniformBuffer);
    draw.set.bindTexture(1, texture);
    draw.set.bindSampler(1, this.sampler);
    draw.set.update();
    draw.uniforms.set([this.width, this.height, 0, 0, 1, 1, 1, 1]);
    return draw;
};

Painter.prototype.setGeometry = function (draw, geometry) {
    draw.vertexBuffer.update(geometry.vertices);
    draw.indexBuffer.update(geometry.indices);
    draw.indexCount = geometry.indices.length;
};

// Records the frame: clear, then the draws in order.
Painter.prototype.record = function (cb, draws, clearColor) {
    cb.beginRenderPass(this.pass, this.framebuffer, { x: 0, y: 0, width: this.width, height: this.height }, [clearColor], 1, 0);
    for (var i = 0; i < draws.length; ++i) {
        var d = draws[i];
        d.uniformBuffer.update(d.uniforms);
        cb.bindPipelineState(d.state);
        cb.bindDescriptorSet(0, d.set);
        cb.bindInputAssembler(d.ia);
        cb.drawWithInfo({ indexCount: d.indexCount, instanceCount: 1 });
    }
    cb.endRenderPass();
};

// Shows the finished picture in the window: a textured quad, letterboxed to keep its shape. A
// draw rather than a scaled blit, which the software drivers of CI run far more slowly.
Painter.prototype.present = function (cb, swapchain) {
    var p = this.presenter;
    if (!p) {
        var format = swapchain.colorTexture.format;
        var pass = this.device.createRenderPass({ colorAttachments: [{ format: format, loadOp: G.LoadOp.CLEAR, storeOp: G.StoreOp.STORE }] });
        p = this.presenter = { pass: pass, draw: this.makeDraw('sprite', quad(0, 0, 1, 1), this.color) };
        p.draw.state = this.pipelineState(pass, this.spriteShader, this.spriteAttributes,
            { depthTest: 0, depthWrite: 0, depthFunc: G.Compare.ALWAYS }, { targets: [{ blendColorMask: G.ColorMask.ALL }] });
    }
    var w = swapchain.width, h = swapchain.height;
    var scale = Math.min(w / this.width, h / this.height);
    var x0 = (w - this.width * scale) / 2, y0 = (h - this.height * scale) / 2;
    if (p.w !== w || p.h !== h) {
        // A resized swapchain has new textures: the framebuffer over them is made again.
        if (p.framebuffer) p.framebuffer.destroy();
        p.framebuffer = this.device.createFramebuffer({ renderPass: p.pass, colorTextures: [swapchain.colorTexture] });
        this.setGeometry(p.draw, quad(x0, y0, w - x0, h - y0));
        p.w = w;
        p.h = h;
    }
    p.draw.uniforms.set([w, h, 0, 0, 1, 1, 1, 1]);
    p.draw.uniformBuffer.update(p.draw.uniforms);
    cb.beginRenderPass(p.pass, p.framebuffer, { x: 0, y: 0, width: w, height: h }, [{ x: 0, y: 0, z: 0, w: 1 }], 1, 0);
    cb.bindPipelineState(p.draw.state);
    cb.bindDescriptorSet(0, p.draw.set);
    cb.bindInputAssembler(p.draw.ia);
    cb.drawWithInfo({ indexCount: p.draw.indexCount, instanceCount: 1 });
    cb.endRenderPass();
};

// A quad from (x0, y0) to (x1, y1) in pixels showing the whole texture.
function quad(x0, y0, x1, y1) {
    return { vertices: new Float32Array([x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1]), indices: new Uint16Array([0, 1, 2, 0, 2, 3]) };
}

exports.Painter = Painter;
exports.quad = quad;
