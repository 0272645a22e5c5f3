#include "2d/Batcher2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "2d/GfxBuffers.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/UIMeshBuffer.h"
#include "base/Log.h"
#include "core/Root.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/Scene.h"
#include "platform/BaseEngine.h"
#include "scene/DrawBatch2D.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"
#include "scene/SubModel.h"

namespace ox {

int32_t Batcher2d::sorting2DCount = 0;

namespace {

constexpr uint32_t POOL_REFILL = 10;
constexpr uint32_t TEXTURE_BINDING = 12;
constexpr uint8_t NODE_ACTIVE_BIT = Node::ACTIVE_IN_HIERARCHY_BIT;
constexpr uint8_t NODE_OPACITY_DIRTY_BIT = Node::COLOR_DIRTY_BIT;

bool opacityIsZero(float value) {
    const float magnitude = std::fabs(value);
    return magnitude <= 1e-6F * std::max(1.0F, magnitude);
}

// Vertices of the mesh buffer that this frame's upload sends, so any index below it reads
// vertex memory the GPU buffer holds.
uint32_t drawableVertices(const UIMeshBuffer &mb) {
    const uint32_t fmt = mb.getVertexFormatBytes();
    return fmt ? std::min(mb.getByteOffset(), mb.getVData().byteLength) / fmt : 0;
}

bool indicesBelow(const SharedBytes &indices, uint64_t first, uint64_t count, uint32_t limit) {
    if (!indices.holds<uint16_t>(first, count)) return false;
    for (uint64_t i = first; i < first + count; ++i) {
        if (indices.get<uint16_t>(i) >= limit) return false;
    }
    return true;
}

// A pooled batch keeps its passes from an earlier use when filled from a material without any:
// such a batch must not be drawn.
bool hasPasses(const Material *material) {
    return material && material->getPasses() && !material->getPasses()->empty();
}

} // namespace

struct Batcher2d::RunState {
    IntrusivePtr<RenderEntity> entity;
    IntrusivePtr<RenderDrawInfo> drawInfo;
    IntrusivePtr<UIMeshBuffer> meshBuffer;
    Node *node{nullptr};
    uint32_t indexStart{0};
    uint32_t indexCount{0};
    uint32_t dataHash{0};
    uint32_t layer{0};
    StencilStage stage{StencilStage::DISABLED};
    IntrusivePtr<Material> material;
    IntrusivePtr<gfx::Texture> texture;
    gfx::Sampler *sampler{nullptr}; // the device's sampler cache owns it
    uint32_t samplerHash{0};
};

// One step of the walk still to run: a node between its entity and its children, an entity
// whose draw infos are being handled, or a list of recorded entities being flushed.
struct Batcher2d::Frame {
    enum class Kind : uint8_t { NODE, HANDLE, FLUSH };
    enum class Phase : uint8_t { MASK_FLUSHED, CHILDREN, POST, POST_FLUSHED };
    Kind kind{Kind::NODE};
    Phase phase{Phase::CHILDREN};
    Node *node{nullptr};
    RenderEntity *entity{nullptr};
    float childOpacity{1.0F};
    bool dirty{false};
    bool maskEntity{false};
    size_t index{0};
    std::vector<Recorded> recorded;
    ReachPtr reach;
};

struct Batcher2d::CachedSet {
    IntrusivePtr<gfx::Texture> texture;
    gfx::Sampler *sampler{nullptr}; // the device's sampler cache owns it
    IntrusivePtr<gfx::DescriptorSet> set;
};

const std::vector<gfx::Attribute> &Batcher2d::defaultAttributes() {
    static const std::vector<gfx::Attribute> attributes{
        {"a_position", gfx::Format::RGB32F, false, 0, false, 0},
        {"a_texCoord", gfx::Format::RG32F, false, 0, false, 0},
        {"a_color", gfx::Format::RGBA32F, false, 0, false, 0},
    };
    return attributes;
}

Batcher2d::Batcher2d() : Batcher2d(nullptr) {}

Batcher2d::Batcher2d(Root *root)
: _stencilManager(StencilManager::getInstance()), _root(root ? root : Root::getInstance()), _run(new RunState()) {
    _recorded.reserve(100);
    if (_root) _device = _root->getDevice();
    _rootEnding.bind([this](const void *ending) {
        if (ending && ending == _root) letGoOfRoot();
    });
}

void Batcher2d::letGoOfRoot() {
    // The root is still whole while it announces its end: the clear model goes back to it now.
    if (_maskClearModel) {
        _root->destroyModel(_maskClearModel);
        _maskClearModel = nullptr;
    }
    _root = nullptr;
}

Batcher2d::~Batcher2d() {
    _stack.clear();
    _batches.clear();
    _poolFree.clear();
    _poolAll.clear();
    _descriptorSetCache.clear();
    if (_root) letGoOfRoot();
    if (_maskModelMesh) _maskModelMesh->destroy();
}

bool Batcher2d::initialize() {
    _isInit = true;
    return true;
}

void Batcher2d::syncRootNodesToNative(std::vector<Node *> &&rootNodes) {
    _rootNodes.assign(rootNodes.begin(), rootNodes.end());
    rootNodes.clear();
}

void Batcher2d::syncMeshBuffersToNative(uint16_t accId, std::vector<UIMeshBuffer *> &&buffers) {
    _meshBuffersMap[accId].assign(buffers.begin(), buffers.end());
    buffers.clear();
}

UIMeshBuffer *Batcher2d::getMeshBuffer(uint16_t accId, uint16_t bufferId) {
    const auto &list = _meshBuffersMap[accId];
    return bufferId < list.size() ? list[bufferId].get() : nullptr;
}

gfx::Device *Batcher2d::getDevice() {
    if (!_device && _root) _device = _root->getDevice();
    return _device;
}

uint32_t Batcher2d::frameStamp() {
    const auto engine = BaseEngine::getCurrent();
    return engine ? engine->getTotalFrames() : 0;
}

void Batcher2d::skipDrawInfo(const char *why) {
    if (_skipLoggedFrame == _frame) return;
    _skipLoggedFrame = _frame;
    OX_LOGW("Batcher2d: skipped a draw info whose %s (further ones this frame are skipped quietly)", why);
}

scene::DrawBatch2D *Batcher2d::allocBatch() {
    if (_poolFree.empty()) {
        for (uint32_t i = 0; i < POOL_REFILL; ++i) {
            _poolAll.emplace_back(new scene::DrawBatch2D());
            _poolFree.push_back(_poolAll.back());
        }
    }
    scene::DrawBatch2D *batch = _poolFree.back();
    _poolFree.pop_back();
    return batch;
}

void Batcher2d::freeBatch(scene::DrawBatch2D *batch) { _poolFree.push_back(batch); }

void Batcher2d::update() {
    if (!_root) return;
    fillBuffersAndMergeBatches();
    resetRenderStates();
    _passCache.sweep();
}

void Batcher2d::fillBuffersAndMergeBatches() {
    ++_frame;
    size_t drawn = _batches.size();
    for (const IntrusivePtr<Node> &root : _rootNodes) {
        if (!root) continue;
        walkTree(root, 1.0F, false);
        if (sorting2DCount > 0) {
            _stack.emplace_back();
            _stack.back().kind = Frame::Kind::FLUSH;
            runStack();
        }
        generateBatch(_run->entity, _run->drawInfo);
        // A scene at the top of the walk is its own scene.
        Scene *owner = root->getScene() ? root->getScene() : dynamic_cast<Scene *>(root.get());
        auto *renderScene = owner ? dynamic_cast<scene::RenderScene *>(owner->getRenderScene()) : nullptr;
        for (; drawn < _batches.size(); ++drawn) {
            if (renderScene) renderScene->addBatch(_batches[drawn]);
        }
    }
}

void Batcher2d::walkTree(Node *root, float parentOpacity, bool parentDirty) {
    _reach = nullptr;
    enterNode(root, parentOpacity, parentDirty);
    runStack();
    _reach = nullptr;
}

void Batcher2d::enterNode(Node *node, float parentOpacity, bool parentDirty) {
    if (!node) return;
    NodeSharedBlock &shared = node->sharedBlock();
    if ((shared.stateBits & NODE_ACTIVE_BIT) == 0) return;
    const bool dirty = (shared.stateBits & NODE_OPACITY_DIRTY_BIT) != 0 || parentDirty;
    float opacity = parentOpacity * shared.localOpacity;
    auto *entity = dynamic_cast<RenderEntity *>(node->getUserData());
    if (entity) opacity *= entity->getColorAlpha();
    shared.finalOpacity = opacity;
    if (entity && opacityIsZero(opacity)) {
        if (dirty) shared.stateBits &= static_cast<uint8_t>(~NODE_OPACITY_DIRTY_BIT);
        return;
    }
    Frame frame;
    frame.reach = _reach;
    frame.node = node;
    frame.entity = entity;
    frame.dirty = dirty;
    frame.childOpacity = opacity;
    const bool enabled = entity && entity->getEnabled();
    frame.maskEntity = enabled && entity->getIsMask();
    _onPath.insert(node);
    if (!enabled) {
        _stack.push_back(std::move(frame));
        return;
    }
    if (dirty) {
        entity->setOpacity(opacity);
        entity->setColorDirty(true);
    }
    frame.childOpacity = entity->getOpacity();
    entity->openMaskLevels = 0;
    if (sorting2DCount > 0) {
        if (frame.maskEntity) {
            frame.phase = Frame::Phase::MASK_FLUSHED;
            _stack.push_back(std::move(frame));
            _stack.emplace_back().kind = Frame::Kind::FLUSH;
            return;
        }
        _recorded.push_back({entity, node, _reach});
        _stack.push_back(std::move(frame));
        return;
    }
    _stack.push_back(std::move(frame));
    Frame handle;
    handle.kind = Frame::Kind::HANDLE;
    handle.entity = entity;
    handle.node = node;
    handle.reach = _reach;
    _stack.push_back(std::move(handle));
}

void Batcher2d::runStack() {
    while (!_stack.empty()) {
        const size_t top = _stack.size() - 1;
        Frame &f = _stack[top];
        _reach = f.reach;
        switch (f.kind) {
            case Frame::Kind::FLUSH: {
                if (f.index >= f.recorded.size()) {
                    // Entities the handled ones reached through sub-nodes are handled in this flush too.
                    if (_recorded.empty()) {
                        _stack.pop_back();
                        break;
                    }
                    f.recorded.clear();
                    f.recorded.swap(_recorded);
                    f.index = 0;
                    std::stable_sort(f.recorded.begin(), f.recorded.end(),
                                     [](const Recorded &a, const Recorded &b) {
                                         return a.entity->getPriority() < b.entity->getPriority();
                                     });
                }
                const Recorded &next = f.recorded[f.index++];
                Frame handle;
                handle.kind = Frame::Kind::HANDLE;
                handle.entity = next.entity;
                handle.node = next.node;
                handle.reach = std::make_shared<const Reach>(Reach{next.node, next.reach});
                _stack.push_back(std::move(handle));
                break;
            }
            case Frame::Kind::HANDLE: {
                RenderEntity *entity = f.entity;
                if (f.index >= entity->getRenderDrawInfosSize()) {
                    entity->setColorDirty(false);
                    _stack.pop_back();
                    break;
                }
                RenderDrawInfo *drawInfo = entity->getRenderDrawInfoAt(static_cast<uint32_t>(f.index++));
                if (drawInfo) handleDrawInfo(entity, drawInfo, f.node); // may push: f is stale after
                break;
            }
            case Frame::Kind::NODE:
                switch (f.phase) {
                    case Frame::Phase::MASK_FLUSHED:
                        generateBatch(_run->entity, _run->drawInfo);
                        resetRenderStates();
                        _recorded.push_back({f.entity, f.node, f.reach});
                        f.phase = Frame::Phase::CHILDREN;
                        break;
                    case Frame::Phase::CHILDREN: {
                        const auto &children = f.node->getChildren();
                        const bool walksChildren = !f.entity || f.entity->getRenderEntityType() != RenderEntityType::CROSSED;
                        if (!walksChildren || f.index >= children.size()) {
                            f.phase = Frame::Phase::POST;
                            break;
                        }
                        Node *child = children[f.index++];
                        enterNode(child, f.childOpacity, f.dirty); // may push: f is stale after
                        break;
                    }
                    case Frame::Phase::POST:
                        if (f.dirty) f.node->sharedBlock().stateBits &= static_cast<uint8_t>(~NODE_OPACITY_DIRTY_BIT);
                        if (f.maskEntity && sorting2DCount > 0) {
                            f.phase = Frame::Phase::POST_FLUSHED;
                            _stack.emplace_back().kind = Frame::Kind::FLUSH;
                            break;
                        }
                        [[fallthrough]];
                    case Frame::Phase::POST_FLUSHED: {
                        if (f.maskEntity) exitMask(f.entity);
                        _onPath.erase(f.node);
                        _stack.pop_back();
                        break;
                    }
                }
                break;
        }
    }
}

void Batcher2d::exitMask(RenderEntity *entity) {
    for (; entity->openMaskLevels > 0; --entity->openMaskLevels) {
        if (_stencilManager->getMaskStackSize() == 0) continue;
        generateBatch(_run->entity, _run->drawInfo);
        resetRenderStates();
        _stencilManager->setMaskStackSize(_stencilManager->getMaskStackSize() - 1);
    }
    _stencilManager->setStencilStage(_stencilManager->getMaskStackSize() > 0 ? StencilStage::ENABLED
                                                                             : StencilStage::DISABLED);
}

void Batcher2d::handlePostRender(RenderEntity *entity) {
    if (entity && entity->getIsMask()) exitMask(entity);
}

void Batcher2d::handleDrawInfo(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node) {
    switch (drawInfo->getDrawInfoType()) {
        case RenderDrawInfoType::COMP: handleComponent(entity, drawInfo, node); break;
        case RenderDrawInfoType::MODEL: handleModel(entity, drawInfo, node); break;
        case RenderDrawInfoType::MIDDLEWARE: handleMiddleware(entity, drawInfo, node); break;
        case RenderDrawInfoType::SUB_NODE: {
            Node *subNode = drawInfo->getSubNode();
            if (subNode && !leadsBack(subNode, _reach)) enterNode(subNode, entity->getOpacity(), false);
            break;
        }
        default: break;
    }
}

bool Batcher2d::leadsBack(const Node *subNode, const ReachPtr &reach) const {
    if (_onPath.count(subNode) != 0) return true;
    for (const Reach *r = reach.get(); r; r = r->up.get()) {
        if (r->node->isChildOf(subNode)) return true;
    }
    return false;
}

void Batcher2d::takeStage(RenderEntity *entity, Node *node) {
    if (entity->getIsMask()) {
        insertMaskBatch(entity, node);
    } else {
        entity->setStencilStage(static_cast<uint8_t>(_stencilManager->getStencilStage()));
    }
}

bool Batcher2d::componentFits(const RenderEntity *entity, const RenderDrawInfo *drawInfo, bool transform) const {
    if (drawInfo->getIsMeshBuffer()) return true;
    const UIMeshBuffer *mb = drawInfo->getMeshBuffer();
    if (!mb) return false;
    const DrawInfoHead &h = drawInfo->head();
    if (!mb->getIData().holds<uint16_t>(mb->getIndexOffset(), h.ibCount)) return false;
    if (!indicesBelow(drawInfo->getIbBuffer(), 0, h.ibCount, drawableVertices(*mb))) return false;
    const uint64_t floats = uint64_t{h.vbCount} * h.stride;
    if (transform && (h.stride < 3 || floats > drawInfo->getVbBuffer().count<float>() ||
                      floats > drawInfo->getRender2dBuffer().count<float>())) {
        return false;
    }
    const bool fillsColour = entity->getColorDirty() && entity->getFillColorType() == 0 && h.stride >= 9;
    return !fillsColour || floats <= drawInfo->getVbBuffer().count<float>();
}

void Batcher2d::handleComponent(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node) {
    const bool transform = !drawInfo->isVertexPositionInWorld() &&
                           (node->getChangedFlags() != 0 || node->sharedBlock().transformFlags != 0 ||
                            drawInfo->getVertDirty());
    if (!componentFits(entity, drawInfo, transform)) {
        skipDrawInfo("counts or offsets reach past its buffers or whose indices name vertices not written");
        return;
    }
    const bool own = drawInfo->getIsMeshBuffer();
    const uint32_t hash = own ? 0 : drawInfo->getDataHash();
    takeStage(entity, node);
    const auto stage = static_cast<StencilStage>(entity->getStencilStage());
    RunState &run = *_run;
    const bool joins = hash != 0 && hash == run.dataHash && drawInfo->getMaterial() == run.material.get() && stage == run.stage;
    if (!joins) {
        generateBatch(run.entity, run.drawInfo);
        UIMeshBuffer *mb = drawInfo->getMeshBuffer();
        if (!own && mb != run.meshBuffer.get()) {
            run.meshBuffer = mb;
            run.indexStart = mb->getIndexOffset();
        }
        startRun(entity, drawInfo, node);
        run.dataHash = hash;
        run.stage = stage;
    }
    if (!own) {
        const DrawInfoHead &h = drawInfo->head();
        SharedBytes &vb = drawInfo->vbBuffer();
        if (transform) {
            const SharedBytes &local = drawInfo->getRender2dBuffer();
            const Mat4 &world = node->getWorldMatrix();
            for (uint64_t i = 0, at = 0; i < h.vbCount; ++i, at += h.stride) {
                Vec3 p(local.get<float>(at), local.get<float>(at + 1), local.get<float>(at + 2));
                Vec3::transformMat4(p, world, &p);
                vb.set<float>(at, p.x);
                vb.set<float>(at + 1, p.y);
                vb.set<float>(at + 2, p.z);
            }
            drawInfo->setVertDirty(false);
        }
        if (entity->getColorDirty() && entity->getFillColorType() == 0 && h.stride >= 9) {
            const EntitySharedBlock &c = entity->block();
            const float r = static_cast<float>(c.colorR) / 255.0F;
            const float g = static_cast<float>(c.colorG) / 255.0F;
            const float b = static_cast<float>(c.colorB) / 255.0F;
            for (uint64_t i = 0, at = 0; i < h.vbCount; ++i, at += h.stride) {
                vb.set<float>(at + 5, r);
                vb.set<float>(at + 6, g);
                vb.set<float>(at + 7, b);
                vb.set<float>(at + 8, entity->getOpacity());
            }
        }
        UIMeshBuffer *mb = drawInfo->getMeshBuffer();
        const uint32_t offset = mb->getIndexOffset();
        SharedBytes &dst = mb->iData();
        const SharedBytes &src = drawInfo->getIbBuffer();
        if (h.ibCount > 0) std::memcpy(dst.data + uint64_t{offset} * 2, src.data, uint64_t{h.ibCount} * 2);
        mb->setIndexOffset(offset + h.ibCount);
    }
    if (entity->getIsMask()) _stencilManager->setStencilStage(StencilStage::ENABLED);
}

void Batcher2d::handleModel(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node) {
    generateBatch(_run->entity, _run->drawInfo);
    resetRenderStates();
    takeStage(entity, node);
    const auto stage = static_cast<StencilStage>(entity->getStencilStage());
    const gfx::DepthStencilState *state = _stencilManager->getDepthStencilState(stage, drawInfo->getMaterial());
    scene::Model *model = drawInfo->getModel();
    if (!model) return;
    const uint32_t stamp = frameStamp();
    model->updateTransform(stamp);
    model->updateUBOs(stamp);
    const uint32_t hash = static_cast<uint32_t>(stage) << 8U | static_cast<uint32_t>(_stencilManager->getMaskStackSize());
    addModelBatches(model, drawInfo->getMaterial(), node, state, hash);
    if (entity->getIsMask()) _stencilManager->setStencilStage(StencilStage::ENABLED);
}

void Batcher2d::addModelBatches(scene::Model *model, Material *material, Node *node,
                                const gfx::DepthStencilState *state, uint32_t hash) {
    for (const auto &subModel : model->getSubModels()) {
        if (!subModel || !subModel->isDrawable()) continue;
        scene::DrawBatch2D *batch = allocBatch();
        batch->setVisFlags(node->getLayer());
        batch->setModel(model);
        batch->setInputAssembler(subModel->getInputAssembler());
        batch->setDescriptorSet(subModel->getDescriptorSet());
        batch->fillPass(material, state, hash, &subModel->getPatches(), &_passCache);
        appendIfDrawable(batch, material);
    }
}

bool Batcher2d::appendIfDrawable(scene::DrawBatch2D *batch, const Material *material) {
    if (!hasPasses(material) || batch->getPasses().empty()) {
        batch->clear();
        freeBatch(batch);
        return false;
    }
    _batches.push_back(batch);
    return true;
}

void Batcher2d::handleMiddleware(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node) {
    RunState &run = *_run;
    UIMeshBuffer *mb = drawInfo->getMeshBuffer();
    Material *material = drawInfo->getMaterial();
    const bool joins = !entity->getUseLocal() && run.entity && !run.entity->getUseLocal() && run.drawInfo &&
                       drawInfo->getTexture() == run.texture.get() && mb == run.meshBuffer.get() && material && run.material &&
                       material->getHash() == run.material->getHash() &&
                       uint64_t{drawInfo->getIndexOffset()} == uint64_t{run.drawInfo->getIndexOffset()} + run.indexCount &&
                       node->getLayer() == run.layer;
    if (joins) {
        run.indexCount += drawInfo->getIbCount();
        return;
    }
    generateBatch(run.entity, run.drawInfo);
    startRun(entity, drawInfo, node);
    run.indexCount = drawInfo->getIbCount();
    run.meshBuffer = mb;
    run.dataHash = 0;
}

void Batcher2d::startRun(RenderEntity *entity, RenderDrawInfo *drawInfo, Node *node) {
    RunState &run = *_run;
    run.entity = entity;
    run.drawInfo = drawInfo;
    run.node = node;
    run.layer = node->getLayer();
    run.material = drawInfo->getMaterial();
    run.texture = drawInfo->getTexture();
    run.sampler = drawInfo->getSampler();
    run.samplerHash = run.sampler ? run.sampler->getHash() : 0;
}

void Batcher2d::generateBatch(RenderEntity *entity, RenderDrawInfo *drawInfo) {
    if (!drawInfo) return;
    if (drawInfo->getDrawInfoType() == RenderDrawInfoType::MIDDLEWARE) {
        generateBatchForMiddleware(entity, drawInfo);
        return;
    }
    RunState &run = *_run;
    if (!run.material) return;
    gfx::InputAssembler *ia = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    if (drawInfo->getIsMeshBuffer()) {
        const DrawInfoHead &h = drawInfo->head();
        const uint64_t end = uint64_t{h.indexOffset} + h.ibCount;
        if (uint64_t{h.vbCount} * RenderDrawInfo::VERTEX_BYTES > drawInfo->getVDataBuffer().byteLength ||
            !indicesBelow(drawInfo->getIDataBuffer(), h.indexOffset, h.ibCount, h.vbCount) || end > UINT32_MAX) {
            skipDrawInfo("own counts reach past its data or whose indices name vertices it does not have");
            return;
        }
        ia = drawInfo->requestIA(getDevice());
        if (!ia) return;
        first = h.indexOffset;
        count = h.ibCount;
        _meshRenderDrawInfo.emplace_back(drawInfo);
    } else {
        UIMeshBuffer *mb = drawInfo->getMeshBuffer();
        if (!mb) return;
        mb->setDirty(true);
        ia = mb->requireFreeIA(getDevice());
        if (!ia) return;
        const uint32_t end = mb->getIndexOffset();
        if (end < run.indexStart || end > mb->indexCapacity()) {
            skipDrawInfo("mesh buffer's index offset was moved outside its indices");
            run.indexStart = std::min(end, mb->indexCapacity());
            run.meshBuffer = nullptr;
            return;
        }
        first = run.indexStart;
        count = end - run.indexStart;
        run.indexStart = end;
    }
    run.meshBuffer = nullptr;
    const auto stage = static_cast<StencilStage>(entity ? entity->getStencilStage() : 0);
    const bool useLocal = entity && entity->getUseLocal();
    Node *transform = entity && entity->getRenderTransform() ? entity->getRenderTransform() : run.node;
    appendBatch({ia, first, count, run.layer, run.material, stage, useLocal ? drawInfo : nullptr, transform,
                 run.texture, run.sampler});
}

void Batcher2d::appendBatch(const BatchSource &source) {
    const gfx::DepthStencilState *state = _stencilManager->getDepthStencilState(source.stage, source.material);
    scene::DrawBatch2D *batch = allocBatch();
    batch->setVisFlags(source.layer);
    batch->setInputAssembler(source.ia);
    batch->getDrawInfo().firstIndex = source.firstIndex;
    batch->getDrawInfo().indexCount = source.indexCount;
    batch->fillPass(source.material, state,
                    static_cast<uint32_t>(source.stage) << 8U |
                        static_cast<uint32_t>(_stencilManager->getMaskStackSize()),
                    nullptr, &_passCache);
    if (!hasPasses(source.material)) {
        batch->clear();
        freeBatch(batch);
        return;
    }
    gfx::DescriptorSetLayout *layout = batch->getPasses().front()->getLocalSetLayout();
    if (source.localDrawInfo) {
        source.localDrawInfo->updateLocalDescriptorSet(source.transform, layout);
        batch->setDescriptorSet(source.localDrawInfo->getLocalDes());
    } else {
        batch->setDescriptorSet(getDescriptorSet(source.texture, source.sampler, layout));
    }
    _batches.push_back(batch);
}

void Batcher2d::generateBatchForMiddleware(RenderEntity *entity, RenderDrawInfo *drawInfo) {
    RunState &run = *_run;
    UIMeshBuffer *mb = drawInfo->getMeshBuffer();
    const uint64_t end = uint64_t{drawInfo->getIndexOffset()} + run.indexCount;
    gfx::InputAssembler *ia = nullptr;
    if (!mb || end > mb->indexCapacity() ||
        !indicesBelow(mb->getIData(), drawInfo->getIndexOffset(), run.indexCount, drawableVertices(*mb))) {
        if (mb) skipDrawInfo("index range reaches past its mesh buffer or names vertices not written");
    } else {
        if (mb->getIndexOffset() < end) mb->setIndexOffset(static_cast<uint32_t>(end));
        mb->setDirty(true);
        ia = mb->requireFreeIA(getDevice());
    }
    if (ia) {
        const bool useLocal = entity && entity->getUseLocal();
        appendBatch({ia, drawInfo->getIndexOffset(), run.indexCount, run.layer, drawInfo->getMaterial(),
                     _stencilManager->getStencilStage(), useLocal ? drawInfo : nullptr, run.node, drawInfo->getTexture(),
                     drawInfo->getSampler()});
    }
    resetRenderStates();
    run.dataHash = 0;
    run.meshBuffer = nullptr;
}

void Batcher2d::resetRenderStates() {
    RunState &run = *_run;
    run.layer = 0;
    run.indexCount = 0;
    run.entity = nullptr;
    run.drawInfo = nullptr;
    run.material = nullptr;
    run.texture = nullptr;
    run.sampler = nullptr;
    run.samplerHash = 0;
}

void Batcher2d::insertMaskBatch(RenderEntity *entity, Node *node) {
    generateBatch(_run->entity, _run->drawInfo);
    resetRenderStates();
    createClearModel();
    _stencilManager->setMaskStackSize(_stencilManager->getMaskStackSize() + 1);
    ++entity->openMaskLevels;
    const StencilStage stage = _stencilManager->clear(entity);
    if (_maskClearModel) {
        _maskClearModel->setNode(node);
        _maskClearModel->setTransform(node);
        const gfx::DepthStencilState *state = _stencilManager->getDepthStencilState(stage, _maskClearMtl);
        const uint32_t hash =
            static_cast<uint32_t>(stage) << 8U | static_cast<uint32_t>(_stencilManager->getMaskStackSize());
        const uint32_t stamp = frameStamp();
        _maskClearModel->updateTransform(stamp);
        _maskClearModel->updateUBOs(stamp);
        addModelBatches(_maskClearModel, _maskClearMtl, node, state, hash);
    }
    _stencilManager->enterLevel(entity);
}

void Batcher2d::createClearModel() {
    if (_maskClearModel) return;
    BuiltinResMgr *resources = BuiltinResMgr::getInstance();
    auto *material = resources ? dynamic_cast<Material *>(resources->getAsset("default-clear-stencil")) : nullptr;
    gfx::Device *device = getDevice();
    if (!material || !device) return;
    static constexpr float CORNERS[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    static constexpr uint16_t INDICES[] = {0, 2, 1, 2, 1, 3};
    IntrusivePtr<gfx::Buffer> vb = twod::makeBuffer(device, gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE,
                                                    sizeof(CORNERS), 12);
    IntrusivePtr<gfx::Buffer> ib = twod::makeBuffer(device, gfx::BufferUsageBit::INDEX, gfx::MemoryUsageBit::DEVICE,
                                                    sizeof(INDICES), 2);
    if (!vb || !ib) return;
    vb->update(CORNERS, sizeof(CORNERS));
    ib->update(INDICES, sizeof(INDICES));
    static const std::vector<gfx::Attribute> clearAttributes{{"a_position", gfx::Format::RGB32F, false, 0, false, 0}};
    _maskClearMtl = material;
    _maskModelMesh = new RenderingSubMesh({vb.get()}, clearAttributes, gfx::PrimitiveMode::TRIANGLE_LIST, ib.get());
    _maskModelMesh->setSubMeshIdx(0);
    _maskClearModel = new scene::Model();
    _maskClearModel->initialize();
    _maskClearModel->initSubModel(0, _maskModelMesh, _maskClearMtl);
}

gfx::DescriptorSet *Batcher2d::getDescriptorSet(gfx::Texture *texture, gfx::Sampler *sampler,
                                                gfx::DescriptorSetLayout *layout) {
    const auto key = std::pair<const gfx::Texture *, const gfx::Sampler *>(texture, sampler);
    if (auto it = _descriptorSetCache.find(key); it != _descriptorSetCache.end()) {
        gfx::DescriptorSet *set = it->second.set;
        if (texture && sampler) {
            set->bindTexture(TEXTURE_BINDING, texture, 0);
            set->bindSampler(TEXTURE_BINDING, sampler, 0);
            set->forceUpdate();
        }
        return set;
    }
    gfx::Device *device = getDevice();
    if (!device || !layout) return nullptr;
    IntrusivePtr<gfx::DescriptorSet> set = device->createDescriptorSet(gfx::DescriptorSetInfo{layout});
    if (!set) return nullptr;
    if (texture && sampler) {
        set->bindTexture(TEXTURE_BINDING, texture, 0);
        set->bindSampler(TEXTURE_BINDING, sampler, 0);
    }
    set->update();
    _descriptorSetCache[key] = CachedSet{texture, sampler, set};
    return set;
}

void Batcher2d::releaseDescriptorSetCache(gfx::Texture *texture, gfx::Sampler *sampler) {
    _descriptorSetCache.erase(std::pair<const gfx::Texture *, const gfx::Sampler *>(texture, sampler));
}

void Batcher2d::uploadBuffers() {
    if (_batches.empty()) return;
    for (const auto &drawInfo : _meshRenderDrawInfo) drawInfo->uploadBuffers();
    for (auto &[accId, buffers] : _meshBuffersMap) {
        for (const auto &mb : buffers) {
            if (!mb) continue;
            mb->uploadBuffers();
            mb->reset();
        }
    }
}

void Batcher2d::reset() {
    for (scene::DrawBatch2D *batch : _batches) {
        batch->clear();
        freeBatch(batch);
    }
    _batches.clear();
    for (const auto &drawInfo : _meshRenderDrawInfo) drawInfo->resetMeshIA();
    _meshRenderDrawInfo.clear();
    for (auto &[accId, buffers] : _meshBuffersMap) {
        for (const auto &mb : buffers) {
            if (mb) mb->resetIA();
        }
    }
    resetRenderStates();
    _run->meshBuffer = nullptr;
    _run->indexStart = 0;
    _run->dataHash = 0;
}

} // namespace ox
