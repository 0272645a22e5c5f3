#include "2d/RenderEntity.h"

namespace ox {

RenderEntity::RenderEntity(RenderEntityType type) : _type(type) {
    if (type == RenderEntityType::STATIC) {
        for (auto &drawInfo : _staticDrawInfos) drawInfo = new RenderDrawInfo();
    }
}

RenderEntity::~RenderEntity() = default;

se::Object *RenderEntity::getEntitySharedBufferForJS() {
    if (!_actor.getSharedArrayBufferObject()) _actor.initialize(&_block, sizeof(_block));
    return _actor.getSharedArrayBufferObject();
}

void RenderEntity::setNode(Node *node) {
    // The entity may be held only by the node it leaves: keep it alive until the swap is done (an
    // entity nobody holds yet is left alone: taking and dropping a reference would free it).
    IntrusivePtr<RenderEntity> self(getRefCount() > 0 ? this : nullptr);
    if (_node && _node->getUserData() == this) _node->setUserData(nullptr);
    _node = node;
    if (node) node->setUserData(this);
}

void RenderEntity::addDynamicRenderDrawInfo(RenderDrawInfo *drawInfo) { _dynamicDrawInfos.emplace_back(drawInfo); }

void RenderEntity::setDynamicRenderDrawInfo(RenderDrawInfo *drawInfo, uint32_t index) {
    if (index < _dynamicDrawInfos.size()) _dynamicDrawInfos[index] = drawInfo;
}

void RenderEntity::removeDynamicRenderDrawInfo() {
    if (!_dynamicDrawInfos.empty()) _dynamicDrawInfos.pop_back();
}

RenderDrawInfo *RenderEntity::getDynamicRenderDrawInfo(uint32_t index) const {
    return index < _dynamicDrawInfos.size() ? _dynamicDrawInfos[index].get() : nullptr;
}

RenderDrawInfo *RenderEntity::getStaticRenderDrawInfo(uint32_t index) const {
    return index < STATIC_DRAW_INFO_CAPACITY ? _staticDrawInfos[index].get() : nullptr;
}

void RenderEntity::clearStaticRenderDrawInfos() {
    const uint32_t used = std::min<uint32_t>(_staticDrawInfoSize, STATIC_DRAW_INFO_CAPACITY);
    for (uint32_t i = 0; i < used; ++i) {
        if (_staticDrawInfos[i]) _staticDrawInfos[i]->resetKeepingTypeAndMeshBuffer();
    }
    _staticDrawInfoSize = 0;
}

uint32_t RenderEntity::getRenderDrawInfosSize() const {
    if (_type == RenderEntityType::STATIC) return std::min<uint32_t>(_staticDrawInfoSize, STATIC_DRAW_INFO_CAPACITY);
    return static_cast<uint32_t>(_dynamicDrawInfos.size());
}

RenderDrawInfo *RenderEntity::getRenderDrawInfoAt(uint32_t index) const {
    return _type == RenderEntityType::STATIC ? getStaticRenderDrawInfo(index) : getDynamicRenderDrawInfo(index);
}

} // namespace ox
