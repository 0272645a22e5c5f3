#include "shading/programs/PassUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Log.h"

namespace ox {

namespace {

using T = gfx::Type;

// Component count of a value type the tables convert.
template <typename V>
constexpr size_t componentsOf() {
    if constexpr (std::is_same_v<V, Vec2>) return 2;
    else if constexpr (std::is_same_v<V, Vec3>) return 3;
    else if constexpr (std::is_same_v<V, Vec4> || std::is_same_v<V, Quaternion>) return 4;
    else if constexpr (std::is_same_v<V, Mat3>) return 9;
    else if constexpr (std::is_same_v<V, Mat4>) return 16;
    else return 1;
}

template <typename V>
float *componentsPtr(V &v) {
    if constexpr (std::is_same_v<V, Mat3> || std::is_same_v<V, Mat4>) return v.m;
    else return &v.x;
}
template <typename V>
const float *componentsPtr(const V &v) {
    return componentsPtr(const_cast<V &>(v));
}

template <typename V>
V fromFloats(const float *a) {
    V v;
    std::copy_n(a, componentsOf<V>(), componentsPtr(v));
    return v;
}

template <typename V>
void readFloats(const float *a, MaterialProperty &p, int32_t i) {
    p = fromFloats<V>(a + i);
}

template <typename V>
void writeFloats(float *a, const MaterialProperty &p, int32_t i) {
    if (const auto *v = std::get_if<V>(&p)) std::copy_n(componentsPtr(*v), componentsOf<V>(), a + i);
}

template <typename... V>
bool holds(const MaterialProperty &p) {
    return (std::holds_alternative<V>(p) || ...);
}

// NaN or an out-of-range float has no int32 value; it reads as 0 or the nearest bound.
int32_t truncateToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.F) return std::numeric_limits<int32_t>::max();
    if (f < -2147483648.F) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

void readUnknown(const float *, MaterialProperty &, int32_t) { OX_LOGE("type2reader unknown type"); }
void writeUnknown(float *, const MaterialProperty &, int32_t) { OX_LOGE("type2writer unknown type"); }
bool validateUnknown(const MaterialProperty &) {
    OX_LOGE("type2validator unknown type");
    return false;
}

void readInt(const float *a, MaterialProperty &p, int32_t i) { p = truncateToInt(a[i]); }
void writeInt(float *a, const MaterialProperty &p, int32_t i) {
    if (const auto *v = std::get_if<int32_t>(&p)) a[i] = static_cast<float>(*v);
}
void readFloat(const float *a, MaterialProperty &p, int32_t i) { p = a[i]; }
void writeFloat(float *a, const MaterialProperty &p, int32_t i) {
    if (const auto *f = std::get_if<float>(&p)) a[i] = *f;
    else if (const auto *n = std::get_if<int32_t>(&p)) a[i] = static_cast<float>(*n);
}
void writeVec4Like(float *a, const MaterialProperty &p, int32_t i) {
    if (const auto *c = std::get_if<Color>(&p)) {
        const Vec4 v = c->toVec4();
        std::copy_n(&v.x, 4, a + i);
        return;
    }
    writeFloats<Vec4>(a, p, i);
    writeFloats<Quaternion>(a, p, i);
}

} // namespace

const std::unordered_map<gfx::Type, GFXTypeReaderCallback> type2reader{
    {T::UNKNOWN, readUnknown},        {T::INT, readInt},
    {T::INT2, readFloats<Vec2>},      {T::INT3, readFloats<Vec3>},
    {T::INT4, readFloats<Vec4>},      {T::FLOAT, readFloat},
    {T::FLOAT2, readFloats<Vec2>},    {T::FLOAT3, readFloats<Vec3>},
    {T::FLOAT4, readFloats<Vec4>},    {T::MAT3, readFloats<Mat3>},
    {T::MAT4, readFloats<Mat4>},
};

