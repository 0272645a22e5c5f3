#pragma once
// Debug-view settings of the root; drives the "OX_USE_DEBUG_VIEW" shader macro.

#include <cstdint>

#include "core/RenderServices.h"

namespace ox::pipeline {

class DebugView final : public services::DebugView {
public:
    DebugView();

    void activate() override;
    void updatePipeline();
    void reset();
    bool isEnabled() const;
    bool isCompositeModeEnabled(uint32_t mode) const;
    void enableCompositeMode(uint32_t mode, bool enable);
    void enableAllCompositeMode(bool enable);

    uint32_t getSingleMode() const { return _singleMode; }
    void setSingleMode(uint32_t mode);
    bool isLightingWithAlbedo() const { return _lightingWithAlbedo; }
    void setLightingWithAlbedo(bool value);
    bool isCsmLayerColoration() const { return _csmLayerColoration; }
    void setCsmLayerColoration(bool value);

    // Installs the factory through which the root creates its debug view.
    static void install();

private:
    uint32_t _singleMode{0};
    uint32_t _compositeModeValue{0};
    bool _lightingWithAlbedo{true};
    bool _csmLayerColoration{false};
};

} // namespace ox::pipeline
