#include "layers/metal/mps/ImageKernels.h"

#include "base/Log.h"

#include <cmath>
#include <cstdint>

#include "kernels/ImageConversion.h"
#include "kernels/ImageLanczosScale.h"

namespace mps {
namespace {

// Both kernels read the source at texture 0 with sampler 0, write texture 1 and take their
// parameters as buffer 0.
const std::vector<mtl::ResourceBinding> kBindings = {{0, 0, 0, 0, 0}, {0, 1, 0, 1, 0}, {0, 2, 0, 0, 0}};
constexpr uint32_t kGroupSize = 8;

} // namespace

ImageKernel::ImageKernel(mtl::Device *device, const uint32_t *spirv, size_t words) {
    if (!device) return;
    mtl::CompileOptions options;
    options.spirv.assign(spirv, spirv + words);
    options.resourceBindings = kBindings;
    mtl::Error error;
    mtl::Ref<mtl::Library> library = device->newLibraryWithSource("", options, &error);
    mtl::Ref<mtl::Function> function = library ? library->newFunctionWithName("main0") : nullptr;
    if (function) _pipeline = device->newComputePipelineStateWithFunction(function.get(), &error);
    mtl::SamplerDescriptor nearest;
    _sampler = device->newSamplerState(nearest);
    if (!valid()) OX_LOGE("Metal layer: image kernel unavailable: %s", error.localizedDescription.c_str());
}

void ImageKernel::encode(mtl::CommandBuffer *commandBuffer, mtl::Texture *source, mtl::Texture *destination,
                         const void *params, size_t paramsSize) {
    OX_FAIL_IF(!valid() || !commandBuffer || !source || !destination, ,
               "Metal layer: image kernel without its pipeline, command buffer or textures");
    mtl::Ref<mtl::ComputeCommandEncoder> encoder = commandBuffer->computeCommandEncoder();
    if (!encoder) return;
    encoder->setComputePipelineState(_pipeline.get());
    encoder->setTexture(source, 0);
    encoder->setSamplerState(_sampler.get(), 0);
    encoder->setTexture(destination, 1);
    encoder->setBytes(params, paramsSize, 0);
    encoder->dispatchThreadgroups({(destination->width() + kGroupSize - 1) / kGroupSize,
                                   (destination->height() + kGroupSize - 1) / kGroupSize, 1},
                                  {kGroupSize, kGroupSize, 1});
    encoder->endEncoding();
}

ImageConversion::ImageConversion(mtl::Device *device, AlphaType sourceAlpha, AlphaType destinationAlpha,
                                 const float *backgroundColor, const void * /*conversionInfo: colour spaces stay*/)
    : ImageKernel(device, kImageConversionSpirv, std::size(kImageConversionSpirv)),
      _sourceAlpha(sourceAlpha),
      _destinationAlpha(destinationAlpha) {
    if (backgroundColor) {
        _hasBackground = true;
        for (int i = 0; i < 4; ++i) _background[i] = backgroundColor[i];
    }
}

void ImageConversion::encodeToCommandBuffer(mtl::CommandBuffer *commandBuffer, mtl::Texture *source,
                                            mtl::Texture *destination) {
    OX_FAIL_IF(source && destination &&
               (source->width() != destination->width() || source->height() != destination->height()), ,
               "Metal layer: image conversion needs textures of one size");
    struct {
        uint32_t alphaTypes[4];
        float background[4];
    } params{{static_cast<uint32_t>(_sourceAlpha), static_cast<uint32_t>(_destinationAlpha), _hasBackground, 0},
             {_background[0], _background[1], _background[2], _background[3]}};
    encode(commandBuffer, source, destination, &params, sizeof(params));
}

ImageLanczosScale::ImageLanczosScale(mtl::Device *device)
    : ImageKernel(device, kImageLanczosScaleSpirv, std::size(kImageLanczosScaleSpirv)) {}

void ImageLanczosScale::setScaleTransform(const ScaleTransform *transform) {
    _hasTransform = transform != nullptr;
    if (transform) _transform = *transform;
}

void ImageLanczosScale::encodeToCommandBuffer(mtl::CommandBuffer *commandBuffer, mtl::Texture *source,
                                              mtl::Texture *destination) {
    if (!source || !destination) {
        encode(commandBuffer, source, destination, nullptr, 0);
        return;
    }
    ScaleTransform t = _transform;
    if (!_hasTransform) {
        t = {static_cast<double>(destination->width()) / static_cast<double>(source->width()),
             static_cast<double>(destination->height()) / static_cast<double>(source->height()), 0.0, 0.0};
    }
    // A scale of zero, a negative one or a non-number would divide by nothing in the kernel.
    OX_FAIL_IF(!(t.scaleX > 0.0) || !(t.scaleY > 0.0) || !std::isfinite(t.scaleX) || !std::isfinite(t.scaleY) ||
               !std::isfinite(t.translateX) || !std::isfinite(t.translateY), ,
               "Metal layer: Lanczos scale transform must have finite, positive scales");
    float params[4] = {static_cast<float>(t.scaleX), static_cast<float>(t.scaleY), static_cast<float>(t.translateX),
                       static_cast<float>(t.translateY)};
    encode(commandBuffer, source, destination, params, sizeof(params));
}

} // namespace mps
