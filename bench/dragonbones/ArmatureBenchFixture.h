#pragma once

#include <cstdio>
#include <string>

// The runtime bench's export: a 30-bone tree, 20 image slots and looping animations of 30
// frames that tween every bone's translation, rotation and scale.
namespace dragonBones::bench {

inline constexpr int kBones = 30, kSlots = 20, kArmatures = 100;
inline constexpr float kFrame = 1.0F / 60.0F;

inline std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// Bones in a tree (each parent earlier), slots on every other bone, and `animations` looping
// animations of 30 frames that tween every bone's translation, rotation and scale linearly
// through three key frames.
inline std::string fixtureJson(int animations) {
    std::string j = R"({"name":"bench","version":"5.5","frameRate":30,"armature":[{"name":"rig","bone":[{"name":"b0"})";
    for (int i = 1; i < kBones; ++i) {
        j += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string((i * 7) % i) +
             R"(","length":20,"transform":{"x":)" + num(i % 13) + R"(,"y":)" + num(i % 5 - 2) + R"(,"skX":)" +
             num(i * 37 % 360) + R"(,"skY":)" + num(i * 37 % 360) + R"(,"scX":)" + num(1 + (i % 3) * 0.1) + "}}";
    }
    j += R"(],"slot":[)";
    for (int s = 0; s < kSlots; ++s) {
        j += std::string(s ? "," : "") + R"({"name":"s)" + std::to_string(s) + R"(","parent":"b)" + std::to_string(s + 5) + R"("})";
    }
    j += R"(],"skin":[{"slot":[)";
    for (int s = 0; s < kSlots; ++s) {
        j += std::string(s ? "," : "") + R"({"name":"s)" + std::to_string(s) + R"(","display":[{"name":"img"}]})";
    }
    j += R"(]}],"animation":[)";
    for (int a = 0; a < animations; ++a) {
        j += std::string(a ? "," : "") + R"({"name":"a)" + std::to_string(a) + R"(","duration":30,"playTimes":0,"bone":[)";
        for (int i = 0; i < kBones; ++i) {
            const auto key = [&](int duration, double v) {
                return R"({"duration":)" + std::to_string(duration) + R"(,"tweenEasing":0,"x":)" + num(v) + R"(,"y":)" + num(-v) + "}";
            };
            const auto turn = [&](int duration, double v) {
                return R"({"duration":)" + std::to_string(duration) + R"(,"tweenEasing":0,"rotate":)" + num(v) + "}";
            };
            j += std::string(i ? "," : "") + R"({"name":"b)" + std::to_string(i) + R"(","translateFrame":[)" + key(15, 0) + "," +
                 key(15, i % 7 + a) + "," + key(0, 0) + R"(],"rotateFrame":[)" + turn(15, 0) + "," + turn(15, 20 + i) + "," +
                 turn(0, 0) + R"(],"scaleFrame":[{"duration":15,"tweenEasing":0},{"duration":15,"tweenEasing":0,"x":1.2,"y":0.9},{"duration":0}]})";
        }
        j += "]}";
    }
    j += "]}]}";
    return j;
}

} // namespace dragonBones::bench
