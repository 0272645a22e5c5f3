#version 450
// Writes two outputs: the colour and its complement.
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 inverse;

void main() {
    albedo = vColor;
    inverse = vec4(1.0 - vColor.rgb, 1.0);
}
