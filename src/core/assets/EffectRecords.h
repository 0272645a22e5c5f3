#pragma once
// Plain value records that describe an effect: techniques, passes, their pipeline-state
// overrides, material properties and the reflection of each shader program. Script, effects,
// materials and the program libraries all exchange these by value.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/EffectValues.h"
#include "core/PipelineRuntime.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

// MacroValue (the alternative is part of the value: int 0 is not false) and MacroRecord come
// with the pipeline runtime that reads them.


// Field tables: (type, name). Each pass-state record and its graphics counterpart share names.
#define OX_RASTERIZER_STATE_FIELDS(X)                                                            \
    X(bool, isDiscard) X(bool, isFrontFaceCCW) X(bool, depthBiasEnabled) X(bool, isDepthClip)    \
    X(bool, isMultisample) X(gfx::PolygonMode, polygonMode) X(gfx::ShadeModel, shadeModel)        \
    X(gfx::CullMode, cullMode) X(float, depthBias) X(float, depthBiasClamp)                      \
    X(float, depthBiasSlop) X(float, lineWidth)

#define OX_DEPTH_STENCIL_STATE_FIELDS(X)                                                         \
    X(bool, depthTest) X(bool, depthWrite) X(bool, stencilTestFront) X(bool, stencilTestBack)    \
    X(gfx::ComparisonFunc, depthFunc) X(gfx::ComparisonFunc, stencilFuncFront)                   \
    X(uint32_t, stencilReadMaskFront) X(uint32_t, stencilWriteMaskFront)                         \
    X(gfx::StencilOp, stencilFailOpFront) X(gfx::StencilOp, stencilZFailOpFront)                 \
    X(gfx::StencilOp, stencilPassOpFront) X(uint32_t, stencilRefFront)                           \
    X(gfx::ComparisonFunc, stencilFuncBack) X(uint32_t, stencilReadMaskBack)                     \
    X(uint32_t, stencilWriteMaskBack) X(gfx::StencilOp, stencilFailOpBack)                       \
    X(gfx::StencilOp, stencilZFailOpBack) X(gfx::StencilOp, stencilPassOpBack)                   \
    X(uint32_t, stencilRefBack)

#define OX_BLEND_TARGET_FIELDS(X)                                                                \
    X(bool, blend) X(gfx::BlendFactor, blendSrc) X(gfx::BlendFactor, blendDst)                   \
    X(gfx::BlendOp, blendEq) X(gfx::BlendFactor, blendSrcAlpha) X(gfx::BlendFactor, blendDstAlpha) \
    X(gfx::BlendOp, blendAlphaEq) X(gfx::ColorMask, blendColorMask)

#define OX_OPTIONAL_FIELD(type, name) std::optional<type> name;

struct RasterizerStateInfo {
    OX_RASTERIZER_STATE_FIELDS(OX_OPTIONAL_FIELD)
    void fromGFXRasterizerState(const gfx::RasterizerState &rs);
    void assignToGFXRasterizerState(gfx::RasterizerState &rs) const;
    bool operator==(const RasterizerStateInfo &) const = default;
};

struct DepthStencilStateInfo {
    OX_DEPTH_STENCIL_STATE_FIELDS(OX_OPTIONAL_FIELD)
    void fromGFXDepthStencilState(const gfx::DepthStencilState &ds);
    void assignToGFXDepthStencilState(gfx::DepthStencilState &ds) const;
    bool operator==(const DepthStencilStateInfo &) const = default;
};

struct BlendTargetInfo {
    OX_BLEND_TARGET_FIELDS(OX_OPTIONAL_FIELD)
    void fromGFXBlendTarget(const gfx::BlendTarget &target);
    void assignToGFXBlendTarget(gfx::BlendTarget &target) const;
    bool operator==(const BlendTargetInfo &) const = default;
};

struct BlendStateInfo {
    std::optional<bool> isA2C;
    std::optional<bool> isIndepend;
    std::optional<gfx::Color> blendColor;
    std::optional<std::vector<BlendTargetInfo>> targets;
    void fromGFXBlendState(const gfx::BlendState &bs);
    void assignToGFXBlendState(gfx::BlendState &bs) const;
    bool operator==(const BlendStateInfo &) const = default;
};

