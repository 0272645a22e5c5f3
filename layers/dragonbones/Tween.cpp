#include "layers/dragonbones/Tween.h"

#include <algorithm>
#include <cmath>

#include "layers/dragonbones/DragonBonesEnums.h"

namespace dragonBones {
namespace {

float bezier(float p0, float p1, float p2, float p3, float t) {
    const float u = 1.0F - t;
    return u * u * u * p0 + 3.0F * u * u * t * p1 + 3.0F * u * t * t * p2 + t * t * t * p3;
}

} // namespace

float sampleCurve(const std::vector<float> &points, float x) {
    // Segments: (0, 0) c1 c2 p1 | c1 c2 p2 | ... | c1 c2 (1, 1).
    std::vector<float> path{0.0F, 0.0F};
    path.insert(path.end(), points.begin(), points.end());
    path.insert(path.end(), {1.0F, 1.0F});
    for (std::size_t start = 0; start + 7 < path.size(); start += 6) {
        const float *p = &path[start];
        if (x > p[6] && start + 13 < path.size()) {
            continue;
        }
        // Bisection on t: the x of an exported curve rises with t.
        float low = 0.0F, high = 1.0F;
        for (int i = 0; i < 32; ++i) {
            const float mid = (low + high) * 0.5F;
            (bezier(p[0], p[2], p[4], p[6], mid) < x ? low : high) = mid;
        }
        return bezier(p[1], p[3], p[5], p[7], (low + high) * 0.5F);
    }
    return x;
}

float tweenProgress(const int16_t *tween, std::size_t entries, float progress) {
    if (entries < 2) {
        return 0.0F;
    }
    const auto type = static_cast<TweenType>(tween[0]);
    const float strength = static_cast<float>(tween[1]) / 100.0F;
    switch (type) {
    case TweenType::None:
        return 0.0F;
    case TweenType::Line:
        return progress;
    case TweenType::QuadIn:
        return progress + (progress * progress - progress) * strength;
    case TweenType::QuadOut:
        return progress + (progress * (2.0F - progress) - progress) * strength;
    case TweenType::QuadInOut: {
        const float quad = progress < 0.5F ? 2.0F * progress * progress : 1.0F - 2.0F * (1.0F - progress) * (1.0F - progress);
        return progress + (quad - progress) * strength;
    }
    case TweenType::Curve: {
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(tween[1], 0)), entries - 2);
        // Samples lie at x = (k + 1) / (count + 1); (0, 0) and (1, 1) close the polyline.
        const float at = progress * static_cast<float>(count + 1);
        const std::size_t index = static_cast<std::size_t>(std::clamp(at, 0.0F, static_cast<float>(count)));
        const float from = index == 0 ? 0.0F : static_cast<float>(tween[2 + index - 1]) / 10000.0F;
        const float to = index >= count ? 1.0F : static_cast<float>(tween[2 + index]) / 10000.0F;
        return from + (to - from) * (at - static_cast<float>(index));
    }
    }
    return progress;
}

} // namespace dragonBones
