#include "layers/dragonbones/Slot.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DisplayData.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/TextureAtlasData.h"

namespace dragonBones {
namespace {

// Entry of a record in the data's integer array, or 0 when the record lies outside it.
int intEntry(const VerticesData &vertices, std::size_t entry) {
    const auto &ints = vertices.data->intArray;
    return vertices.offset + entry < ints.size() ? ints[vertices.offset + entry] : 0;
}

bool evenOdd(const std::vector<Point> &polygon, float x, float y) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point &a = polygon[i], &b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

} // namespace

void DeformVertices::init(const VerticesData *data, Armature *armature) {
    if (verticesData == data) {
        return;
    }
    verticesData = data;
    vertices.clear();
    bones.clear();
    verticesDirty = true;
    if (data == nullptr || data->data == nullptr) {
        return;
    }
    const std::size_t count = data->weight != nullptr ? data->weight->count * 2
                                                      : static_cast<std::size_t>(std::max(intEntry(*data, IntEntry::MeshVertexCount), 0)) * 2;
    vertices.assign(count, 0.0F);
    if (data->weight != nullptr) {
        for (const BoneData *bone : data->weight->bones) {
            bones.push_back(armature != nullptr ? armature->getBone(bone->name) : nullptr);
        }
    }
}

void DeformVertices::_onClear() {
    verticesDirty = false;
    vertices.clear();
    bones.clear();
    verticesData = nullptr;
}

void Slot::init(SlotData *slotData, Armature *armature, void *rawDisplay, void *meshDisplay) {
    _slotData = slotData;
    _armature = armature;
    _parent = armature != nullptr && slotData->parent != nullptr ? armature->getBone(slotData->parent->name) : nullptr;
    _zOrder = slotData->zOrder;
    _blendMode = slotData->blendMode;
    _colorTransform = slotData->color;
    _displayIndex = slotData->displayIndex;
    _rawDisplay = rawDisplay;
    _meshDisplay = meshDisplay;
    _deformVertices = BaseObject::borrowObject<DeformVertices>();
    _initDisplay(rawDisplay, false);
    if (meshDisplay != nullptr && meshDisplay != rawDisplay) {
        _initDisplay(meshDisplay, false);
    }
    _displayDirty = _visibleDirty = _blendModeDirty = _colorDirty = _transformDirty = true;
    if (armature != nullptr) {
        armature->_addSlot(this);
    }
}

const std::string &Slot::getName() const {
    static const std::string none;
    return _slotData != nullptr ? _slotData->name : none;
}

bool Slot::weightedMeshShown() const {
    return _displayData != nullptr && _displayData->type == DisplayType::Mesh &&
           static_cast<const MeshDisplayData *>(_displayData)->vertices.weight != nullptr;
}

void Slot::refreshDisplay() {
    const bool inRange = _displayIndex >= 0;
    const auto index = static_cast<std::size_t>(std::max(_displayIndex, 0));
    DisplayData *data = inRange && index < _displayDatas.size() ? _displayDatas[index] : nullptr;
    const DisplayPair pair = inRange && index < _displayList.size() ? _displayList[index] : DisplayPair{nullptr, DisplayType::Image};
    void *const previous = _display;
    const bool previousWasArmature = _childArmature != nullptr;
    _displayData = data;
    _textureData = nullptr;
    _boundingBoxData = nullptr;
    const VerticesData *vertices = nullptr;
    if (data != nullptr) {
        switch (data->type) {
        case DisplayType::Image:
            _textureData = static_cast<ImageDisplayData *>(data)->texture;
            break;
        case DisplayType::Mesh:
            _textureData = static_cast<MeshDisplayData *>(data)->texture;
            vertices = &static_cast<MeshDisplayData *>(data)->vertices;
            break;
        case DisplayType::BoundingBox:
            _boundingBoxData = static_cast<BoundingBoxDisplayData *>(data)->boundingBox;
            break;
        case DisplayType::Armature:
            break;
        }
        if (_armature != nullptr && _armature->_replaceTextureAtlasData != nullptr &&
            (data->type == DisplayType::Image || data->type == DisplayType::Mesh)) {
            if (TextureData *replaced = _armature->_replaceTextureAtlasData->getTexture(data->path)) {
                _textureData = replaced;
            }
        }
    }
    _deformVertices->init(vertices, _armature);
    Armature *child = pair.second == DisplayType::Armature ? static_cast<Armature *>(pair.first) : nullptr;
    if (child != _childArmature) {
        if (_childArmature != nullptr && _childArmature->_parent == this) {
            _childArmature->_parent = nullptr;
        }
        _childArmature = child;
        if (child != nullptr) {
            // The parent's advance drives a shown child armature.
            child->setClock(nullptr);
            child->_parent = this;
        }
    }
    _display = pair.first;
    if (previous != _display) {
        if (previous == nullptr) {
            _addDisplay();
        } else if (_display == nullptr) {
            _removeDisplay();
        } else {
            _replaceDisplay(previous, previousWasArmature);
        }
    }
    _meshShown = vertices != nullptr;
    _weightedMesh = weightedMeshShown();
    _displayMatrix = data != nullptr ? toMatrix(data->transform) : Matrix{};
    const Matrix &m = _displayMatrix;
    _displayMatrixIdentity = m.a == 1.0F && m.b == 0.0F && m.c == 0.0F && m.d == 1.0F && m.tx == 0.0F && m.ty == 0.0F;
    updatePivot();
    _onUpdateDisplay();
    _updateFrame();
    _visibleDirty = _blendModeDirty = _colorDirty = _transformDirty = true;
}

void Slot::updatePivot() {
    _pivotX = _pivotY = 0.0F;
    if (_displayData == nullptr || _displayData->type != DisplayType::Image || _textureData == nullptr) {
        return;
    }
    const Point ratio = static_cast<ImageDisplayData *>(_displayData)->pivot;
    const Rectangle &region = _textureData->region;
    // Pivot ratios are of the untrimmed frame, measured from its top left corner; a trimmed
    // region sits at (-frame.x, -frame.y) inside it.
    float fromLeft = ratio.x * region.width, fromTop = ratio.y * region.height;
    if (const Rectangle *frame = _textureData->frame) {
        fromLeft = ratio.x * frame->width + frame->x;
        fromTop = ratio.y * frame->height + frame->y;
    }
    _pivotX = fromLeft;
    _pivotY = region.height - fromTop;
}

// Inline: every slot is placed through it every frame.
inline __attribute__((always_inline)) void Slot::placeOnParent() {
    const Matrix parent = _parent != nullptr ? _parent->globalTransformMatrix : Matrix{};
    globalTransformMatrix = _displayMatrixIdentity ? parent : parent.concat(_displayMatrix);
    _invalidateGlobal();
}

void Slot::update(int /*cacheFrameIndex*/) {
    if (_displayDirty) {
        _displayDirty = false;
        refreshDisplay();
    }
    if (_visibleDirty) {
        _visibleDirty = false;
        _updateVisible();
    }
    if (_blendModeDirty) {
        _blendModeDirty = false;
        _updateBlendMode();
    }
    if (_colorDirty) {
        _colorDirty = false;
        _updateColor();
    }
    const bool weighted = _weightedMesh;
    if (_meshShown && _deformVertices->verticesData != nullptr && (weighted || _deformVertices->verticesDirty)) {
        _deformVertices->verticesDirty = false;
        _updateMesh();
    }
    if (!weighted) {
        placeOnParent();
        _updateTransform();
    }
    _transformDirty = false;
}

void Slot::updateTransformAndMatrix() { placeOnParent(); }

BoundingBoxData *Slot::currentBoundingBox() const {
    if (!_displayDirty) {
        return _boundingBoxData;
    }
    // A display index set by a timeline shows at the slot's next update; its box counts at once.
    const DisplayData *data = _displayIndex >= 0 && static_cast<std::size_t>(_displayIndex) < _displayDatas.size()
                                  ? _displayDatas[static_cast<std::size_t>(_displayIndex)]
                                  : nullptr;
    return data != nullptr && data->type == DisplayType::BoundingBox ? static_cast<const BoundingBoxDisplayData *>(data)->boundingBox
                                                                     : nullptr;
}

bool Slot::containsPoint(float x, float y) {
    const BoundingBoxData *box = currentBoundingBox();
    if (box == nullptr) {
        return false;
    }
    updateTransformAndMatrix();
    Matrix inverse = globalTransformMatrix;
    if (!inverse.invert()) {
        return false;
    }
    const Point local = inverse.transformPoint(x, y);
    if (box->type == BoundingBoxType::Polygon) {
        // The polygon's vertices as exported, in the slot's space (weights or not).
        const VerticesData &vertices = static_cast<const PolygonBoundingBoxData *>(box)->vertices;
        if (vertices.data == nullptr) {
            return false;
        }
        const float scale = _armature != nullptr && _armature->getArmatureData() != nullptr ? _armature->getArmatureData()->scale : 1.0F;
        const auto &floats = vertices.data->floatArray;
        const std::size_t count = static_cast<std::size_t>(std::max(intEntry(vertices, IntEntry::MeshVertexCount), 0));
        const std::size_t at = static_cast<uint16_t>(intEntry(vertices, IntEntry::MeshFloatOffset));
        if (count < 3 || at + count * 2 > floats.size()) {
            return false;
        }
        std::vector<Point> points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            points.push_back({floats[at + i * 2] * scale, floats[at + i * 2 + 1] * scale});
        }
        return evenOdd(points, local.x, local.y);
    }
    const float halfWidth = box->width * 0.5F, halfHeight = box->height * 0.5F;
    if (!(std::abs(local.x) <= halfWidth && std::abs(local.y) <= halfHeight)) {
        return false;
    }
    if (box->type == BoundingBoxType::Rectangle) {
        return true;
    }
    if (halfWidth <= 0.0F || halfHeight <= 0.0F) {
        return false;
    }
    const float nx = local.x / halfWidth, ny = local.y / halfHeight;
    return nx * nx + ny * ny <= 1.0F;
}