#undef OX_OPTIONAL_FIELD

struct IPassInfoFull;

// The nine state fields a pass description hands to its overrides (`pass` is never among them).
#define OX_PASS_STATE_COPIED_FIELDS(X)                                                           \
    X(priority) X(primitive) X(stage) X(rasterizerState) X(depthStencilState) X(blendState)      \
    X(dynamicStates) X(phase) X(subpass)

#define OX_PASS_STATE_MEMBERS                                                                    \
    std::optional<int32_t> priority;                                                             \
    std::optional<gfx::PrimitiveMode> primitive;                                                 \
    std::optional<int32_t> stage;                                                                \
    std::optional<RasterizerStateInfo> rasterizerState;                                          \
    std::optional<DepthStencilStateInfo> depthStencilState;                                      \
    std::optional<BlendStateInfo> blendState;                                                    \
    std::optional<gfx::DynamicStateFlagBit> dynamicStates;                                       \
    std::optional<std::string> phase;                                                            \
    std::optional<std::string> pass;                                                             \
    std::optional<std::string> subpass;

struct IPassStates {
    OX_PASS_STATE_MEMBERS

    IPassStates() = default;
    explicit IPassStates(const IPassInfoFull &info);
    IPassStates &operator=(const IPassInfoFull &info);
    // Takes over each state present in `info`; absent ones leave this record unchanged.
    void overrides(const IPassInfoFull &info);
    bool operator==(const IPassStates &) const = default;
};


struct IPropertyInfo {
    int32_t type{0};
    std::optional<std::tuple<std::string, uint32_t, gfx::Type>> handleInfo;
    std::optional<uint32_t> samplerHash;
    std::optional<PropertyValue> value;
    std::optional<bool> linear;
    std::optional<std::unordered_map<std::string, PropertyEditorValue>> editor;
    bool operator==(const IPropertyInfo &) const = default;
};
using IPropertyInfoMap = std::unordered_map<std::string, IPropertyInfo>;

constexpr uint32_t UNRESOLVED_ID = 0xFFFFFFFFU;

struct IPassInfoFull {
    OX_PASS_STATE_MEMBERS
    std::string program;
    std::optional<MacroRecord> embeddedMacros;
    std::optional<int32_t> propertyIndex;
    std::optional<std::string> switch_;
    std::optional<IPropertyInfoMap> properties;
    int32_t passIndex{0};
    uint32_t passID{UNRESOLVED_ID};
    uint32_t subpassID{UNRESOLVED_ID};
    uint32_t phaseID{UNRESOLVED_ID};
    MacroRecord defines;
    std::optional<IPassStates> stateOverrides;

    IPassInfoFull() = default;
    explicit IPassInfoFull(const IPassStates &states);
    IPassInfoFull &operator=(const IPassStates &states);
    bool operator==(const IPassInfoFull &) const = default;
};

#undef OX_PASS_STATE_MEMBERS

struct ITechniqueInfo {
    std::vector<IPassInfoFull> passes;
    std::optional<std::string> name;
    bool operator==(const ITechniqueInfo &) const = default;
};

struct IShaderSource {
    std::string vert;
    std::string frag;
    std::optional<std::string> compute;
    bool operator==(const IShaderSource &) const = default;
};

struct IBuiltin {
    std::string name;
    std::vector<std::string> defines;
    bool operator==(const IBuiltin &) const = default;
};

struct IBuiltinInfo {
    std::vector<IBuiltin> buffers;
    std::vector<IBuiltin> blocks;
    std::vector<IBuiltin> samplerTextures;
    std::vector<IBuiltin> images;
    bool operator==(const IBuiltinInfo &) const = default;
};

struct IBuiltins {
    IBuiltinInfo globals;
    IBuiltinInfo locals;
    std::unordered_map<std::string, int32_t> statistics;
    bool operator==(const IBuiltins &) const = default;
};

