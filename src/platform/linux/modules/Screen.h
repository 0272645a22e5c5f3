#pragma once

#include "platform/interfaces/modules/IScreen.h"

namespace ox {

class Screen : public IScreen {
public:
    int32_t getDPI() const override;
    float getDevicePixelRatio() const override;
    Orientation getDeviceOrientation() const override { return Orientation::PORTRAIT; }
    bool isDisplayStats() override;
    void setDisplayStats(bool enabled) override;
    void setKeepScreenOn(bool /*keepScreenOn*/) override {}
    Vec4 getSafeAreaEdge() const override { return Vec4(0.F, 0.F, 0.F, 0.F); }
};

} // namespace ox
