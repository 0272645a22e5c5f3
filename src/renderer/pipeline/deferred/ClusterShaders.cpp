#include "renderer/pipeline/deferred/ClusterShaders.h"

#include <cstdio>
#include <vector>

namespace ox::pipeline {

namespace {

constexpr const char *CONSTANTS = R"(
layout(set = 0, binding = 0) uniform OXConst {
  vec4 ox_nearFar;
  vec4 ox_viewPort;
  mat4 ox_matView;
  mat4 ox_matProjInv;
};
)";

constexpr const char *HEADER = R"(
#define CLUSTERS_X 16
#define CLUSTERS_Y 8
#define CLUSTERS_Z 24
#define WORK_GROUP_DEPTH %u
)";

const std::string BUILDING = std::string(HEADER) + R"(
layout(local_size_x = 16, local_size_y = 8, local_size_z = WORK_GROUP_DEPTH) in;
)" + CONSTANTS + R"(
layout(set = 0, binding = 1) writeonly buffer b_clustersBuffer { vec4 b_clusters[]; };

vec3 screenToView(vec2 screen) {
  vec2 ndc = 2.0 * (screen - ox_viewPort.xy) / ox_viewPort.zw - 1.0;
  vec4 view = ox_matProjInv * vec4(ndc, 1.0, 1.0);
  return view.xyz / view.w;
}

void main() {
  uvec3 id = gl_GlobalInvocationID;
  uint index = id.z * CLUSTERS_X * CLUSTERS_Y + id.y * CLUSTERS_X + id.x;
  vec2 tile = vec2(ceil(ox_viewPort.z / float(CLUSTERS_X)), ceil(ox_viewPort.w / float(CLUSTERS_Y)));
  vec3 minRay = screenToView(vec2(id.xy) * tile);
  vec3 maxRay = screenToView(vec2(id.xy + 1u) * tile);
  float ratio = ox_nearFar.y / ox_nearFar.x;
  float zNear = -ox_nearFar.x * pow(ratio, float(id.z) / float(CLUSTERS_Z));
  float zFar = -ox_nearFar.x * pow(ratio, float(id.z + 1u) / float(CLUSTERS_Z));
  vec3 a = minRay * (zNear / minRay.z);
  vec3 b = minRay * (zFar / minRay.z);
  vec3 c = maxRay * (zNear / maxRay.z);
  vec3 d = maxRay * (zFar / maxRay.z);
  b_clusters[2u * index] = vec4(min(min(a, b), min(c, d)), 1.0);
  b_clusters[2u * index + 1u] = vec4(max(max(a, b), max(c, d)), 1.0);
}
)";

const std::string RESET = R"(
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 0) buffer b_globalIndexBuffer { uint b_globalIndex[]; };
void main() {
  if (gl_GlobalInvocationID.x == 0u) b_globalIndex[0] = 0u;
}
)";

