#include "layers/dragonbones/GeneratedExport.h"

#include <cstdio>

namespace dragonBones::testing {
namespace {

constexpr int kBones = 30, kSlots = 20, kColumns = 4, kRows = 3;

std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string list(int count, const auto &item) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += (i ? "," : "") + item(i);
    }
    return out + "]";
}

std::string mesh(int slot) {
    const int vertices = kColumns * kRows;
    std::string out = R"({"type":"mesh","name":"m)" + std::to_string(slot) + R"(","vertices":)" +
                      list(vertices * 2, [&](int i) { return num(i % 2 ? (i / 2 / kColumns) * 10.5 : (i / 2 % kColumns) * 9.25 + slot); }) +
                      R"(,"uvs":)" + list(vertices * 2, [&](int i) { return num(i % 2 ? (i / 2 / kColumns) / 2.0 : (i / 2 % kColumns) / 3.0); }) +
                      R"(,"triangles":)" + list((kColumns - 1) * (kRows - 1) * 6, [&](int i) {
                          const int cell = i / 6, x = cell % (kColumns - 1), y = cell / (kColumns - 1);
                          const int corner[] = {0, 1, kColumns, kColumns, 1, kColumns + 1};
                          return std::to_string(y * kColumns + x + corner[i % 6]);
                      });
    if (slot % 2 == 0) {
        const int a = slot + 1, b = slot + 2;
        out += R"(,"bonePose":[)" + std::to_string(a) + ",1,0,0,1," + num(slot) + ",2," + std::to_string(b) +
               ",0,1,-1,0,3," + num(slot * 0.5) + "]";
        out += R"(,"weights":)" + list(vertices, [&](int v) {
            const double w = (v % kColumns) / double(kColumns - 1);
            return "2," + std::to_string(a) + "," + num(1 - w) + "," + std::to_string(b) + "," + num(w);
        });
    }
    return out + "}";
}

// Every bone turns and moves, some slots fade, two meshes deform; tweens of each kind.
std::string animation(const char *name, int frames, int speed) {
    const std::string easing[] = {R"("tweenEasing":0)", R"("tweenEasing":0.5)", R"("curve":[0.2,0,0.8,1])", R"("tweenEasing":null)"};
    const int step = frames / 3;
    std::string out = R"({"name":")" + std::string(name) + R"(","duration":)" + std::to_string(frames) +
                      R"(,"playTimes":0,"bone":)";
    out += list(kBones, [&](int b) {
        return R"({"name":"b)" + std::to_string(b) + R"(","rotateFrame":)" + list(4, [&](int k) {
                   return R"({"duration":)" + std::to_string(k < 3 ? step : 0) + "," + easing[(b + k) % 4] +
                          R"(,"rotate":)" + num((k * 37 + b * speed) % 90 - 45) + "}";
               }) + R"(,"translateFrame":)" + list(3, [&](int k) {
                   return R"({"duration":)" + std::to_string(k < 2 ? frames / 2 : 0) + "," + easing[k % 4] +
                          R"(,"x":)" + num(k * 2.5 * speed) + R"(,"y":)" + num(-k * 1.25) + "}";
               }) + "}";
    });
    out += R"(,"slot":)" + list(5, [&](int s) {
        return R"({"name":"s)" + std::to_string(s) + R"(","colorFrame":)" + list(3, [&](int k) {
                   return R"({"duration":)" + std::to_string(k < 2 ? frames / 2 : 0) + R"(,"tweenEasing":0,"color":{"aM":)" +
                          std::to_string(100 - k * 30) + "}}";
               }) + "}";
    });
    out += R"(,"ffd":)" + list(2, [&](int m) {
        return R"({"slot":"s)" + std::to_string(m) + R"(","name":"m)" + std::to_string(m) + R"(","frame":)" +
               list(3, [&](int k) {
                   return R"({"duration":)" + std::to_string(k < 2 ? frames / 2 : 0) + R"(,"tweenEasing":0,"vertices":)" +
                          list(kColumns * kRows * 2, [&](int i) { return num((i % 5) * 0.5 * k); }) + "}";
               }) + "}";
    });
    return out + "}";
}

std::string armature(int index) {
    std::string out = R"({"name":"a)" + std::to_string(index) + R"(","type":"Armature","frameRate":30,"bone":)";
    out += list(kBones, [&](int i) {
        std::string bone = R"({"name":"b)" + std::to_string(i) + "\"";
        if (i > 0) {
            bone += R"(,"parent":"b)" + std::to_string((i - 1) / 2) + "\"";
        }
        return bone + R"(,"length":20,"transform":{"x":)" + num(i % 7 * 3.5) + R"(,"y":)" + num(i % 5 - 2.25) +
               R"(,"skX":)" + num(i * 13 % 90) + R"(,"skY":)" + num(i * 11 % 90) + R"(,"scX":)" +
               num(1 + i % 3 * 0.1) + "}}";
    });
    out += R"(,"slot":)" + list(kSlots, [&](int s) {
        return R"({"name":"s)" + std::to_string(s) + R"(","parent":"b)" + std::to_string(s + 1) +
               R"(","color":{"aM":)" + std::to_string(50 + s) + "}}";
    });
    out += R"(,"skin":[{"slot":)" + list(kSlots, [&](int s) {
        return R"({"name":"s)" + std::to_string(s) + R"(","display":[{"name":"i)" + std::to_string(s) + R"("},)" +
               mesh(s) + R"(,{"type":"boundingBox","subType":"polygon","name":"p)" + std::to_string(s) +
               R"(","vertices":[0,0,)" + num(s + 4) + R"(,0,)" + num(s * 0.5) + R"(,6]}]})";
    });
    return out + R"(}],"animation":[)" + animation("walk", 30, 1) + "," + animation("run", 20, 2) + "]}";
}

} // namespace

std::string generatedExportJson(int armatures) {
    return R"({"name":"generated","version":"5.5","frameRate":30,"armature":)" + list(armatures, armature) + "}";
}

} // namespace dragonBones::testing
