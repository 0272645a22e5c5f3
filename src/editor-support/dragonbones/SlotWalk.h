#pragma once

#include "editor-support/dragonbones/OXSlot.h"
#include "layers/dragonbones/Armature.h"

namespace dragonBones {

// Walks the slots an armature draws, in order, descending into the armatures its slots show at
// the showing slot's alpha. onArmature(armature) sees each armature before its slots;
// onSlot(slot, texture, parentOpacity) each visible slot with a texture, its world matrix up to
// date. A slot that is not an engine slot ends the walk of its armature.
template <class OnArmature, class OnSlot>
void walkDrawnSlots(Armature *armature, float parentOpacity, OnArmature &onArmature, OnSlot &onSlot) {
    onArmature(armature);
    for (Slot *entry : armature->getSlots()) {
        if (entry == nullptr || entry->getClassTypeIndex() != OXSlot::getTypeIndex()) {
            return;
        }
        auto *slot = static_cast<OXSlot *>(entry);
        if (!slot->getVisible()) {
            continue;
        }
        slot->updateWorldMatrix();
        if (Armature *child = slot->getChildArmature()) {
            walkDrawnSlots(child, slot->color.a * parentOpacity / 255.0F, onArmature, onSlot);
            continue;
        }
        if (ox::middleware::Texture2D *texture = slot->getTexture()) {
            onSlot(slot, texture, parentOpacity);
        }
    }
}

} // namespace dragonBones
