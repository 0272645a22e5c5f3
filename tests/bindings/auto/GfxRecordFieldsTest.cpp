// Every field of every graphics record from script: its kind, its default, whether its
// getter hands out a view or a copy, and the object-literal key of the same name.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bindings/auto/ModuleScriptTest.h"

namespace ox::test {
namespace {

using GfxRecordFields = ModuleScriptTest;

enum Kind { U32, I32, Enum, Float, Bool, String, U64, Handle, Pointer, U32List, PointerList, RecordList, Record, Rect };

// A written value and what reading it back gives; <X> stands for the defaults of record X.
struct Probe {
    const char *value;
    const char *readBack;
    bool sameObjectTwice; // a view (or a plain value) reads back equal; a copy does not
};

const std::map<Kind, Probe> PROBES{
    {U32, {"-1", "4294967295", true}},
    {I32, {"-7", "-7", true}},
    {Enum, {"4294967295", "-1", true}},
    {Float, {"0.1", "0.10000000149011612", true}},
    {Bool, {"2", "true", true}},
    {String, {"5", "\"5\"", true}},
    // 64 bits kept; a script call hands any 64-bit result back as a number.
    {U64, {"2 ** 40 + 1", "1099511627777n", true}},
    // Only ids that native code issued are taken, never addresses: a bare number is refused.
    {Handle, {"4096", "undefined", true}},
    {Pointer, {"null", "null", true}},
    {U32List, {"[3, 4]", "[3,4]", false}},
    {PointerList, {"[null]", "[null]", false}},
    {RecordList, {"[{}]", "[<>]", false}},
    {Record, {"{}", "<>", true}},
    {Rect, {"{x: 3, y: 4, width: 5, height: 6}", "{x:3,y:4,width:5,height:6}", false}},
};

struct Field {
    const char *record;
    const char *name;
    Kind kind;
    const char *of; // the element or member record
    const char *defaults;
};

// In registration order of the records, each in field order.
const Field FIELDS[] = {
    {"Size", "x", U32, nullptr, "0"},
    {"Size", "y", U32, nullptr, "0"},
    {"Size", "z", U32, nullptr, "0"},
    {"DeviceCaps", "maxVertexAttributes", U32, nullptr, "0"},
    {"DeviceCaps", "maxVertexUniformVectors", U32, nullptr, "0"},
    {"DeviceCaps", "maxFragmentUniformVectors", U32, nullptr, "0"},
    {"DeviceCaps", "maxTextureUnits", U32, nullptr, "0"},
    {"DeviceCaps", "maxImageUnits", U32, nullptr, "0"},
    {"DeviceCaps", "maxVertexTextureUnits", U32, nullptr, "0"},
    {"DeviceCaps", "maxColorRenderTargets", U32, nullptr, "0"},
    {"DeviceCaps", "maxShaderStorageBufferBindings", U32, nullptr, "0"},
    {"DeviceCaps", "maxShaderStorageBlockSize", U32, nullptr, "0"},
    {"DeviceCaps", "maxUniformBufferBindings", U32, nullptr, "0"},
    {"DeviceCaps", "maxUniformBlockSize", U32, nullptr, "0"},
    {"DeviceCaps", "maxTextureSize", U32, nullptr, "0"},
    {"DeviceCaps", "maxCubeMapTextureSize", U32, nullptr, "0"},
    {"DeviceCaps", "maxArrayTextureLayers", U32, nullptr, "0"},
    {"DeviceCaps", "max3DTextureSize", U32, nullptr, "0"},
    {"DeviceCaps", "uboOffsetAlignment", U32, nullptr, "1"},
    {"DeviceCaps", "maxComputeSharedMemorySize", U32, nullptr, "0"},
    {"DeviceCaps", "maxComputeWorkGroupInvocations", U32, nullptr, "0"},
    {"DeviceCaps", "maxComputeWorkGroupSize", Record, "Size", "<Size>"},
    {"DeviceCaps", "maxComputeWorkGroupCount", Record, "Size", "<Size>"},
    {"DeviceCaps", "supportQuery", Bool, nullptr, "false"},
    {"DeviceCaps", "supportVariableRateShading", Bool, nullptr, "false"},
    {"DeviceCaps", "supportSubPassShading", Bool, nullptr, "false"},
    {"DeviceCaps", "clipSpaceMinZ", Float, nullptr, "-1"},
    {"DeviceCaps", "screenSpaceSignY", Float, nullptr, "1"},
    {"DeviceCaps", "clipSpaceSignY", Float, nullptr, "1"},
    {"DeviceOptions", "enableBarrierDeduce", Bool, nullptr, "true"},
    {"Offset", "x", I32, nullptr, "0"},
    {"Offset", "y", I32, nullptr, "0"},
    {"Offset", "z", I32, nullptr, "0"},
    {"Rect", "x", I32, nullptr, "0"},
    {"Rect", "y", I32, nullptr, "0"},
    {"Rect", "width", U32, nullptr, "0"},
    {"Rect", "height", U32, nullptr, "0"},
    {"Extent", "width", U32, nullptr, "0"},
    {"Extent", "height", U32, nullptr, "0"},
    {"Extent", "depth", U32, nullptr, "1"},
    {"TextureSubresLayers", "mipLevel", U32, nullptr, "0"},
    {"TextureSubresLayers", "baseArrayLayer", U32, nullptr, "0"},
    {"TextureSubresLayers", "layerCount", U32, nullptr, "1"},
    {"TextureSubresRange", "baseMipLevel", U32, nullptr, "0"},
    {"TextureSubresRange", "levelCount", U32, nullptr, "1"},
    {"TextureSubresRange", "baseArrayLayer", U32, nullptr, "0"},
    {"TextureSubresRange", "layerCount", U32, nullptr, "1"},
    {"TextureCopy", "srcSubres", Record, "TextureSubresLayers", "<TextureSubresLayers>"},
    {"TextureCopy", "srcOffset", Record, "Offset", "<Offset>"},
    {"TextureCopy", "dstSubres", Record, "TextureSubresLayers", "<TextureSubresLayers>"},
    {"TextureCopy", "dstOffset", Record, "Offset", "<Offset>"},
    {"TextureCopy", "extent", Record, "Extent", "<Extent>"},
    {"TextureBlit", "srcSubres", Record, "TextureSubresLayers", "<TextureSubresLayers>"},
    {"TextureBlit", "srcOffset", Record, "Offset", "<Offset>"},
    {"TextureBlit", "srcExtent", Record, "Extent", "<Extent>"},
    {"TextureBlit", "dstSubres", Record, "TextureSubresLayers", "<TextureSubresLayers>"},
    {"TextureBlit", "dstOffset", Record, "Offset", "<Offset>"},
    {"TextureBlit", "dstExtent", Record, "Extent", "<Extent>"},
    {"BufferTextureCopy", "buffOffset", U32, nullptr, "0"},
    {"BufferTextureCopy", "buffStride", U32, nullptr, "0"},
    {"BufferTextureCopy", "buffTexHeight", U32, nullptr, "0"},
    {"BufferTextureCopy", "texOffset", Record, "Offset", "<Offset>"},
    {"BufferTextureCopy", "texExtent", Record, "Extent", "<Extent>"},
    {"BufferTextureCopy", "texSubres", Record, "TextureSubresLayers", "<TextureSubresLayers>"},
    {"Viewport", "left", I32, nullptr, "0"},
    {"Viewport", "top", I32, nullptr, "0"},
    {"Viewport", "width", U32, nullptr, "0"},
    {"Viewport", "height", U32, nullptr, "0"},
    {"Viewport", "minDepth", Float, nullptr, "0"},
    {"Viewport", "maxDepth", Float, nullptr, "1"},
    {"Color", "x", Float, nullptr, "0"},
    {"Color", "y", Float, nullptr, "0"},
    {"Color", "z", Float, nullptr, "0"},
    {"Color", "w", Float, nullptr, "0"},
    {"MarkerInfo", "name", String, nullptr, "\"\""},
    {"MarkerInfo", "color", Record, "Color", "<Color>"},
    {"BindingMappingInfo", "maxBlockCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "maxSamplerTextureCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "maxSamplerCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "maxTextureCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "maxBufferCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "maxImageCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "maxSubpassInputCounts", U32List, nullptr, "[0]"},
    {"BindingMappingInfo", "setIndices", U32List, nullptr, "[0]"},
    {"SwapchainInfo", "windowId", U32, nullptr, "0"},
    {"SwapchainInfo", "windowHandle", Handle, nullptr, "undefined"},
    {"SwapchainInfo", "vsyncMode", Enum, nullptr, "1"},
    {"SwapchainInfo", "width", U32, nullptr, "0"},
    {"SwapchainInfo", "height", U32, nullptr, "0"},
    {"DeviceInfo", "bindingMappingInfo", Record, "BindingMappingInfo", "<BindingMappingInfo>"},
    {"BufferInfo", "usage", Enum, nullptr, "0"},
    {"BufferInfo", "memUsage", Enum, nullptr, "0"},
    {"BufferInfo", "size", U32, nullptr, "0"},
    {"BufferInfo", "stride", U32, nullptr, "1"},
    {"BufferInfo", "flags", Enum, nullptr, "0"},
    {"BufferViewInfo", "buffer", Pointer, nullptr, "null"},
    {"BufferViewInfo", "offset", U32, nullptr, "0"},
    {"BufferViewInfo", "range", U32, nullptr, "0"},
    {"DrawInfo", "vertexCount", U32, nullptr, "0"},
    {"DrawInfo", "firstVertex", U32, nullptr, "0"},
    {"DrawInfo", "indexCount", U32, nullptr, "0"},
    {"DrawInfo", "firstIndex", U32, nullptr, "0"},
    {"DrawInfo", "vertexOffset", I32, nullptr, "0"},
    {"DrawInfo", "instanceCount", U32, nullptr, "0"},
    {"DrawInfo", "firstInstance", U32, nullptr, "0"},
    {"DispatchInfo", "groupCountX", U32, nullptr, "0"},
    {"DispatchInfo", "groupCountY", U32, nullptr, "0"},
    {"DispatchInfo", "groupCountZ", U32, nullptr, "0"},
    {"DispatchInfo", "indirectBuffer", Pointer, nullptr, "null"},
    {"DispatchInfo", "indirectOffset", U32, nullptr, "0"},
    {"IndirectBuffer", "drawInfos", RecordList, "DrawInfo", "[]"},
    {"TextureInfo", "type", Enum, nullptr, "1"},
    {"TextureInfo", "usage", Enum, nullptr, "0"},
    {"TextureInfo", "format", Enum, nullptr, "0"},
    {"TextureInfo", "width", U32, nullptr, "0"},
    {"TextureInfo", "height", U32, nullptr, "0"},
    {"TextureInfo", "flags", Enum, nullptr, "0"},
    {"TextureInfo", "layerCount", U32, nullptr, "1"},
    {"TextureInfo", "levelCount", U32, nullptr, "1"},
    {"TextureInfo", "samples", Enum, nullptr, "1"},
    {"TextureInfo", "depth", U32, nullptr, "1"},
    {"TextureInfo", "externalRes", Handle, nullptr, "undefined"},
    {"TextureViewInfo", "texture", Pointer, nullptr, "null"},
    {"TextureViewInfo", "type", Enum, nullptr, "1"},
    {"TextureViewInfo", "format", Enum, nullptr, "0"},
    {"TextureViewInfo", "baseLevel", U32, nullptr, "0"},
    {"TextureViewInfo", "levelCount", U32, nullptr, "1"},
    {"TextureViewInfo", "baseLayer", U32, nullptr, "0"},
    {"TextureViewInfo", "layerCount", U32, nullptr, "1"},
    {"TextureViewInfo", "basePlane", U32, nullptr, "0"},
    {"TextureViewInfo", "planeCount", U32, nullptr, "1"},
    {"SamplerInfo", "minFilter", Enum, nullptr, "2"},
    {"SamplerInfo", "magFilter", Enum, nullptr, "2"},
    {"SamplerInfo", "mipFilter", Enum, nullptr, "0"},
    {"SamplerInfo", "addressU", Enum, nullptr, "0"},
    {"SamplerInfo", "addressV", Enum, nullptr, "0"},
    {"SamplerInfo", "addressW", Enum, nullptr, "0"},
    {"SamplerInfo", "maxAnisotropy", U32, nullptr, "0"},
    {"SamplerInfo", "cmpFunc", Enum, nullptr, "7"},
    {"Uniform", "name", String, nullptr, "\"\""},
    {"Uniform", "type", Enum, nullptr, "0"},
    {"Uniform", "count", U32, nullptr, "0"},
    {"UniformBlock", "set", U32, nullptr, "0"},
    {"UniformBlock", "binding", U32, nullptr, "0"},
    {"UniformBlock", "name", String, nullptr, "\"\""},
    {"UniformBlock", "members", RecordList, "Uniform", "[]"},
    {"UniformBlock", "count", U32, nullptr, "0"},
    {"UniformBlock", "flattened", U32, nullptr, "0"},
    {"UniformSamplerTexture", "set", U32, nullptr, "0"},
    {"UniformSamplerTexture", "binding", U32, nullptr, "0"},
    {"UniformSamplerTexture", "name", String, nullptr, "\"\""},
    {"UniformSamplerTexture", "type", Enum, nullptr, "0"},
    {"UniformSamplerTexture", "count", U32, nullptr, "0"},
    {"UniformSamplerTexture", "flattened", U32, nullptr, "0"},
    {"UniformSampler", "set", U32, nullptr, "0"},
    {"UniformSampler", "binding", U32, nullptr, "0"},
    {"UniformSampler", "name", String, nullptr, "\"\""},
    {"UniformSampler", "count", U32, nullptr, "0"},
    {"UniformSampler", "flattened", U32, nullptr, "0"},
    {"UniformTexture", "set", U32, nullptr, "0"},
    {"UniformTexture", "binding", U32, nullptr, "0"},
    {"UniformTexture", "name", String, nullptr, "\"\""},
    {"UniformTexture", "type", Enum, nullptr, "0"},
    {"UniformTexture", "count", U32, nullptr, "0"},
    {"UniformTexture", "flattened", U32, nullptr, "0"},
    {"UniformStorageImage", "set", U32, nullptr, "0"},
    {"UniformStorageImage", "binding", U32, nullptr, "0"},
    {"UniformStorageImage", "name", String, nullptr, "\"\""},
    {"UniformStorageImage", "type", Enum, nullptr, "0"},
    {"UniformStorageImage", "count", U32, nullptr, "0"},
    {"UniformStorageImage", "memoryAccess", Enum, nullptr, "3"},
    {"UniformStorageImage", "flattened", U32, nullptr, "0"},
    {"UniformStorageBuffer", "set", U32, nullptr, "0"},
    {"UniformStorageBuffer", "binding", U32, nullptr, "0"},
    {"UniformStorageBuffer", "name", String, nullptr, "\"\""},
    {"UniformStorageBuffer", "count", U32, nullptr, "0"},
    {"UniformStorageBuffer", "memoryAccess", Enum, nullptr, "3"},
    {"UniformStorageBuffer", "flattened", U32, nullptr, "0"},
    {"UniformInputAttachment", "set", U32, nullptr, "0"},
    {"UniformInputAttachment", "binding", U32, nullptr, "0"},
    {"UniformInputAttachment", "name", String, nullptr, "\"\""},
    {"UniformInputAttachment", "count", U32, nullptr, "0"},
    {"UniformInputAttachment", "flattened", U32, nullptr, "0"},
    {"ShaderStage", "stage", Enum, nullptr, "0"},
    {"ShaderStage", "source", String, nullptr, "\"\""},
    {"Attribute", "name", String, nullptr, "\"\""},
    {"Attribute", "format", Enum, nullptr, "0"},
    {"Attribute", "isNormalized", Bool, nullptr, "false"},
    {"Attribute", "stream", U32, nullptr, "0"},
    {"Attribute", "isInstanced", Bool, nullptr, "false"},
    {"Attribute", "location", U32, nullptr, "0"},
    {"ShaderInfo", "name", String, nullptr, "\"\""},
    {"ShaderInfo", "stages", RecordList, "ShaderStage", "[]"},
    {"ShaderInfo", "attributes", RecordList, "Attribute", "[]"},
    {"ShaderInfo", "blocks", RecordList, "UniformBlock", "[]"},
    {"ShaderInfo", "buffers", RecordList, "UniformStorageBuffer", "[]"},
    {"ShaderInfo", "samplerTextures", RecordList, "UniformSamplerTexture", "[]"},
    {"ShaderInfo", "samplers", RecordList, "UniformSampler", "[]"},
    {"ShaderInfo", "textures", RecordList, "UniformTexture", "[]"},
    {"ShaderInfo", "images", RecordList, "UniformStorageImage", "[]"},
    {"ShaderInfo", "subpassInputs", RecordList, "UniformInputAttachment", "[]"},
    {"ShaderInfo", "hash", U32, nullptr, "4294967295"},
    {"InputAssemblerInfo", "attributes", RecordList, "Attribute", "[]"},
    {"InputAssemblerInfo", "vertexBuffers", PointerList, nullptr, "[]"},
    {"InputAssemblerInfo", "indexBuffer", Pointer, nullptr, "null"},
    {"InputAssemblerInfo", "indirectBuffer", Pointer, nullptr, "null"},
    {"ColorAttachment", "format", Enum, nullptr, "0"},
    {"ColorAttachment", "sampleCount", Enum, nullptr, "1"},
    {"ColorAttachment", "loadOp", Enum, nullptr, "1"},
    {"ColorAttachment", "storeOp", Enum, nullptr, "0"},
    {"ColorAttachment", "barrier", Pointer, nullptr, "null"},
    {"DepthStencilAttachment", "format", Enum, nullptr, "0"},
    {"DepthStencilAttachment", "sampleCount", Enum, nullptr, "1"},
    {"DepthStencilAttachment", "depthLoadOp", Enum, nullptr, "1"},
    {"DepthStencilAttachment", "depthStoreOp", Enum, nullptr, "0"},
    {"DepthStencilAttachment", "stencilLoadOp", Enum, nullptr, "1"},
    {"DepthStencilAttachment", "stencilStoreOp", Enum, nullptr, "0"},
    {"DepthStencilAttachment", "barrier", Pointer, nullptr, "null"},
    {"SubpassInfo", "inputs", U32List, nullptr, "[]"},
    {"SubpassInfo", "colors", U32List, nullptr, "[]"},
    {"SubpassInfo", "resolves", U32List, nullptr, "[]"},
    {"SubpassInfo", "preserves", U32List, nullptr, "[]"},
    {"SubpassInfo", "depthStencil", U32, nullptr, "4294967295"},
    {"SubpassInfo", "depthStencilResolve", U32, nullptr, "4294967295"},
    {"SubpassInfo", "shadingRate", U32, nullptr, "4294967295"},
    {"SubpassInfo", "depthResolveMode", Enum, nullptr, "0"},
    {"SubpassInfo", "stencilResolveMode", Enum, nullptr, "0"},
    {"SubpassDependency", "srcSubpass", U32, nullptr, "0"},
    {"SubpassDependency", "dstSubpass", U32, nullptr, "0"},
    {"SubpassDependency", "generalBarrier", Pointer, nullptr, "null"},
    {"SubpassDependency", "prevAccesses", Enum, nullptr, "0"},
    {"SubpassDependency", "nextAccesses", Enum, nullptr, "0"},
    {"RenderPassInfo", "colorAttachments", RecordList, "ColorAttachment", "[]"},
    {"RenderPassInfo", "depthStencilAttachment", Record, "DepthStencilAttachment", "<DepthStencilAttachment>"},
    {"RenderPassInfo", "depthStencilResolveAttachment", Record, "DepthStencilAttachment", "<DepthStencilAttachment>"},
    {"RenderPassInfo", "subpasses", RecordList, "SubpassInfo", "[]"},
    {"RenderPassInfo", "dependencies", RecordList, "SubpassDependency", "[]"},
    {"ResourceRange", "width", U32, nullptr, "0"},
    {"ResourceRange", "height", U32, nullptr, "0"},
    {"ResourceRange", "depthOrArraySize", U32, nullptr, "0"},
    {"ResourceRange", "firstSlice", U32, nullptr, "0"},
    {"ResourceRange", "numSlices", U32, nullptr, "0"},
    {"ResourceRange", "mipLevel", U32, nullptr, "0"},
    {"ResourceRange", "levelCount", U32, nullptr, "0"},
    {"ResourceRange", "basePlane", U32, nullptr, "0"},
    {"ResourceRange", "planeCount", U32, nullptr, "0"},
    {"GeneralBarrierInfo", "prevAccesses", Enum, nullptr, "0"},
    {"GeneralBarrierInfo", "nextAccesses", Enum, nullptr, "0"},
    {"GeneralBarrierInfo", "type", Enum, nullptr, "0"},
    {"GeneralBarrierInfo", "_padding", U32, nullptr, "0"},
    {"TextureBarrierInfo", "prevAccesses", Enum, nullptr, "0"},
    {"TextureBarrierInfo", "nextAccesses", Enum, nullptr, "0"},
    {"TextureBarrierInfo", "type", Enum, nullptr, "0"},
    {"TextureBarrierInfo", "range", Record, "ResourceRange", "<ResourceRange>"},
    {"TextureBarrierInfo", "discardContents", U64, nullptr, "0n"},
    {"TextureBarrierInfo", "srcQueue", Pointer, nullptr, "null"},
    {"TextureBarrierInfo", "dstQueue", Pointer, nullptr, "null"},
    {"BufferBarrierInfo", "prevAccesses", Enum, nullptr, "0"},
    {"BufferBarrierInfo", "nextAccesses", Enum, nullptr, "0"},
    {"BufferBarrierInfo", "type", Enum, nullptr, "0"},
    {"BufferBarrierInfo", "offset", U32, nullptr, "0"},
    {"BufferBarrierInfo", "size", U32, nullptr, "0"},
    {"BufferBarrierInfo", "_padding", U32, nullptr, "0"},
    {"BufferBarrierInfo", "discardContents", U64, nullptr, "0n"},
    {"BufferBarrierInfo", "srcQueue", Pointer, nullptr, "null"},
    {"BufferBarrierInfo", "dstQueue", Pointer, nullptr, "null"},
    {"FramebufferInfo", "renderPass", Pointer, nullptr, "null"},
    {"FramebufferInfo", "colorTextures", PointerList, nullptr, "[]"},
    {"FramebufferInfo", "depthStencilTexture", Pointer, nullptr, "null"},
    {"FramebufferInfo", "depthStencilResolveTexture", Pointer, nullptr, "null"},
    {"DescriptorSetLayoutBinding", "binding", U32, nullptr, "4294967295"},
    {"DescriptorSetLayoutBinding", "descriptorType", Enum, nullptr, "0"},
    {"DescriptorSetLayoutBinding", "count", U32, nullptr, "0"},
    {"DescriptorSetLayoutBinding", "stageFlags", Enum, nullptr, "0"},
    {"DescriptorSetLayoutBinding", "access", Enum, nullptr, "1"},
    {"DescriptorSetLayoutBinding", "viewDimension", Enum, nullptr, "0"},
    {"DescriptorSetLayoutBinding", "sampleType", Enum, nullptr, "0"},
    {"DescriptorSetLayoutBinding", "format", Enum, nullptr, "0"},
    {"DescriptorSetLayoutBinding", "immutableSamplers", PointerList, nullptr, "[]"},
    {"DescriptorSetLayoutInfo", "bindings", RecordList, "DescriptorSetLayoutBinding", "[]"},
    {"DescriptorSetInfo", "layout", Pointer, nullptr, "null"},
    {"PipelineLayoutInfo", "setLayouts", PointerList, nullptr, "[]"},
    {"InputState", "attributes", RecordList, "Attribute", "[]"},
    {"RasterizerState", "isDiscard", U32, nullptr, "0"},
    {"RasterizerState", "polygonMode", Enum, nullptr, "0"},
    {"RasterizerState", "shadeModel", Enum, nullptr, "0"},
    {"RasterizerState", "cullMode", Enum, nullptr, "2"},
    {"RasterizerState", "isFrontFaceCCW", U32, nullptr, "1"},
    {"RasterizerState", "depthBiasEnabled", U32, nullptr, "0"},
    {"RasterizerState", "depthBias", Float, nullptr, "0"},
    {"RasterizerState", "depthBiasClamp", Float, nullptr, "0"},
    {"RasterizerState", "depthBiasSlop", Float, nullptr, "0"},
    {"RasterizerState", "isDepthClip", U32, nullptr, "1"},
    {"RasterizerState", "isMultisample", U32, nullptr, "0"},
    {"RasterizerState", "lineWidth", Float, nullptr, "1"},
    {"DepthStencilState", "depthTest", U32, nullptr, "1"},
    {"DepthStencilState", "depthWrite", U32, nullptr, "1"},
    {"DepthStencilState", "depthFunc", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilTestFront", U32, nullptr, "0"},
    {"DepthStencilState", "stencilFuncFront", Enum, nullptr, "7"},
    {"DepthStencilState", "stencilReadMaskFront", U32, nullptr, "4294967295"},
    {"DepthStencilState", "stencilWriteMaskFront", U32, nullptr, "4294967295"},
    {"DepthStencilState", "stencilFailOpFront", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilZFailOpFront", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilPassOpFront", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilRefFront", U32, nullptr, "1"},
    {"DepthStencilState", "stencilTestBack", U32, nullptr, "0"},
    {"DepthStencilState", "stencilFuncBack", Enum, nullptr, "7"},
    {"DepthStencilState", "stencilReadMaskBack", U32, nullptr, "4294967295"},
    {"DepthStencilState", "stencilWriteMaskBack", U32, nullptr, "4294967295"},
    {"DepthStencilState", "stencilFailOpBack", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilZFailOpBack", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilPassOpBack", Enum, nullptr, "1"},
    {"DepthStencilState", "stencilRefBack", U32, nullptr, "1"},
    {"BlendTarget", "blend", U32, nullptr, "0"},
    {"BlendTarget", "blendSrc", Enum, nullptr, "1"},
    {"BlendTarget", "blendDst", Enum, nullptr, "0"},
    {"BlendTarget", "blendEq", Enum, nullptr, "0"},
    {"BlendTarget", "blendSrcAlpha", Enum, nullptr, "1"},
    {"BlendTarget", "blendDstAlpha", Enum, nullptr, "0"},
    {"BlendTarget", "blendAlphaEq", Enum, nullptr, "0"},
    {"BlendTarget", "blendColorMask", Enum, nullptr, "15"},
    {"BlendState", "isA2C", U32, nullptr, "0"},
    {"BlendState", "isIndepend", U32, nullptr, "0"},
    {"BlendState", "blendColor", Record, "Color", "<Color>"},
    {"BlendState", "targets", RecordList, "BlendTarget", "[<BlendTarget>]"},
    {"PipelineStateInfo", "shader", Pointer, nullptr, "null"},
    {"PipelineStateInfo", "pipelineLayout", Pointer, nullptr, "null"},
    {"PipelineStateInfo", "renderPass", Pointer, nullptr, "null"},
    {"PipelineStateInfo", "inputState", Record, "InputState", "<InputState>"},
    {"PipelineStateInfo", "rasterizerState", Record, "RasterizerState", "<RasterizerState>"},
    {"PipelineStateInfo", "depthStencilState", Record, "DepthStencilState", "<DepthStencilState>"},
    {"PipelineStateInfo", "blendState", Record, "BlendState", "<BlendState>"},
    {"PipelineStateInfo", "primitive", Enum, nullptr, "7"},
    {"PipelineStateInfo", "dynamicStates", Enum, nullptr, "0"},
    {"PipelineStateInfo", "bindPoint", Enum, nullptr, "0"},
    {"PipelineStateInfo", "subpass", U32, nullptr, "0"},
    {"CommandBufferInfo", "queue", Pointer, nullptr, "null"},
    {"CommandBufferInfo", "type", Enum, nullptr, "0"},
    {"QueueInfo", "type", Enum, nullptr, "0"},
    {"QueryPoolInfo", "type", Enum, nullptr, "0"},
    {"QueryPoolInfo", "maxQueryObjects", U32, nullptr, "32767"},
    {"QueryPoolInfo", "forceWait", Bool, nullptr, "true"},
    {"FormatInfo", "name", String, nullptr, "\"\""},
    {"FormatInfo", "size", U32, nullptr, "0"},
    {"FormatInfo", "count", U32, nullptr, "0"},
    {"FormatInfo", "type", Enum, nullptr, "0"},
    {"FormatInfo", "hasAlpha", Bool, nullptr, "false"},
    {"FormatInfo", "hasDepth", Bool, nullptr, "false"},
    {"FormatInfo", "hasStencil", Bool, nullptr, "false"},
    {"FormatInfo", "isCompressed", Bool, nullptr, "false"},
    {"MemoryStatus", "bufferSize", U32, nullptr, "0"},
    {"MemoryStatus", "textureSize", U32, nullptr, "0"},
    {"DynamicStencilStates", "writeMask", U32, nullptr, "0"},
    {"DynamicStencilStates", "compareMask", U32, nullptr, "0"},
    {"DynamicStencilStates", "reference", U32, nullptr, "0"},
    {"DynamicStates", "viewport", Record, "Viewport", "<Viewport>"},
    {"DynamicStates", "scissor", Rect, nullptr, "{x:0,y:0,width:0,height:0}"},
    {"DynamicStates", "blendConstant", Record, "Color", "<Color>"},
    {"DynamicStates", "lineWidth", Float, nullptr, "1"},
    {"DynamicStates", "depthBiasConstant", Float, nullptr, "0"},
    {"DynamicStates", "depthBiasClamp", Float, nullptr, "0"},
    {"DynamicStates", "depthBiasSlope", Float, nullptr, "0"},
    {"DynamicStates", "depthMinBounds", Float, nullptr, "0"},
    {"DynamicStates", "depthMaxBounds", Float, nullptr, "0"},
    {"DynamicStates", "stencilStatesFront", Record, "DynamicStencilStates", "<DynamicStencilStates>"},
    {"DynamicStates", "stencilStatesBack", Record, "DynamicStencilStates", "<DynamicStencilStates>"},
};

// Records without `copy`; the literal keys of those that have a literal reach a record field.
const std::set<std::string> WITHOUT_COPY{"DeviceOptions", "MarkerInfo", "ResourceRange", "FormatInfo"};
const std::map<std::string, std::string> LITERAL_HOST{{"ResourceRange", "TextureBarrierInfo.range"}};
// Methods in registration order, where there are more than `copy`.
const std::map<std::string, std::string> METHODS{
    {"Viewport", "copy,reset"},       {"RasterizerState", "reset,copy"}, {"DepthStencilState", "reset,copy"},
    {"BlendTarget", "reset,copy"},    {"BlendState", "setTarget,reset,destroy,copy"},
};

// The text `describe` gives for the defaults of a record: its fields in order.
std::string defaultsOf(const std::string &record);

std::string expand(const std::string &text, const char *of) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            out += text[i];
            continue;
        }
        const size_t end = text.find('>', i);
        const std::string named = text.substr(i + 1, end - i - 1);
        out += defaultsOf(named.empty() ? of : named);
        i = end;
    }
    return out;
}

std::string defaultsOf(const std::string &record) {
    std::string out;
    for (const auto &f : FIELDS) {
        if (record != f.record) continue;
        out += (out.empty() ? "{" : ",") + std::string(f.name) + ":" + expand(f.defaults, f.of);
    }
    return out + "}";
}

// `describe`: a readable text of any value, bound records by their accessors in order, plain
// objects by their keys. `probe`: a new record's field as default|read twice gives one
// object|after writing the value|the value given as a literal key (through `copy`, or through
// a host record's member of this class; '-' for none).
constexpr const char *RECORD_HELPERS = R"(
globalThis.describe = v => {
    if (v === undefined) return 'undefined';
    if (v === null) return 'null';
    if (typeof v === 'bigint') return v + 'n';
    if (typeof v === 'string') return JSON.stringify(v);
    if (Array.isArray(v)) return '[' + v.map(describe).join(',') + ']';
    if (typeof v !== 'object') return String(v);
    const proto = Object.getPrototypeOf(v);
    const names = proto === Object.prototype ? Object.keys(v)
        : Object.getOwnPropertyNames(proto).filter(n => Object.getOwnPropertyDescriptor(proto, n).get);
    return '{' + names.map(n => n + ':' + describe(v[n])).join(',') + '}';
};
globalThis.probe = (record, name, value, literal) => {
    const o = new gfx[record]();
    const before = describe(o[name]);
    const same = o[name] === o[name];
    o[name] = value;
    let viaLiteral = '-';
    if (literal === 'copy') {
        const c = new gfx[record]();
        c.copy({[name]: value});
        viaLiteral = describe(c[name]);
    } else if (literal) {
        const [host, member] = literal.split('.');
        const h = new gfx[host]();
        h[member] = {[name]: value};
        viaLiteral = describe(h[member][name]);
    }
    return [before, same, describe(o[name]), viaLiteral].join('|');
};)";

