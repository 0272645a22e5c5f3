#version 450
// Position and colour per vertex; instances step right by params.w in clip space.
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 vColor;
layout(set = 0, binding = 0) uniform Params { vec4 params; }; // x, y offset, z depth, w instance step

void main() {
    vec2 p = position + params.xy + vec2(float(gl_InstanceIndex) * params.w, 0.0);
    gl_Position = vec4(p, params.z, 1.0);
    vColor = color;
}
