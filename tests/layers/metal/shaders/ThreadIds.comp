#version 450
// Writes each thread's grid position (x in the low 16 bits, y in the high) plus a base value.
layout(local_size_x = 4, local_size_y = 2) in;
layout(set = 0, binding = 0) buffer Output { uint ids[]; } outputs;
layout(set = 0, binding = 1) uniform Params { uint width; uint base; } params;

void main() {
    uvec2 id = gl_GlobalInvocationID.xy;
    outputs.ids[id.y * params.width + id.x] = params.base + (id.x | (id.y << 16));
}
