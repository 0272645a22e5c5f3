#version 450
// Reads what an earlier pass wrote, at this fragment's own position.
layout(location = 0) out vec4 result;
layout(set = 0, binding = 0) uniform sampler2D albedo;
layout(set = 0, binding = 1) uniform sampler2D inverse;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 a = texelFetch(albedo, p, 0), b = texelFetch(inverse, p, 0);
    result = vec4(a.r, b.r, a.b, 1.0);
}
