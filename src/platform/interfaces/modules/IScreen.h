#pragma once

#include <cstdint>

#include "math/Vec4.h"
#include "platform/interfaces/OSInterface.h"

namespace ox {

class IScreen : public OSInterface {
public:
    enum class Orientation : int32_t { PORTRAIT = 0, LANDSCAPE_LEFT = -90, PORTRAIT_UPSIDE_DOWN = 180, LANDSCAPE_RIGHT = 90 };

    virtual int32_t getDPI() const = 0;
    virtual float getDevicePixelRatio() const = 0;
    virtual Orientation getDeviceOrientation() const = 0;
    // The statistics overlay belongs to script; these forward to it.
    virtual bool isDisplayStats() = 0;
    virtual void setDisplayStats(bool enabled) = 0;
    virtual void setKeepScreenOn(bool keepScreenOn) = 0;
    // Insets of the area free of notches and rounded corners, in points.
    virtual Vec4 getSafeAreaEdge() const = 0;
};

} // namespace ox