TEST_F(GfxRecordFields, EveryFieldHasItsKindDefaultAndLiteralKey) {
    eval(RECORD_HELPERS);
    for (const auto &f : FIELDS) {
        const Probe &probe = PROBES.at(f.kind);
        const std::string record = f.record;
        std::string literal = "'copy'";
        if (WITHOUT_COPY.count(record)) literal = LITERAL_HOST.count(record) ? "'" + LITERAL_HOST.at(record) + "'" : "null";
        const std::string readBack = expand(probe.readBack, f.of);
        EXPECT_EQ(text("probe('" + record + "', '" + f.name + "', " + probe.value + ", " + literal + ")"),
                  expand(f.defaults, f.of) + "|" + (probe.sameObjectTwice ? "true" : "false") + "|" + readBack + "|" +
                      (literal == "null" ? "-" : readBack))
            << record << "." << f.name;
    }
}

TEST_F(GfxRecordFields, EveryRecordHasExactlyItsPropertiesAndMethods) {
    std::vector<std::string> records;
    std::map<std::string, std::string> properties;
    for (const auto &f : FIELDS) {
        if (properties.find(f.record) == properties.end()) records.emplace_back(f.record);
        auto &list = properties[f.record];
        list += (list.empty() ? "" : ",") + std::string(f.name);
    }
    for (const auto &record : records) {
        const std::string proto = "gfx." + record + ".prototype";
        const std::string own = "Object.getOwnPropertyNames(" + proto + ").filter(n => n !== 'constructor')";
        const std::string descriptor = "Object.getOwnPropertyDescriptor(" + proto + ", n)";
        EXPECT_EQ(text(own + ".filter(n => " + descriptor + ".get).join()"), properties[record]) << record;
        const std::string methods = METHODS.count(record) ? METHODS.at(record) : WITHOUT_COPY.count(record) ? "" : "copy";
        EXPECT_EQ(text(own + ".filter(n => typeof " + descriptor + ".value === 'function').join()"), methods) << record;
    }
}

} // namespace
} // namespace ox::test