void Slot::invalidUpdate() {
    _displayDirty = true;
    _transformDirty = true;
}

bool Slot::_setZorder(int value) {
    if (_zOrder == value) {
        return false;
    }
    _zOrder = value;
    if (_armature != nullptr) {
        _armature->_zOrderDirty = true;
    }
    return true;
}

bool Slot::_setColor(const ColorTransform &value) {
    const ColorTransform &c = _colorTransform;
    if (c.alphaMultiplier == value.alphaMultiplier && c.redMultiplier == value.redMultiplier &&
        c.greenMultiplier == value.greenMultiplier && c.blueMultiplier == value.blueMultiplier &&
        c.alphaOffset == value.alphaOffset && c.redOffset == value.redOffset && c.greenOffset == value.greenOffset &&
        c.blueOffset == value.blueOffset) {
        return false;
    }
    _colorTransform = value;
    _colorDirty = true;
    return true;
}

bool Slot::_setDisplayIndex(int value) {
    if (_displayIndex == value) {
        return false;
    }
    _displayIndex = value;
    _displayDirty = true;
    return true;
}

void Slot::setVisible(bool value) {
    if (_visible == value) {
        return;
    }
    _visible = value;
    _updateVisible();
}

void Slot::setDisplayIndex(int value) {
    if (_setDisplayIndex(value)) {
        _displayDirty = false;
        refreshDisplay();
    }
}

