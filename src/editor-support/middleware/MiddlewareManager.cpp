#include "editor-support/middleware/MiddlewareManager.h"

#include <algorithm>

#include "2d/Batcher2d.h"
#include "base/Log.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/Root.h"

namespace ox::middleware {

MiddlewareManager *MiddlewareManager::instance = nullptr;
uint8_t MiddlewareManager::moduleId = 0;

MiddlewareManager *MiddlewareManager::getInstance() {
    if (!instance) {
        instance = new MiddlewareManager();
        // Its typed arrays belong to the running script engine and cannot outlive it.
        if (auto *engine = se::ScriptEngine::getInstance()) engine->addBeforeCleanupHook([]() { destroyInstance(); });
    }
    return instance;
}

void MiddlewareManager::destroyInstance() {
    delete instance;
    instance = nullptr;
}

uint8_t MiddlewareManager::generateModuleID() { return ++moduleId; }

MiddlewareManager::MiddlewareManager()
: _renderInfo(se::Object::TypedArrayType::UINT32), _attachInfo(se::Object::TypedArrayType::FLOAT32) {}

MiddlewareManager::~MiddlewareManager() = default;

void MiddlewareManager::updateOperateCache() {
    for (const Operation &op : _operateCache) {
        auto it = std::find(_updateList.begin(), _updateList.end(), op.editor);
        if (op.add && it == _updateList.end()) {
            _updateList.push_back(op.editor);
        } else if (!op.add && it != _updateList.end()) {
            _updateList.erase(it);
        }
    }
    _operateCache.clear();
}

void MiddlewareManager::update(float dt) {
    updateOperateCache();
    if (IOTypedArray *attach = _attachInfo.getBuffer()) {
        attach->reset();
        attach->writeUint32(0);
    }
    // By index: a display may queue adds and removes, never change the list, while it runs.
    for (size_t i = 0; i < _updateList.size(); ++i) _updateList[i]->update(dt);
}

void MiddlewareManager::render(float dt) {
    for (const Operation &op : _operateCache) {
        if (op.add) continue;
        auto it = std::find(_updateList.begin(), _updateList.end(), op.editor);
        if (it != _updateList.end()) _updateList.erase(it);
    }
    for (auto &entry : _mbMap) entry.second->reset();
    for (size_t i = 0; i < _updateList.size(); ++i) _updateList[i]->render(dt);

    Root *root = Root::getInstance();
    auto *batcher = root ? dynamic_cast<Batcher2d *>(root->getBatcher2D()) : nullptr;
    for (auto &entry : _mbMap) {
        MeshBuffer &mb = *entry.second;
        mb.uploadIB();
        mb.uploadVB();
        if (!batcher) continue;
        const uint16_t accessor = entry.first == VF_XYZUVCC ? TWO_COLOUR_ACCESSOR : ONE_COLOUR_ACCESSOR;
        batcher->syncMeshBuffersToNative(accessor, std::vector<UIMeshBuffer *>(mb.uiMeshBuffers()));
    }
}

MeshBuffer *MiddlewareManager::findMeshBuffer(int format) const {
    auto it = _mbMap.find(format);
    return it == _mbMap.end() ? nullptr : it->second.get();
}

MeshBuffer *MiddlewareManager::getMeshBuffer(int format) {
    OX_WARN_FAIL_IF(format != VF_XYZUVC && format != VF_XYZUVCC, nullptr,
                    "MiddlewareManager: %d is no vertex format: no mesh buffer", format);
    auto &slot = _mbMap[format];
    if (!slot) slot = std::make_unique<MeshBuffer>(format);
    return slot.get();
}

int MiddlewareManager::getBufferCount(int format) {
    const MeshBuffer *mb = getMeshBuffer(format);
    return mb ? mb->getBufferPos() + 1 : 0;
}

IOTypedArray *MiddlewareManager::arrayOf(int format, int index, bool vertices) const {
    const MeshBuffer *mb = findMeshBuffer(format);
    if (!mb || index < 0) return nullptr;
    const auto at = static_cast<size_t>(index);
    return vertices ? mb->vertexArray(at) : mb->indexArray(at);
}

se::Object *MiddlewareManager::getVBTypedArray(int format, int index) const {
    const IOTypedArray *array = arrayOf(format, index, true);
    return array ? array->getTypeArray() : nullptr;
}

se::Object *MiddlewareManager::getIBTypedArray(int format, int index) const {
    const IOTypedArray *array = arrayOf(format, index, false);
    return array ? array->getTypeArray() : nullptr;
}

size_t MiddlewareManager::getVBTypedArrayLength(int format, int index) const {
    const IOTypedArray *array = arrayOf(format, index, true);
    return array ? array->getCurPos() : 0;
}

size_t MiddlewareManager::getIBTypedArrayLength(int format, int index) const {
    const IOTypedArray *array = arrayOf(format, index, false);
    return array ? array->getCurPos() : 0;
}

void MiddlewareManager::forget(IMiddleware *editor) {
    std::erase(_updateList, editor);
    std::erase_if(_operateCache, [editor](const Operation &op) { return op.editor == editor; });
}

IMiddleware::~IMiddleware() {
    if (MiddlewareManager::instance) MiddlewareManager::instance->forget(this);
}

} // namespace ox::middleware
