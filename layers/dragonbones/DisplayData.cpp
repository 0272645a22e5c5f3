#include "layers/dragonbones/DisplayData.h"

namespace dragonBones {

void WeightData::_onClear() {
    count = 0;
    offset = 0;
    bones.clear();
}

void VerticesData::clear() {
    if (weight != nullptr && !isShared) {
        weight->returnToPool();
    }
    *this = VerticesData{};
}

void DisplayData::_onClear() {
    type = DisplayType::Image;
    name.clear();
    path.clear();
    transform.identity();
    parent = nullptr;
}

void ImageDisplayData::_onClear() {
    DisplayData::_onClear();
    type = DisplayType::Image;
    pivot = Point{};
    texture = nullptr;
}

void ArmatureDisplayData::_onClear() {
    DisplayData::_onClear();
    type = DisplayType::Armature;
    armature = nullptr;
}

void MeshDisplayData::_onClear() {
    DisplayData::_onClear();
    type = DisplayType::Mesh;
    vertices.clear();
    texture = nullptr;
}

void BoundingBoxData::_onClear() {
    color = 0;
    width = 0.0F;
    height = 0.0F;
}

void RectangleBoundingBoxData::_onClear() {
    BoundingBoxData::_onClear();
    type = BoundingBoxType::Rectangle;
}

void EllipseBoundingBoxData::_onClear() {
    BoundingBoxData::_onClear();
    type = BoundingBoxType::Ellipse;
}

void PolygonBoundingBoxData::_onClear() {
    BoundingBoxData::_onClear();
    type = BoundingBoxType::Polygon;
    x = 0.0F;
    y = 0.0F;
    vertices.clear();
}

void BoundingBoxDisplayData::_onClear() {
    DisplayData::_onClear();
    type = DisplayType::BoundingBox;
    if (boundingBox != nullptr) {
        boundingBox->returnToPool();
        boundingBox = nullptr;
    }
}

} // namespace dragonBones
