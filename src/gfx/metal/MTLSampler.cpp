#include "gfx/metal/MTLSampler.h"

#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLUtils.h"

#include <new>

namespace ox::gfx {

namespace {
OXMTLSampler *defaultSampler = nullptr;
} // namespace

OXMTLSampler::OXMTLSampler(const SamplerInfo &info) : Sampler(info) {
    _descriptor.borderColor = mtl::SamplerBorderColor::TransparentBlack;
    _descriptor.sAddressMode = mu::toMTLSamplerAddressMode(info.addressU);
    _descriptor.tAddressMode = mu::toMTLSamplerAddressMode(info.addressV);
    _descriptor.rAddressMode = mu::toMTLSamplerAddressMode(info.addressW);
    _descriptor.minFilter = mu::toMTLSamplerMinMagFilter(info.minFilter);
    _descriptor.magFilter = mu::toMTLSamplerMinMagFilter(info.magFilter);
    _descriptor.mipFilter = mu::toMTLSamplerMipFilter(info.mipFilter);
    _descriptor.maxAnisotropy = info.maxAnisotropy == 0 ? 1 : info.maxAnisotropy;
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (device && device->isSamplerCompareSupported()) {
        _descriptor.compareFunction = mu::toMTLCompareFunction(info.cmpFunc);
    }
    if (device && device->mtlDevice()) _mtlSamplerState = device->mtlDevice()->newSamplerState(_descriptor);
}

OXMTLSampler::~OXMTLSampler() {
    if (!_mtlSamplerState) return;
    OXMTLGPUGarbageCollectionPool::getInstance()->collect(
        [state = std::move(_mtlSamplerState)]() mutable { state = nullptr; });
}

OXMTLSampler *OXMTLSampler::getDefaultSampler() {
    if (!defaultSampler) {
        SamplerInfo info;
        info.minFilter = info.magFilter = Filter::LINEAR;
        info.mipFilter = Filter::NONE;
        info.addressU = info.addressV = info.addressW = Address::WRAP;
        info.maxAnisotropy = 0;
        info.cmpFunc = ComparisonFunc::ALWAYS;
        defaultSampler = new (std::nothrow) OXMTLSampler(info);
    }
    return defaultSampler;
}

void OXMTLSampler::deleteDefaultSampler() {
    delete defaultSampler;
    defaultSampler = nullptr;
}

} // namespace ox::gfx
