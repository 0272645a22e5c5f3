#pragma once

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/Geom.h"

namespace dragonBones {

// Shares one bone's (or slot's) weight among the animation states of an advance: higher layers
// take theirs first, lower layers split what they leave; once the total reaches 1 the rest of
// the layers get nothing.
struct BlendState {
    enum Result : int { Skip = 0, First = 1, Add = 2 };
    bool dirty{false};
    int layer{0};
    float leftWeight{0.0F};
    float layerWeight{0.0F};
    float blendWeight{0.0F};

    // The weight the state may use is left in blendWeight; the result says whether the state's
    // value replaces (First), adds to (Add) or skips (Skip) what earlier states wrote.
    int update(float weight, int p_layer) {
        if (!dirty) {
            dirty = true;
            layer = p_layer;
            leftWeight = 1.0F;
            layerWeight = weight;
            blendWeight = weight;
            return First;
        }
        if (leftWeight <= 0.0F) {
            return Skip;
        }
        if (layer != p_layer) {
            // A lower layer: it shares what the layers above left.
            if (layerWeight >= leftWeight) {
                leftWeight = 0.0F;
                return Skip;
            }
            layer = p_layer;
            leftWeight -= layerWeight;
            layerWeight = 0.0F;
        }
        weight *= leftWeight;
        layerWeight += weight;
        blendWeight = weight;
        return Add;
    }
    void clear() { *this = BlendState{}; }
};

// A bone timeline group's sampled value (current), its last blended share (delta) and the pose
// it contributes (result).
class BonePose : public BaseObject {
    DRAGONBONES_CLASS_TYPE(BonePose)
public:
    BonePose() = default;
    ~BonePose() override { _onClear(); }
    Transform current;
    Transform delta;
    Transform result;

protected:
    void _onClear() override {
        current.identity();
        delta.identity();
        result.identity();
    }
};

} // namespace dragonBones