// Spot records take the cone test (only they carry a cone), sphere and point records the sphere
// test; a ranged directional record has no room for its box and reaches every cluster.
const std::string CULLING = std::string(HEADER) + R"(
#define LOCAL_SIZE (CLUSTERS_X * CLUSTERS_Y * WORK_GROUP_DEPTH)
#define MAX_LIGHTS_PER_CLUSTER 100u
layout(local_size_x = 16, local_size_y = 8, local_size_z = WORK_GROUP_DEPTH) in;
)" + CONSTANTS + R"(
layout(set = 0, binding = 1) readonly buffer b_oxLightsBuffer { vec4 b_oxLights[]; };
layout(set = 0, binding = 2) writeonly buffer b_clusterLightIndicesBuffer { uint b_clusterLightIndices[]; };
layout(set = 0, binding = 3) writeonly buffer b_clusterLightGridBuffer { uvec4 b_clusterLightGrid[]; };
layout(set = 0, binding = 4) readonly buffer b_clustersBuffer { vec4 b_clusters[]; };
layout(set = 0, binding = 5) buffer b_globalIndexBuffer { uint b_globalIndex[]; };

struct Light {
  vec4 position;
  vec4 sizeRangeAngle;
  vec4 direction;
};
shared Light lights[LOCAL_SIZE];

bool sphereHit(vec3 boxMin, vec3 boxMax, vec3 position, float range) {
  vec3 closest = clamp(position, boxMin, boxMax) - position;
  return dot(closest, closest) <= range * range;
}

bool coneHit(vec3 centre, float radius, Light light) {
  vec3 dir = normalize((ox_matView * vec4(light.direction.xyz, 0.0)).xyz);
  vec3 v = centre - light.position.xyz;
  float d = dot(v, dir);
  float cosA = light.sizeRangeAngle.z;
  float sinA = sqrt(max(1.0 - cosA * cosA, 0.0));
  float side = cosA * sqrt(max(dot(v, v) - d * d, 0.0)) - d * sinA;
  return !(side > radius || d > radius + light.sizeRangeAngle.y || d < -radius);
}

void main() {
  uvec3 id = gl_GlobalInvocationID;
  uint cluster = id.z * CLUSTERS_X * CLUSTERS_Y + id.y * CLUSTERS_X + id.x;
  vec3 boxMin = b_clusters[2u * cluster].xyz;
  vec3 boxMax = b_clusters[2u * cluster + 1u].xyz;
  vec3 centre = (boxMin + boxMax) * 0.5;
  float radius = length((boxMax - boxMin) * 0.5);
  uint visible[MAX_LIGHTS_PER_CLUSTER];
  uint count = 0u;
  uint lightCount = uint(b_oxLights[3].w);
  for (uint offset = 0u; offset < lightCount; offset += LOCAL_SIZE) {
    uint batch = min(LOCAL_SIZE, lightCount - offset);
    if (gl_LocalInvocationIndex < batch) {
      uint i = offset + gl_LocalInvocationIndex;
      Light light;
      light.position = vec4((ox_matView * vec4(b_oxLights[4u * i].xyz, 1.0)).xyz, b_oxLights[4u * i].w);
      light.sizeRangeAngle = b_oxLights[4u * i + 2u];
      light.direction = b_oxLights[4u * i + 3u];
      lights[gl_LocalInvocationIndex] = light;
    }
    barrier();
    for (uint k = 0u; k < batch && count < MAX_LIGHTS_PER_CLUSTER; ++k) {
      Light light = lights[k];
      float type = light.position.w;
      bool hit;
      if (type == 4.0) {
        hit = true;
      } else if (type == 2.0) {
        hit = coneHit(centre, radius, light);
      } else {
        hit = sphereHit(boxMin, boxMax, light.position.xyz, light.sizeRangeAngle.y);
      }
      if (hit) visible[count++] = offset + k;
    }
    // The next batch overwrites the shared array: every invocation must be done reading it.
    barrier();
  }
  uint start = atomicAdd(b_globalIndex[0], count);
  for (uint k = 0u; k < count; ++k) b_clusterLightIndices[start + k] = visible[k];
  b_clusterLightGrid[cluster] = uvec4(start, count, 0u, 0u);
}
)";

// The same text with the binding alone in each layout qualifier.
std::string withoutSets(std::string text) {
    const std::string from = "set = 0, binding";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), "binding");
    }
    return text;
}

ShaderStrings strings(const std::string &glsl4) { return {glsl4, withoutSets(glsl4), {}}; }

} // namespace

const ShaderStrings &clusterBuildingShader() {
    static const ShaderStrings s = strings(BUILDING);
    return s;
}

const ShaderStrings &clusterResetShader() {
    static const ShaderStrings s = strings(RESET);
    return s;
}

const ShaderStrings &clusterCullingShader() {
    static const ShaderStrings s = strings(CULLING);
    return s;
}

std::string formatWorkGroupDepth(const std::string &text, uint32_t depth) {
    if (text.find("%u") == std::string::npos) return text;
    std::vector<char> out(text.size() + 16);
    std::snprintf(out.data(), out.size(), text.c_str(), depth);
    return out.data();
}

} // namespace ox::pipeline
