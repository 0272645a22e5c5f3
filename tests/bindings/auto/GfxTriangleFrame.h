#pragma once

#include <string>

// One whole frame from script: every object it needs, a triangle drawn into the 16 x 16
// texture `target` (cleared to blue, the triangle red), read back into `pixels`; `pixel(x, y)`
// gives one texel as "r,g,b,a".

namespace ox::test {

// What the triangle frame and frames like it share: the shader's info, and reading the 16 x 16
// target back into `pixels`.
inline const char *const TRIANGLE_PARTS = R"(
    var triangleShader = () => ({name: 'triangle', stages: [
        {stage: 0x1, source: 'layout(location = 0) in vec2 a_position;\n'
                             + 'void main() { gl_Position = vec4(a_position, 0.0, 1.0); }'},
        {stage: 0x10, source: 'layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0, 0.0, 0.0, 1.0); }'}],
        attributes: [{name: 'a_position', format: 21, location: 0}]});
    var pixels = new Uint8Array(16 * 16 * 4);
    var readBack = target => device.copyTextureToBuffers(target, [pixels],
        [{texExtent: {width: 16, height: 16, depth: 1}, texSubres: {layerCount: 1}}]);
    var pixel = (x, y) => Array.from(pixels.subarray((y * 16 + x) * 4, (y * 16 + x) * 4 + 4)).join();
    // One frame of the device's command buffer: `record(cmd)` runs inside a pass clearing the
    // 16 x 16 framebuffer `fbo` to blue, then the frame is flushed, submitted and presented.
    var drawFrame = (fbo, record) => {
        const cmd = device.commandBuffer;
        device.acquire([]);
        cmd.begin();
        cmd.beginRenderPass(fbo.renderPass, fbo, {x: 0, y: 0, width: 16, height: 16}, [{x: 0, y: 0, z: 1, w: 1}], 1, 0);
        record(cmd);
        cmd.endRenderPass();
        cmd.end();
        device.flushCommands([cmd]);
        device.queue.submit([cmd]);
        device.present();
    };
    // The objects of the triangle frame: the wedge's vertices, the 16 x 16 target, the pass
    // clearing it, its framebuffer, the input assembler and the pipeline state drawing the wedge.
    var triangleObjects = () => {
        const vbuf = device.createBuffer({usage: 0x8 | 0x2, memUsage: 0x1 | 0x2, size: 24, stride: 8}, false);
        vbuf.update(new Float32Array([-1, -1, -1, 1, 0, 0]));
        const target = device.createTexture({type: 1, usage: 0x10 | 0x1, format: 35, width: 16, height: 16}, false);
        const shader = device.createShader(triangleShader());
        const rp = device.createRenderPass({colorAttachments: [{format: 35, loadOp: 1, storeOp: 0}]});
        const fbo = device.createFramebuffer({renderPass: rp, colorTextures: [target]});
        const ia = device.createInputAssembler({attributes: [{name: 'a_position', format: 21}], vertexBuffers: [vbuf]});
        ia.vertexCount = 3;
        const layout = device.createPipelineLayout({});
        const pso = device.createPipelineState({shader, pipelineLayout: layout, renderPass: rp,
            inputState: {attributes: [{name: 'a_position', format: 21}]}, primitive: 7,
            rasterizerState: {cullMode: 0}, depthStencilState: {depthTest: false}});
        return {vbuf, target, shader, rp, fbo, ia, layout, pso};
    };
)";

// A wedge pointing right from the left edge: |y| <= -x in clip space. It looks the same with
// either row order, so checks of its pixels hold whichever way rows are stored.
inline const std::string TRIANGLE_FRAME = std::string(TRIANGLE_PARTS) + R"(
    const {vbuf, target, shader, rp, fbo, ia, pso} = triangleObjects();
    drawFrame(fbo, cmd => {
        cmd.bindPipelineState(pso);
        cmd.bindInputAssembler(ia);
        cmd.draw(ia);
    });
    readBack(target);
)";

} // namespace ox::test
