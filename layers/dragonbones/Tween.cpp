#include "layers/dragonbones/Tween.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "layers/dragonbones/DragonBonesEnums.h"

namespace dragonBones {
namespace {

double bezier(double p0, double p1, double p2, double p3, double t) {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

constexpr double kPi = 3.14159265358979323846;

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
        // The x of an exported curve rises with t.
        double low = 0.0, high = 1.0, y = 0.0;
        while (high - low > 1e-4) {
            const double mid = (low + high) * 0.5;
            y = bezier(p[1], p[3], p[5], p[7], mid);
            (x - bezier(p[0], p[2], p[4], p[6], mid) > 0.0 ? low : high) = mid;
        }
        return static_cast<float>(y);
    }
    return x;
}

std::size_t tweenEntries(const int16_t *tween, std::size_t available) {
    if (available < 1) {
        return 0;
    }
    std::size_t entries = 1;
    switch (static_cast<TweenType>(tween[0])) {
    case TweenType::None:
    case TweenType::Line:
        break;
    case TweenType::QuadIn:
    case TweenType::QuadOut:
    case TweenType::QuadInOut:
        entries = 2;
        break;
    case TweenType::Curve:
        entries = available < 2 ? 2 : 2 + static_cast<std::size_t>(std::abs(static_cast<int>(tween[1])));
        break;
    default:
        return 0;
    }
    return entries <= available ? entries : 0;
}

float tweenProgress(const int16_t *tween, std::size_t entries, float progress) {
    if (entries < 1) {
        return 0.0F;
    }
    const auto type = static_cast<TweenType>(tween[0]);
    if (type == TweenType::None) {
        return 0.0F;
    }
    if (type == TweenType::Line || entries < 2) {
        return progress;
    }
    const float easing = static_cast<float>(tween[1]) / 100.0F;
    float eased = progress;
    switch (type) {
    case TweenType::QuadIn:
        eased = progress * progress;
        break;
    case TweenType::QuadOut:
        eased = 1.0F - (1.0F - progress) * (1.0F - progress);
        break;
    case TweenType::QuadInOut:
        eased = static_cast<float>(0.5 * (1.0 - std::cos(static_cast<double>(progress) * kPi)));
        break;
    case TweenType::Curve: {
        if (progress <= 0.0F) {
            return 0.0F;
        }
        if (progress >= 1.0F) {
            return 1.0F;
        }
        const int written = tween[1];
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::abs(written)), entries - 2);
        const int16_t *samples = tween + 2;
        if (written > 0) {
            // Samples lie at x = (k + 1) / (count + 1); (0, 0) and (1, 1) close the polyline.
            const float at = progress * static_cast<float>(count + 1);
            const std::size_t index = static_cast<std::size_t>(std::clamp(at, 0.0F, static_cast<float>(count)));
            const float from = index == 0 ? 0.0F : static_cast<float>(samples[index - 1]) / 10000.0F;
            const float to = index >= count ? 1.0F : static_cast<float>(samples[index]) / 10000.0F;
            return from + (to - from) * (at - static_cast<float>(index));
        }
        if (count < 2) {
            return progress;
        }
        // Samples lie at x = k / (count - 1), both ends included.
        const float at = progress * static_cast<float>(count - 1);
        const std::size_t index = std::min(static_cast<std::size_t>(at), count - 2);
        const float from = static_cast<float>(samples[index]) / 10000.0F;
        const float to = static_cast<float>(samples[index + 1]) / 10000.0F;
        return from + (to - from) * (at - static_cast<float>(index));
    }
    default:
        return progress;
    }
    return progress + (eased - progress) * easing;
}

} // namespace dragonBones
