#pragma once

#include <cstdint>
#include <variant>

#include "2d/SharedBytes.h"
#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/NativeMemorySharedToScriptActor.h"

namespace se {
class Object;
}

namespace ox {

class Material;
class Node;
class UIMeshBuffer;
namespace gfx {
class Buffer;
class DescriptorSet;
class DescriptorSetLayout;
class Device;
class InputAssembler;
class Sampler;
class Texture;
} // namespace gfx
namespace scene {
class Model;
}

enum class RenderDrawInfoType : uint8_t { COMP = 0, MODEL = 1, MIDDLEWARE = 2, SUB_NODE = 3 };

// The head a draw info shares with script: 28 little-endian bytes read by position on both sides.
struct DrawInfoHead {
    uint8_t drawInfoType{0};
    uint8_t vertDirty{0};
    uint8_t flags{0}; // bit 0: own buffers; bit 1: positions already in world space
    uint8_t stride{0}; // floats per vertex
    uint16_t bufferId{0};
    uint16_t accId{0};
    uint32_t vertexOffset{0};
    uint32_t indexOffset{0};
    uint32_t vbCount{0};
    uint32_t ibCount{0};
    uint32_t dataHash{0}; // 0 never merges
};
static_assert(sizeof(DrawInfoHead) == 28);

// One piece of 2D geometry with its material and texture. Everything it names is held while
// named, so script letting go of an object never leaves the batcher a dangling pointer.
class RenderDrawInfo final : public RefCounted {
public:
    static constexpr uint32_t VERTEX_BYTES = 36; // own buffers: position, uv, colour as floats

    RenderDrawInfo();
    ~RenderDrawInfo() override;

    // The script ArrayBuffer over the head, made on first use; detached when the draw info dies.
    se::Object *getAttrSharedBufferForJS();

    DrawInfoHead &head() { return _head; }
    const DrawInfoHead &head() const { return _head; }
    RenderDrawInfoType getDrawInfoType() const { return static_cast<RenderDrawInfoType>(_head.drawInfoType); }
    void setDrawInfoType(uint32_t type) { _head.drawInfoType = static_cast<uint8_t>(type); }
    bool getVertDirty() const { return _head.vertDirty != 0; }
    void setVertDirty(bool v) { _head.vertDirty = v ? 1 : 0; }
    bool getIsMeshBuffer() const { return (_head.flags & 1U) != 0; }
    void setIsMeshBuffer(bool v) { setFlag(1U, v); }
    bool isVertexPositionInWorld() const { return (_head.flags & 2U) != 0; }
    void setVertexPositionInWorld(bool v) { setFlag(2U, v); }
    uint8_t getStride() const { return _head.stride; }
    void setStride(uint8_t v) { _head.stride = v; }
    uint16_t getBufferId() const { return _head.bufferId; }
    void setBufferId(uint16_t v) { _head.bufferId = v; }
    uint16_t getAccId() const { return _head.accId; }
    void setAccId(uint16_t v) { _head.accId = v; }
    uint32_t getVertexOffset() const { return _head.vertexOffset; }
    void setVertexOffset(uint32_t v) { _head.vertexOffset = v; }
    uint32_t getIndexOffset() const { return _head.indexOffset; }
    void setIndexOffset(uint32_t v) { _head.indexOffset = v; }
    uint32_t getVbCount() const { return _head.vbCount; }
    void setVbCount(uint32_t v) { _head.vbCount = v; }
    uint32_t getIbCount() const { return _head.ibCount; }
    void setIbCount(uint32_t v) { _head.ibCount = v; }
    uint32_t getDataHash() const { return _head.dataHash; }
    void setDataHash(uint32_t v) { _head.dataHash = v; }

    Material *getMaterial() const { return _material; }
    void setMaterial(Material *m);
    gfx::Texture *getTexture() const { return _texture; }
    void setTexture(gfx::Texture *t);
    // Null once the sampler ended: samplers are not counted, so the draw info only names one.
    gfx::Sampler *getSampler() const;
    void setSampler(gfx::Sampler *s);
    UIMeshBuffer *getMeshBuffer() const { return _meshBuffer; }
    void setMeshBuffer(UIMeshBuffer *buffer);
    // The mesh buffer the root's batcher keeps under this draw info's accessor and buffer ids.
    void changeMeshBuffer();

    // Own vertex and index data (floats, 16-bit indices), this draw info's vertices inside its
    // vertex buffer, its own index list, and a component's local positions.
    const SharedBytes &getVDataBuffer() const { return _vData; }
    void setVDataBuffer(SharedBytes b) { _vData = std::move(b); }
    const SharedBytes &getIDataBuffer() const { return _iData; }
    void setIDataBuffer(SharedBytes b) { _iData = std::move(b); }
    const SharedBytes &getVbBuffer() const { return _vb; }
    SharedBytes &vbBuffer() { return _vb; }
    void setVbBuffer(SharedBytes b) { _vb = std::move(b); }
    const SharedBytes &getIbBuffer() const { return _ib; }
    void setIbBuffer(SharedBytes b) { _ib = std::move(b); }

    // The one slot whose content depends on the type: a component's local positions, a model or
    // a sub-node. Each writer replaces what it held, whatever the type (a model is stored only on
    // a model draw info); each reader gives what the slot holds if it is of its kind, else empty.
    const SharedBytes &getRender2dBuffer() const;
    void setRender2dBufferToNative(SharedBytes b);
    scene::Model *getModel() const;
    void setModel(scene::Model *model);
    Node *getSubNode() const;
    void setSubNode(Node *node);

    gfx::InputAssembler *requestIA(gfx::Device *device) { return initIAInfo(device); }
    gfx::InputAssembler *initIAInfo(gfx::Device *device);
    gfx::InputAssembler *getIA() const { return _ia; }
    // Sends the own data (the vertices, and the indices up to the end of the drawn range); false
    // (doing nothing) when a count is 0, there is no assembler, or the counts reach past the data
    // script handed over.
    bool uploadBuffers();
    void resetMeshIA() {}

    void updateLocalDescriptorSet(Node *transform, gfx::DescriptorSetLayout *layout);
    gfx::DescriptorSet *getLocalDes() const;

    // Lets go of the gfx objects.
    void destroy();
    // What clearing an entity's inline draw infos does: all back to 0 but the type, the
    // world-space flag and the mesh buffer.
    void resetKeepingTypeAndMeshBuffer();

private:
    void setFlag(uint8_t bit, bool v) { _head.flags = v ? (_head.flags | bit) : (_head.flags & ~bit); }

    DrawInfoHead _head;
    bindings::NativeMemorySharedToScriptActor _actor;
    IntrusivePtr<Material> _material;
    SharedBytes _vData;
    SharedBytes _iData;
    IntrusivePtr<UIMeshBuffer> _meshBuffer;
    IntrusivePtr<gfx::Texture> _texture;
    // Samplers belong to the device's sampler cache and live as long as the device.
    gfx::Sampler *_sampler{nullptr};
    uint32_t _samplerId{0};
    SharedBytes _vb;
    SharedBytes _ib;
    std::variant<std::monostate, SharedBytes, IntrusivePtr<scene::Model>, IntrusivePtr<Node>> _slot;
    struct LocalDSBlock;
    LocalDSBlock *_localDSBlock{nullptr};
    IntrusivePtr<gfx::Buffer> _vb0;
    IntrusivePtr<gfx::Buffer> _ib0;
    IntrusivePtr<gfx::InputAssembler> _ia;
};

} // namespace ox
