#pragma once

// The two image kernels that texture blits use, as compute shaders of the layer's own.

#include "layers/metal/Metal.h"

namespace mps {

enum class AlphaType : uint32_t { NonPremultiplied = 0, AlphaIsOne = 1, Premultiplied = 2 };

struct ScaleTransform {
    double scaleX{1.0}, scaleY{1.0};
    double translateX{0.0}, translateY{0.0};
};

// Shared by both kernels: a compute pipeline built at construction and a nearest sampler.
class ImageKernel {
public:
    bool valid() const { return _pipeline && _sampler; }

protected:
    ImageKernel(mtl::Device *device, const uint32_t *spirv, size_t words);
    // Reads source, writes destination (which must be writable from shaders, ShaderWrite).
    void encode(mtl::CommandBuffer *commandBuffer, mtl::Texture *source, mtl::Texture *destination,
                const void *params, size_t paramsSize);

    mtl::Ref<mtl::ComputePipelineState> _pipeline;
    mtl::Ref<mtl::SamplerState> _sampler;
};

// Copies a texture into one of the same size, converting the pixel format and alpha type.
class ImageConversion : public ImageKernel {
public:
    // backgroundColor (four floats, may be null) is what an image made opaque is composited over.
    ImageConversion(mtl::Device *device, AlphaType sourceAlpha, AlphaType destinationAlpha,
                    const float *backgroundColor, const void *conversionInfo);
    void encodeToCommandBuffer(mtl::CommandBuffer *commandBuffer, mtl::Texture *source, mtl::Texture *destination);

private:
    AlphaType _sourceAlpha, _destinationAlpha;
    bool _hasBackground{false};
    float _background[4]{0, 0, 0, 0};
};

// Resamples a texture with a Lanczos filter; without a transform it scales to fill the destination.
class ImageLanczosScale : public ImageKernel {
public:
    explicit ImageLanczosScale(mtl::Device *device);
    void setScaleTransform(const ScaleTransform *transform);
    void encodeToCommandBuffer(mtl::CommandBuffer *commandBuffer, mtl::Texture *source, mtl::Texture *destination);

private:
    bool _hasTransform{false};
    ScaleTransform _transform;
};

} // namespace mps
