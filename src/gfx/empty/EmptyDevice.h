#pragma once

#include "gfx/base/GFXDevice.h"

namespace ox::gfx {

// A device that draws nothing: the engine's fallback when no real backend starts. Every object it
// makes accepts every call; present() paces the frame loop by sleeping.
class EmptyDevice final : public Device {
public:
    static EmptyDevice *getInstance() { return instance; }

    EmptyDevice();
    ~EmptyDevice() override;

    OX_GFX_FACTORY_OVERRIDES

    OX_GFX_DEVICE_ABSTRACT_OVERRIDES

    void makeCurrent(bool /*bound*/) override {}

protected:
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    // What each call does: nothing, but for present, which paces the frame loop by sleeping; the
    // destination bytes of a read-back are left as they are.
    template <typename Call, typename... Arguments> void run(Call, const Arguments &...) {}
    void run(call::present);

    static EmptyDevice *instance;
};

} // namespace ox::gfx
