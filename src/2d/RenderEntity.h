#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "2d/RenderDrawInfo.h"
#include "core/scene-graph/Node.h"

namespace ox {

enum class RenderEntityType : uint8_t { STATIC = 0, DYNAMIC = 1, CROSSED = 2 };
enum class MaskMode : uint8_t { NONE = 0, MASK = 1, MASK_INVERTED = 2, MASK_NODE = 3, MASK_NODE_INVERTED = 4 };

// The block an entity shares with script: 12 little-endian bytes read by position on both sides.
struct EntitySharedBlock {
    uint32_t priority{0}; // sort key in sorting mode, compared unsigned
    uint8_t colorR{255};
    uint8_t colorG{255};
    uint8_t colorB{255};
    uint8_t colorA{255};
    uint8_t maskMode{0};
    uint8_t fillColorType{0}; // 0: the batcher writes the colour into the vertices
    uint8_t entityFlags{0};   // bit 0 enabled, bit 1 use-local
    uint8_t spare{0};
};
static_assert(sizeof(EntitySharedBlock) == 12);

// What a node that draws 2D content carries as its user data: the draw infos (four inline ones
// for a static entity, a list for the others) and the per-frame values script writes in the
// shared block. The node holds the entity; the entity names its node without holding it (holding
// it too would keep both alive once script drops them) and forgets it when the node lets go.
class RenderEntity final : public Node::UserData {
public:
    static constexpr uint32_t STATIC_DRAW_INFO_CAPACITY = 4;

    explicit RenderEntity(RenderEntityType type);
    ~RenderEntity() override;

    // The script ArrayBuffer over the block, made on first use; detached when the entity dies.
    se::Object *getEntitySharedBufferForJS();
    EntitySharedBlock &block() { return _block; }

    void setNode(Node *node);
    Node *getNode() const { return _node; }
    void onDetached(Node *node) override {
        if (_node == node) _node = nullptr;
    }
    void setRenderTransform(Node *node) { _renderTransform = node; }
    Node *getRenderTransform() const { return _renderTransform; }

    void addDynamicRenderDrawInfo(RenderDrawInfo *drawInfo);
    void setDynamicRenderDrawInfo(RenderDrawInfo *drawInfo, uint32_t index);
    void removeDynamicRenderDrawInfo();
    void clearDynamicRenderDrawInfos() { _dynamicDrawInfos.clear(); }
    RenderDrawInfo *getDynamicRenderDrawInfo(uint32_t index) const;
    const std::vector<IntrusivePtr<RenderDrawInfo>> &getDynamicRenderDrawInfos() const { return _dynamicDrawInfos; }

    void setStaticDrawInfoSize(uint32_t size) { _staticDrawInfoSize = static_cast<uint8_t>(size); }
    uint8_t getStaticDrawInfoSize() const { return _staticDrawInfoSize; }
    // Null past the four inline draw infos or on an entity that has none.
    RenderDrawInfo *getStaticRenderDrawInfo(uint32_t index) const;
    void clearStaticRenderDrawInfos();

    // How many draw infos the batcher handles (inline ones capped at four), and the one at index.
    uint32_t getRenderDrawInfosSize() const;
    RenderDrawInfo *getRenderDrawInfoAt(uint32_t index) const;

    RenderEntityType getRenderEntityType() const { return _type; }
    uint8_t getStencilStage() const { return _stencilStage; }
    void setStencilStage(uint8_t stage) { _stencilStage = stage; }
    bool getColorDirty() const { return _colorDirty != 0; }
    void setColorDirty(bool dirty) { _colorDirty = dirty ? 1 : 0; }
    float getOpacity() const { return _opacity; }
    void setOpacity(float opacity) { _opacity = opacity; }

    uint32_t getPriority() const { return _block.priority; }
    uint8_t getFillColorType() const { return _block.fillColorType; }
    float getColorAlpha() const { return static_cast<float>(_block.colorA) / 255.0F; }
    MaskMode getMaskMode() const { return static_cast<MaskMode>(_block.maskMode); }
    bool getIsMask() const { return _block.maskMode == 1 || _block.maskMode == 2; }
    bool getIsSubMask() const { return _block.maskMode == 3 || _block.maskMode == 4; }
    bool getIsMaskInverted() const { return _block.maskMode == 2 || _block.maskMode == 4; }
    bool getEnabled() const { return (_block.entityFlags & 1U) != 0; }
    void setEnabled(bool v) { setFlag(1U, v); }
    bool getUseLocal() const { return (_block.entityFlags & 2U) != 0; }
    void setUseLocal(bool v) { setFlag(2U, v); }

    // Mask levels this entity opened in the walk so far and has not closed yet.
    uint32_t openMaskLevels{0};

private:
    void setFlag(uint8_t bit, bool v) { _block.entityFlags = v ? (_block.entityFlags | bit) : (_block.entityFlags & ~bit); }

    Node *_node{nullptr};
    IntrusivePtr<Node> _renderTransform;
    bindings::NativeMemorySharedToScriptActor _actor;
    std::array<IntrusivePtr<RenderDrawInfo>, STATIC_DRAW_INFO_CAPACITY> _staticDrawInfos;
    std::vector<IntrusivePtr<RenderDrawInfo>> _dynamicDrawInfos;
    EntitySharedBlock _block;
    uint8_t _stencilStage{0};
    RenderEntityType _type{RenderEntityType::STATIC};
    uint8_t _staticDrawInfoSize{0};
    uint8_t _colorDirty{1};
    float _opacity{1.0F};
};

} // namespace ox
