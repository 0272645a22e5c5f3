#include "2d/UIModelProxy.h"

#include <algorithm>

#include "2d/GfxBuffers.h"
#include "2d/RenderEntity.h"
#include "core/Root.h"
#include "core/assets/RenderingSubMesh.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox {

namespace {
RenderEntity *entityOf(const Node *node) { return node ? dynamic_cast<RenderEntity *>(node->getUserData()) : nullptr; }
} // namespace

UIModelProxy::UIModelProxy()
: _attributes{{"a_position", gfx::Format::RGB32F, false, 0, false, 0},
              {"a_color", gfx::Format::RGBA32F, false, 0, false, 0},
              {"a_dist", gfx::Format::R32F, false, 0, false, 0}} {
    if (Root *root = Root::getInstance()) _device = root->getDevice();
}

UIModelProxy::~UIModelProxy() { destroy(); }

void UIModelProxy::initModel(Node *node) {
    _model = new scene::Model();
    _model->initialize();
    _model->setNode(node);
    _model->setTransform(node);
    _node = node;
}

void UIModelProxy::activeSubModels() {
    RenderEntity *entity = entityOf(_node);
    if (!_model || !entity || !_device) return;
    const auto &drawInfos = entity->getDynamicRenderDrawInfos();
    for (size_t i = _model->getSubModels().size(); i < drawInfos.size(); ++i) {
        RenderDrawInfo *drawInfo = drawInfos[i];
        if (!drawInfo) break;
        IntrusivePtr<gfx::Buffer> vb =
            twod::makeBuffer(_device, gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE, MAX_VERTICES * STRIDE, STRIDE);
        IntrusivePtr<gfx::Buffer> ib =
            twod::makeBuffer(_device, gfx::BufferUsageBit::INDEX, gfx::MemoryUsageBit::DEVICE, INDEX_BYTES, 2);
        if (!vb || !ib) break;
        IntrusivePtr<RenderingSubMesh> mesh(
            new RenderingSubMesh({vb.get()}, _attributes, gfx::PrimitiveMode::TRIANGLE_LIST, ib.get()));
        mesh->setSubMeshIdx(0);
        _model->initSubModel(static_cast<uint32_t>(i), mesh, drawInfo->getMaterial());
        _subMeshes.push_back(mesh);
    }
}

void UIModelProxy::uploadData() {
    RenderEntity *entity = entityOf(_node);
    if (!_model || !entity) return;
    const auto &drawInfos = entity->getDynamicRenderDrawInfos();
    const auto &subModels = _model->getSubModels();
    for (size_t i = 0; i < drawInfos.size(); ++i) {
        if (i >= subModels.size() || !subModels[i]) break;
        RenderDrawInfo *drawInfo = drawInfos[i];
        gfx::InputAssembler *ia = subModels[i]->getInputAssembler();
        if (!drawInfo || !ia || ia->getVertexBuffers().empty() || !ia->getIndexBuffer()) continue;
        // Here the offsets count what was written: never more than the buffers were made for or
        // the data script handed over holds.
        const uint32_t vertices = drawInfo->getVertexOffset();
        const uint32_t indices = drawInfo->getIndexOffset();
        if (vertices == 0 || indices == 0) continue;
        if (vertices > MAX_VERTICES || uint64_t{indices} * 2 > INDEX_BYTES ||
            uint64_t{vertices} * STRIDE > drawInfo->getVDataBuffer().byteLength ||
            uint64_t{indices} * 2 > drawInfo->getIDataBuffer().byteLength) {
            continue;
        }
        gfx::Buffer *vb = ia->getVertexBuffers()[0];
        vb->resize(vertices * STRIDE);
        vb->update(drawInfo->getVDataBuffer().data, vertices * STRIDE);
        ia->setVertexCount(vertices);
        gfx::Buffer *ib = ia->getIndexBuffer();
        ib->resize(indices * 2);
        ib->update(drawInfo->getIDataBuffer().data, indices * 2);
        ia->setIndexCount(indices);
    }
    if (!drawInfos.empty() && drawInfos[0] && drawInfos[0]->getDrawInfoType() == RenderDrawInfoType::MODEL) {
        drawInfos[0]->setModel(_model);
    }
}

void UIModelProxy::clear() {
    if (!_model) return;
    for (const auto &subModel : _model->getSubModels()) {
        if (!subModel || !subModel->getInputAssembler()) continue;
        subModel->getInputAssembler()->setVertexCount(0);
        subModel->getInputAssembler()->setIndexCount(0);
    }
}

void UIModelProxy::updateModels(scene::Model *model) { _models.emplace_back(model); }

void UIModelProxy::attachDrawInfo() {
    RenderEntity *entity = entityOf(_node);
    if (!entity) return;
    const auto &drawInfos = entity->getDynamicRenderDrawInfos();
    if (drawInfos.empty() || drawInfos.size() != _models.size()) return;
    for (size_t i = 0; i < drawInfos.size(); ++i) {
        if (drawInfos[i] && drawInfos[i]->getDrawInfoType() == RenderDrawInfoType::MODEL) {
            drawInfos[i]->setModel(_models[i]);
        }
    }
}

void UIModelProxy::destroy() {
    if (_model) {
        if (Root *root = Root::getInstance()) root->destroyModel(_model);
        _model = nullptr;
    }
    for (const auto &mesh : _subMeshes) {
        if (mesh) mesh->destroy();
    }
    _subMeshes.clear();
    _models.clear();
}

} // namespace ox
