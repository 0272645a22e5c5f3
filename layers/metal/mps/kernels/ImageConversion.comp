#version 450
// Converts between pixel formats (the image unit does the encoding) and alpha types.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) writeonly uniform image2D destination;
layout(set = 0, binding = 2) uniform Params {
    uvec4 alphaTypes; // x: source, y: destination (0 non-premultiplied, 1 alpha is one, 2 premultiplied), z: has background
    vec4 background;
} params;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (p.x >= size.x || p.y >= size.y) return;
    vec4 c = texelFetch(source, p, 0);
    uint from = params.alphaTypes.x;
    uint to = params.alphaTypes.y;
    if (from == 1u) c.a = 1.0;
    if (from != to) {
        vec4 premultiplied = from == 2u ? c : vec4(c.rgb * c.a, c.a);
        if (to == 1u) {
            vec3 background = params.alphaTypes.z != 0u ? params.background.rgb : vec3(0.0);
            c = vec4(premultiplied.rgb + background * (1.0 - premultiplied.a), 1.0);
        } else if (to == 2u) {
            c = premultiplied;
        } else {
            c = premultiplied.a > 0.0 ? vec4(premultiplied.rgb / premultiplied.a, premultiplied.a) : vec4(0.0);
        }
    }
    imageStore(destination, p, c);
}
