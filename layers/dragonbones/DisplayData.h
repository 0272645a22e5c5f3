#pragma once

#include <string>
#include <vector>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/DragonBonesEnums.h"
#include "layers/dragonbones/Geom.h"

namespace dragonBones {

class ArmatureData;
class BoneData;
class DragonBonesData;
class SkinData;
class TextureData;

// Bone weights of a mesh or polygon: the records start at `offset` in the data's integer array.
class WeightData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(WeightData)
public:
    WeightData() = default;
    ~WeightData() override { _onClear(); }
    unsigned count{0}; // bone-vertex pairs
    unsigned offset{0};
    std::vector<BoneData *> bones; // in the order of the weight's own bone list

protected:
    void _onClear() override;
};

// Where a mesh or polygon's vertices lie in the packed arrays.
struct VerticesData {
    bool isShared{false};
    bool inheritDeform{false};
    unsigned offset{0}; // into the integer array
    DragonBonesData *data{nullptr};
    WeightData *weight{nullptr}; // owned unless isShared
    void clear();
};

class DisplayData : public BaseObject {
public:
    DisplayType type{DisplayType::Image};
    std::string name;
    std::string path;
    Transform transform;
    SkinData *parent{nullptr};

protected:
    void _onClear() override;
};

class ImageDisplayData : public DisplayData {
    DRAGONBONES_CLASS_TYPE(ImageDisplayData)
public:
    ImageDisplayData() = default;
    ~ImageDisplayData() override { _onClear(); }
    Point pivot;
    TextureData *texture{nullptr}; // resolved by the factory, not owned

protected:
    void _onClear() override;
};

class ArmatureDisplayData : public DisplayData {
    DRAGONBONES_CLASS_TYPE(ArmatureDisplayData)
public:
    ArmatureDisplayData() { type = DisplayType::Armature; }
    ~ArmatureDisplayData() override { _onClear(); }
    ArmatureData *armature{nullptr}; // resolved by the factory, not owned

protected:
    void _onClear() override;
};

class MeshDisplayData : public DisplayData {
    DRAGONBONES_CLASS_TYPE(MeshDisplayData)
public:
    MeshDisplayData() { type = DisplayType::Mesh; }
    ~MeshDisplayData() override { _onClear(); }
    VerticesData vertices;
    TextureData *texture{nullptr}; // resolved by the factory, not owned

protected:
    void _onClear() override;
};

class BoundingBoxData : public BaseObject {
public:
    BoundingBoxType type{BoundingBoxType::Rectangle};
    unsigned color{0};
    float width{0.0F};
    float height{0.0F};

protected:
    void _onClear() override;
};

class RectangleBoundingBoxData : public BoundingBoxData {
    DRAGONBONES_CLASS_TYPE(RectangleBoundingBoxData)
public:
    RectangleBoundingBoxData() = default;
    ~RectangleBoundingBoxData() override { _onClear(); }

protected:
    void _onClear() override;
};

class EllipseBoundingBoxData : public BoundingBoxData {
    DRAGONBONES_CLASS_TYPE(EllipseBoundingBoxData)
public:
    EllipseBoundingBoxData() { type = BoundingBoxType::Ellipse; }
    ~EllipseBoundingBoxData() override { _onClear(); }

protected:
    void _onClear() override;
};

// Integer entries: vertex count, 0, float offset, weight offset; floats: x, y per vertex.
class PolygonBoundingBoxData : public BoundingBoxData {
    DRAGONBONES_CLASS_TYPE(PolygonBoundingBoxData)
public:
    PolygonBoundingBoxData() { type = BoundingBoxType::Polygon; }
    ~PolygonBoundingBoxData() override { _onClear(); }
    float x{0.0F}; // bounds of the unweighted vertices
    float y{0.0F};
    VerticesData vertices;

protected:
    void _onClear() override;
};

class BoundingBoxDisplayData : public DisplayData {
    DRAGONBONES_CLASS_TYPE(BoundingBoxDisplayData)
public:
    BoundingBoxDisplayData() { type = DisplayType::BoundingBox; }
    ~BoundingBoxDisplayData() override { _onClear(); }
    BoundingBoxData *boundingBox{nullptr}; // owned

protected:
    void _onClear() override;
};

} // namespace dragonBones