bool Slot::displayIndexFits(int index) {
    OX_WARN_FAIL_IF(index >= kMaxDisplays, false, "dragonBones: display index %d refused: a slot shows at most %d displays",
                    index, kMaxDisplays);
    return true;
}

void Slot::setDisplay(void *value, DisplayType displayType) {
    if (_displayIndex < 0) {
        _displayIndex = 0;
    }
    if (!displayIndexFits(_displayIndex)) return;
    const auto index = static_cast<std::size_t>(_displayIndex);
    std::vector<DisplayPair> list = _displayList;
    if (list.size() <= index) {
        list.resize(index + 1, {nullptr, DisplayType::Image});
    }
    list[index] = {value, displayType};
    setDisplayList(list);
}

void Slot::setDisplayList(const std::vector<DisplayPair> &value) {
    // Child armatures that leave the list are disposed; the others stay with the slot.
    for (const DisplayPair &old : _displayList) {
        if (old.second == DisplayType::Armature && old.first != nullptr &&
            std::find(value.begin(), value.end(), old) == value.end()) {
            auto *child = static_cast<Armature *>(old.first);
            if (child == _childArmature) {
                _childArmature = nullptr;
            }
            child->_parent = nullptr;
            child->dispose();
        }
    }
    _displayList = value;
    _displayDirty = false;
    refreshDisplay();
}

void Slot::setRawDisplayDatas(const std::vector<DisplayData *> &value) {
    _rawDisplayDatas = value;
    _displayDatas = value;
    _displayDirty = true;
}

void Slot::replaceDisplayData(DisplayData *value, int index) {
    if (index < 0) {
        index = _displayIndex < 0 ? 0 : _displayIndex;
    }
    if (!displayIndexFits(index)) return;
    const auto at = static_cast<std::size_t>(index);
    if (_displayDatas.size() <= at) {
        _displayDatas.resize(at + 1, nullptr);
    }
    _displayDatas[at] = value != nullptr ? value : (at < _rawDisplayDatas.size() ? _rawDisplayDatas[at] : nullptr);
    _displayDirty = true;
}

void Slot::setChildArmature(Armature *value) { setDisplay(value, DisplayType::Armature); }

void Slot::_onClear() {
    for (const DisplayPair &pair : _displayList) {
        if (pair.second == DisplayType::Armature && pair.first != nullptr) {
            auto *child = static_cast<Armature *>(pair.first);
            child->_parent = nullptr;
            child->dispose();
        } else if (pair.first != nullptr && pair.first != _rawDisplay && pair.first != _meshDisplay) {
            _disposeDisplay(pair.first, true);
        }
    }
    if (_rawDisplay != nullptr) {
        _disposeDisplay(_rawDisplay, false);
    }
    if (_meshDisplay != nullptr && _meshDisplay != _rawDisplay) {
        _disposeDisplay(_meshDisplay, false);
    }
    if (_deformVertices != nullptr) {
        _deformVertices->returnToPool();
    }
    TransformObject::_onClear();
    displayController.clear();
    _zOrder = 0;
    _visibleDirty = _blendModeDirty = _colorDirty = _displayDirty = _transformDirty = false;
    _visible = true;
    _blendMode = BlendMode::Normal;
    _displayIndex = -1;
    _pivotX = _pivotY = 0.0F;
    _displayMatrix.identity();
    _displayMatrixIdentity = true;
    _meshShown = false;
    _weightedMesh = false;
    _colorTransform.identity();
    _slotData = nullptr;
    _parent = nullptr;
    _displayData = nullptr;
    _textureData = nullptr;
    _boundingBoxData = nullptr;
    _deformVertices = nullptr;
    _rawDisplay = _meshDisplay = _display = nullptr;
    _childArmature = nullptr;
    _rawDisplayDatas.clear();
    _displayDatas.clear();
    _displayList.clear();
}

} // namespace dragonBones
