#include "layers/dragonbones/BlendState.h"

namespace dragonBones {

int BlendState::update(float weight, int p_layer) {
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

} // namespace dragonBones