struct IDefineInfo {
    std::string name;
    std::string type;
    std::optional<std::vector<int32_t>> range;
    std::optional<std::vector<std::string>> options;
    std::optional<std::string> defaultVal;
    std::optional<std::vector<std::string>> defines;
    std::optional<std::unordered_map<std::string, DefineEditorValue>> editor;
    bool operator==(const IDefineInfo &) const = default;
};

struct IAttributeInfo {
    std::string name;
    gfx::Format format{static_cast<gfx::Format>(0)};
    bool isNormalized{false};
    uint32_t stream{0};
    bool isInstanced{false};
    uint32_t location{0};
    std::vector<std::string> defines;
    bool operator==(const IAttributeInfo &) const = default;
};

constexpr uint32_t UNBOUND = 0xFFFFFFFFU;

struct IBlockInfo {
    uint32_t binding{UNBOUND};
    std::string name;
    std::vector<gfx::Uniform> members;
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    std::vector<std::string> defines;
    bool operator==(const IBlockInfo &) const = default;
};

struct ISamplerTextureInfo {
    uint32_t binding{UNBOUND};
    std::string name;
    gfx::Type type{gfx::Type::UNKNOWN};
    uint32_t count{0};
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    std::vector<std::string> defines;
    bool operator==(const ISamplerTextureInfo &) const = default;
};

struct ISamplerInfo {
    uint32_t set{0};
    uint32_t binding{UNBOUND};
    std::string name;
    uint32_t count{0};
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    bool operator==(const ISamplerInfo &) const = default;
};

struct ITextureInfo {
    uint32_t set{0};
    uint32_t binding{UNBOUND};
    std::string name;
    gfx::Type type{gfx::Type::UNKNOWN};
    uint32_t count{0};
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    bool operator==(const ITextureInfo &) const = default;
};

struct IBufferInfo {
    uint32_t binding{UNBOUND};
    std::string name;
    gfx::MemoryAccessBit memoryAccess{gfx::MemoryAccessBit::NONE};
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    bool operator==(const IBufferInfo &) const = default;
};

struct IImageInfo {
    uint32_t binding{UNBOUND};
    std::string name;
    gfx::Type type{gfx::Type::UNKNOWN};
    uint32_t count{0};
    gfx::MemoryAccessBit memoryAccess{gfx::MemoryAccessBit::NONE};
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    bool operator==(const IImageInfo &) const = default;
};

struct IInputAttachmentInfo {
    uint32_t set{0};
    uint32_t binding{UNBOUND};
    std::string name;
    uint32_t count{0};
    gfx::ShaderStageFlagBit stageFlags{gfx::ShaderStageFlagBit::NONE};
    bool operator==(const IInputAttachmentInfo &) const = default;
};

struct IDescriptorInfo {
    uint32_t rate{0};
    std::vector<IBlockInfo> blocks;
    std::vector<ISamplerTextureInfo> samplerTextures;
    std::vector<ISamplerInfo> samplers;
    std::vector<ITextureInfo> textures;
    std::vector<IBufferInfo> buffers;
    std::vector<IImageInfo> images;
    std::vector<IInputAttachmentInfo> subpassInputs;
    bool operator==(const IDescriptorInfo &) const = default;
};

struct IShaderInfo {
    std::string name;
    uint32_t hash{0xFFFFFFFFU};
    IShaderSource glsl4;
    IShaderSource glsl3;
    IShaderSource glsl1;
    IBuiltins builtins;
    std::vector<IDefineInfo> defines;
    std::vector<IAttributeInfo> attributes;
    std::vector<IBlockInfo> blocks;
    std::vector<ISamplerTextureInfo> samplerTextures;
    std::vector<ISamplerInfo> samplers;
    std::vector<ITextureInfo> textures;
    std::vector<IBufferInfo> buffers;
    std::vector<IImageInfo> images;
    std::vector<IInputAttachmentInfo> subpassInputs;
    std::vector<IDescriptorInfo> descriptors;

    // The sources for "glsl1", "glsl3" or "glsl4" (exact text); null for anything else.
    const IShaderSource *getSource(const std::string &version) const;
    bool operator==(const IShaderInfo &) const = default;
};

} // namespace ox
