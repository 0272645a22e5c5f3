#include "core/assets/EffectRecords.h"

namespace ox {

namespace {

// The graphics records store booleans as 32-bit words.
template <typename T, typename G>
void readField(std::optional<T> &field, const G &value) {
    if constexpr (std::is_same_v<T, bool>) {
        field = value != 0;
    } else {
        field = value;
    }
}

template <typename T, typename G>
void writeField(const std::optional<T> &field, G &value) {
    if (!field) return;
    if constexpr (std::is_same_v<T, bool>) {
        value = *field ? 1U : 0U;
    } else {
        value = *field;
    }
}

} // namespace

#define OX_READ_FIELD(type, name) readField(name, src.name);
#define OX_WRITE_FIELD(type, name) writeField(name, dst.name);

void RasterizerStateInfo::fromGFXRasterizerState(const gfx::RasterizerState &src) {
    OX_RASTERIZER_STATE_FIELDS(OX_READ_FIELD)
}
void RasterizerStateInfo::assignToGFXRasterizerState(gfx::RasterizerState &dst) const {
    OX_RASTERIZER_STATE_FIELDS(OX_WRITE_FIELD)
}
void DepthStencilStateInfo::fromGFXDepthStencilState(const gfx::DepthStencilState &src) {
    OX_DEPTH_STENCIL_STATE_FIELDS(OX_READ_FIELD)
}
void DepthStencilStateInfo::assignToGFXDepthStencilState(gfx::DepthStencilState &dst) const {
    OX_DEPTH_STENCIL_STATE_FIELDS(OX_WRITE_FIELD)
}
void BlendTargetInfo::fromGFXBlendTarget(const gfx::BlendTarget &src) {
    OX_BLEND_TARGET_FIELDS(OX_READ_FIELD)
}
void BlendTargetInfo::assignToGFXBlendTarget(gfx::BlendTarget &dst) const {
    OX_BLEND_TARGET_FIELDS(OX_WRITE_FIELD)
}

void BlendStateInfo::fromGFXBlendState(const gfx::BlendState &src) {
    readField(isA2C, src.isA2C);
    readField(isIndepend, src.isIndepend);
    blendColor = src.blendColor;
    if (src.targets.empty()) return;
    targets.emplace();
    targets->resize(src.targets.size());
    for (size_t i = 0; i < src.targets.size(); ++i) {
        (*targets)[i].fromGFXBlendTarget(src.targets[i]);
    }
}

void BlendStateInfo::assignToGFXBlendState(gfx::BlendState &dst) const {
    if (targets) {
        dst.targets.resize(targets->size());
        for (size_t i = 0; i < targets->size(); ++i) {
            (*targets)[i].assignToGFXBlendTarget(dst.targets[i]);
        }
    }
    writeField(isA2C, dst.isA2C);
    writeField(isIndepend, dst.isIndepend);
    writeField(blendColor, dst.blendColor);
}

#undef OX_READ_FIELD
#undef OX_WRITE_FIELD

#define OX_COPY_STATE(name) name = info.name;
#define OX_OVERRIDE_STATE(name) if (info.name) name = info.name;

IPassStates::IPassStates(const IPassInfoFull &info) { OX_PASS_STATE_COPIED_FIELDS(OX_COPY_STATE) }

IPassStates &IPassStates::operator=(const IPassInfoFull &info) {
    OX_PASS_STATE_COPIED_FIELDS(OX_COPY_STATE)
    return *this;
}

void IPassStates::overrides(const IPassInfoFull &info) { OX_PASS_STATE_COPIED_FIELDS(OX_OVERRIDE_STATE) }

IPassInfoFull::IPassInfoFull(const IPassStates &info) { OX_PASS_STATE_COPIED_FIELDS(OX_COPY_STATE) }

IPassInfoFull &IPassInfoFull::operator=(const IPassStates &info) {
    OX_PASS_STATE_COPIED_FIELDS(OX_COPY_STATE)
    return *this;
}

#undef OX_COPY_STATE
#undef OX_OVERRIDE_STATE

const IShaderSource *IShaderInfo::getSource(const std::string &version) const {
    if (version == "glsl1") return &glsl1;
    if (version == "glsl3") return &glsl3;
    if (version == "glsl4") return &glsl4;
    return nullptr;
}

} // namespace ox
