#include "2d/RenderDrawInfo.h"

#include <array>

#include "2d/Batcher2d.h"
#include "2d/GfxBuffers.h"
#include "2d/UIMeshBuffer.h"
#include "core/Root.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXSampler.h"
#include "scene/Material.h"
#include "scene/Model.h"

namespace ox {

struct RenderDrawInfo::LocalDSBlock {
    IntrusivePtr<gfx::DescriptorSet> ds;
    IntrusivePtr<gfx::Buffer> uboBuf;
};

namespace {
constexpr uint32_t LOCAL_BLOCK_BYTES = 224;
constexpr uint32_t TEXTURE_BINDING = 12;
const SharedBytes NO_BYTES;
} // namespace

RenderDrawInfo::RenderDrawInfo() = default;

RenderDrawInfo::~RenderDrawInfo() { destroy(); }

se::Object *RenderDrawInfo::getAttrSharedBufferForJS() {
    if (!_actor.getSharedArrayBufferObject()) _actor.initialize(&_head, sizeof(_head));
    return _actor.getSharedArrayBufferObject();
}

void RenderDrawInfo::setMaterial(Material *m) { _material = m; }
void RenderDrawInfo::setTexture(gfx::Texture *t) { _texture = t; }
void RenderDrawInfo::setSampler(gfx::Sampler *s) {
    _sampler = s;
    _samplerId = gfx::GFXObject::getObjectID(s);
}
gfx::Sampler *RenderDrawInfo::getSampler() const {
    return gfx::GFXObject::isLive(_sampler, gfx::ObjectType::SAMPLER, _samplerId) ? _sampler : nullptr;
}
void RenderDrawInfo::setMeshBuffer(UIMeshBuffer *buffer) { _meshBuffer = buffer; }

void RenderDrawInfo::changeMeshBuffer() {
    Root *root = Root::getInstance();
    auto *batcher = root ? dynamic_cast<Batcher2d *>(root->getBatcher2D()) : nullptr;
    _meshBuffer = batcher ? batcher->getMeshBuffer(_head.accId, _head.bufferId) : nullptr;
}

const SharedBytes &RenderDrawInfo::getRender2dBuffer() const {
    const auto *bytes = std::get_if<SharedBytes>(&_slot);
    return bytes ? *bytes : NO_BYTES;
}
void RenderDrawInfo::setRender2dBufferToNative(SharedBytes b) { _slot = std::move(b); }
scene::Model *RenderDrawInfo::getModel() const {
    const auto *model = std::get_if<IntrusivePtr<scene::Model>>(&_slot);
    return model ? model->get() : nullptr;
}
void RenderDrawInfo::setModel(scene::Model *model) {
    if (getDrawInfoType() == RenderDrawInfoType::MODEL) _slot = IntrusivePtr<scene::Model>(model);
}
Node *RenderDrawInfo::getSubNode() const {
    const auto *node = std::get_if<IntrusivePtr<Node>>(&_slot);
    return node ? node->get() : nullptr;
}
void RenderDrawInfo::setSubNode(Node *node) { _slot = IntrusivePtr<Node>(node); }

gfx::InputAssembler *RenderDrawInfo::initIAInfo(gfx::Device *device) {
    if (_ia || !device) return _ia;
    _vb0 = twod::makeBuffer(device, gfx::BufferUsageBit::VERTEX, twod::HOST_VISIBLE, 3 * VERTEX_BYTES, VERTEX_BYTES);
    _ib0 = twod::makeBuffer(device, gfx::BufferUsageBit::INDEX, twod::HOST_VISIBLE, 6, 2);
    if (!_vb0 || !_ib0) return nullptr;
    gfx::InputAssemblerInfo info;
    info.attributes = Batcher2d::defaultAttributes();
    info.vertexBuffers = {_vb0.get()};
    info.indexBuffer = _ib0.get();
    _ia = device->createInputAssembler(info);
    return _ia;
}

bool RenderDrawInfo::uploadBuffers() {
    if (_head.vbCount == 0 || _head.ibCount == 0 || !_ia) return false;
    const uint64_t vertexBytes = uint64_t{_head.vbCount} * VERTEX_BYTES;
    // The draw reads from the index offset on: send the indices before it too.
    const uint64_t indexBytes = (uint64_t{_head.indexOffset} + _head.ibCount) * 2;
    if (vertexBytes > _vData.byteLength || indexBytes > _iData.byteLength || _vData.empty() || _iData.empty() ||
        indexBytes > UINT32_MAX) {
        return false;
    }
    _vb0->resize(static_cast<uint32_t>(vertexBytes));
    _vb0->update(_vData.data, static_cast<uint32_t>(vertexBytes));
    _ib0->resize(static_cast<uint32_t>(indexBytes));
    _ib0->update(_iData.data, static_cast<uint32_t>(indexBytes));
    return true;
}

void RenderDrawInfo::updateLocalDescriptorSet(Node *transform, gfx::DescriptorSetLayout *layout) {
    Root *root = Root::getInstance();
    gfx::Device *device = root ? root->getDevice() : nullptr;
    if (!device || !layout || !transform) return;
    if (!_localDSBlock) {
        auto block = std::make_unique<LocalDSBlock>();
        block->ds = device->createDescriptorSet(gfx::DescriptorSetInfo{layout});
        block->uboBuf = twod::makeBuffer(device, gfx::BufferUsageBit::UNIFORM, twod::HOST_VISIBLE, LOCAL_BLOCK_BYTES,
                                         LOCAL_BLOCK_BYTES);
        if (!block->ds || !block->uboBuf) return;
        _localDSBlock = block.release();
    }
    gfx::DescriptorSet *ds = _localDSBlock->ds;
    gfx::Sampler *sampler = getSampler();
    if (_texture && sampler) {
        ds->bindTexture(TEXTURE_BINDING, _texture, 0);
        ds->bindSampler(TEXTURE_BINDING, sampler, 0);
    }
    ds->bindBuffer(0, _localDSBlock->uboBuf, 0);
    ds->update();
    std::array<float, LOCAL_BLOCK_BYTES / sizeof(float)> block{};
    const Mat4 &world = transform->getWorldMatrix();
    std::copy(world.m, world.m + 16, block.begin());
    _localDSBlock->uboBuf->update(block.data(), LOCAL_BLOCK_BYTES);
}

gfx::DescriptorSet *RenderDrawInfo::getLocalDes() const { return _localDSBlock ? _localDSBlock->ds.get() : nullptr; }

void RenderDrawInfo::destroy() {
    _vb0 = nullptr;
    _ib0 = nullptr;
    _ia = nullptr;
    delete _localDSBlock;
    _localDSBlock = nullptr;
}

void RenderDrawInfo::resetKeepingTypeAndMeshBuffer() {
    destroy();
    const DrawInfoHead kept = _head;
    _head = DrawInfoHead{};
    _head.drawInfoType = kept.drawInfoType;
    _head.flags = kept.flags & 2U;
    _material = nullptr;
    _vData = {};
    _iData = {};
    _texture = nullptr;
    _sampler = nullptr;
    _samplerId = 0;
    _vb = {};
    _ib = {};
    _slot = {};
}

} // namespace ox
