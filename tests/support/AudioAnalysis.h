#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ox::test {

inline float peak(const std::vector<float> &samples);

// Frequency of a tone from its upward swings between the first and the last; a swing counts
// when the signal climbs from below -10 % of the peak to above +10 %, so encoder padding and
// fades, whose noise hovers around zero, add none.
inline double toneFrequency(const std::vector<float> &samples, double sampleRate) {
    const float threshold = 0.1F * peak(samples);
    long first = -1;
    long last = -1;
    int crossings = 0;
    bool low = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < -threshold) {
            low = true;
        } else if (low && samples[i] > threshold) {
            low = false;
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * sampleRate / static_cast<double>(last - first);
}

inline double rms(const std::vector<float> &samples) {
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

inline float peak(const std::vector<float> &samples) {
    float p = 0.0F;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

// Largest departure from the recurrence y[n+1] + y[n-1] = 2 cos(w) y[n] that every sine of
// angular frequency w obeys whatever its amplitude and phase, relative to the peak. A dropped
// or repeated frame, a gap or a jump in phase breaks it where it happens.
inline double sineResidual(const std::vector<float> &samples, double frequency, double sampleRate) {
    const double twoCos = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
    double worst = 0.0;
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        worst = std::max(worst, std::fabs(samples[i + 1] + samples[i - 1] - twoCos * samples[i]));
    }
    const float p = peak(samples);
    return p > 0.0F ? worst / p : 1.0;
}

} // namespace ox::test
