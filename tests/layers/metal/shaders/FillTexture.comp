#version 450
// Writes (x, y, 0, 1) / 255 into a storage texture.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 1, binding = 4, rgba8) writeonly uniform image2D target;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(target)))) return;
    imageStore(target, p, vec4(float(p.x), float(p.y), 0.0, 255.0) / 255.0);
}
