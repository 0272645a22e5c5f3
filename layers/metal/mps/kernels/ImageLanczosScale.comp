#version 450
// Lanczos-3 resampling: destination = source × scale + translation (in destination pixels).
// The kernel widens by 1 / scale when shrinking so that it filters instead of skipping texels.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) writeonly uniform image2D destination;
layout(set = 0, binding = 2) uniform Params {
    vec4 transform; // scale x, scale y, translation x, translation y
} params;

const float kLobes = 3.0;
const float kMaxRadius = 24.0; // bounds the taps of extreme shrinks
const float kPi = 3.14159265358979;

float lanczos(float x) {
    x = abs(x);
    if (x < 1e-5) return 1.0;
    if (x >= kLobes) return 0.0;
    float px = kPi * x;
    return kLobes * sin(px) * sin(px / kLobes) / (px * px);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (p.x >= size.x || p.y >= size.y) return;
    ivec2 sourceSize = textureSize(source, 0);
    vec2 scale = params.transform.xy;
    vec2 center = (vec2(p) + 0.5 - params.transform.zw) / scale;
    vec2 squeeze = min(scale, vec2(1.0));
    vec2 radius = min(vec2(kLobes) / squeeze, vec2(kMaxRadius));
    int y0 = int(floor(center.y - radius.y)), y1 = int(ceil(center.y + radius.y));
    int x0 = int(floor(center.x - radius.x)), x1 = int(ceil(center.x + radius.x));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = y0; y <= y1; ++y) {
        float wy = lanczos((float(y) + 0.5 - center.y) * squeeze.y);
        if (wy == 0.0) continue;
        for (int x = x0; x <= x1; ++x) {
            float w = wy * lanczos((float(x) + 0.5 - center.x) * squeeze.x);
            if (w == 0.0) continue;
            ivec2 q = clamp(ivec2(x, y), ivec2(0), sourceSize - 1);
            sum += texelFetch(source, q, 0) * w;
            weights += w;
        }
    }
    imageStore(destination, p, weights != 0.0 ? sum / weights : vec4(0.0));
}