const std::unordered_map<gfx::Type, GFXTypeWriterCallback> type2writer{
    {T::UNKNOWN, writeUnknown},       {T::INT, writeInt},
    {T::INT2, writeFloats<Vec2>},     {T::INT3, writeFloats<Vec3>},
    {T::INT4, writeFloats<Vec4>},     {T::FLOAT, writeFloat},
    {T::FLOAT2, writeFloats<Vec2>},   {T::FLOAT3, writeFloats<Vec3>},
    {T::FLOAT4, writeVec4Like},       {T::MAT3, writeFloats<Mat3>},
    {T::MAT4, writeFloats<Mat4>},
};

const std::unordered_map<gfx::Type, GFXTypeValidatorCallback> type2validator{
    {T::UNKNOWN, validateUnknown},    {T::INT, holds<int32_t>},
    {T::INT2, holds<Vec2>},           {T::INT3, holds<Vec3>},
    {T::INT4, holds<Vec4>},           {T::FLOAT, holds<float, int32_t>},
    {T::FLOAT2, holds<Vec2>},         {T::FLOAT3, holds<Vec3>},
    {T::FLOAT4, holds<Vec4, Color, Quaternion>}, {T::MAT3, holds<Mat3>},
    {T::MAT4, holds<Mat4>},
};

const std::vector<float> &getDefaultFloatArrayFromType(gfx::Type type) {
    static const std::vector<float> one{0};
    static const std::vector<float> two{0, 0};
    static const std::vector<float> four{0, 0, 0, 0};
    static const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    switch (type) {
        case T::BOOL2: case T::INT2: case T::UINT2: case T::FLOAT2: return two;
        case T::BOOL4: case T::INT4: case T::UINT4: case T::FLOAT4: return four;
        case T::MAT4: return identity;
        default: return one;
    }
}

const std::string &getDefaultStringFromType(gfx::Type type) {
    static const std::string cube{"default-cube-texture"};
    static const std::string plain{"default-texture"};
    return type == T::SAMPLER_CUBE ? cube : plain;
}

const std::string &getStringFromType(gfx::Type type) {
    static const std::string names[] = {"-texture", "-array-texture", "-3d-texture", "-cube-texture", "-unknown"};
    switch (type) {
        case T::SAMPLER2D: return names[0];
        case T::SAMPLER2D_ARRAY: return names[1];
        case T::SAMPLER3D: return names[2];
        case T::SAMPLER_CUBE: return names[3];
        default: return names[4];
    }
}

namespace {
template <typename V>
MaterialProperty padded(const std::vector<float> &values) {
    float buffer[16]{};
    std::copy_n(values.begin(), std::min(values.size(), componentsOf<V>()), buffer);
    return fromFloats<V>(buffer);
}
} // namespace

MaterialProperty toMaterialProperty(gfx::Type type, const std::vector<float> &values) {
    switch (type) {
        case T::FLOAT: return values.empty() ? 0.F : values[0];
        case T::FLOAT2: return padded<Vec2>(values);
        case T::FLOAT3: return padded<Vec3>(values);
        case T::FLOAT4: return padded<Vec4>(values);
        case T::MAT3: return padded<Mat3>(values);
        case T::MAT4: return padded<Mat4>(values);
        default: return {};
    }
}

bool overrideMacros(MacroRecord &target, const MacroRecord &source) {
    bool changed = false;
    for (const auto &[name, value] : source) {
        MacroValue &current = target[name];
        if (current != value) {
            current = value;
            changed = true;
        }
    }
    return changed;
}

bool macroRecordAsBool(const MacroValue &value) {
    switch (value.index()) {
        case 1: return std::get<int32_t>(value) != 0;
        case 2: return std::get<bool>(value);
        case 3: return std::get<std::string>(value) == "true";
        default: return false;
    }
}

std::string macroRecordAsString(const MacroValue &value) {
    switch (value.index()) {
        case 1: return std::to_string(std::get<int32_t>(value));
        case 2: return std::get<bool>(value) ? "1" : "0";
        case 3: return std::get<std::string>(value);
        default: return {};
    }
}

} // namespace ox
