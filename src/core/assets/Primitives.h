#pragma once
// Geometry of simple shapes centred on the origin, +Y up, triangle lists wound counter-clockwise
// seen from the side the normals face; and a mesh asset rebuilt from a shape type.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <boost/variant2/variant.hpp>

#include "core/assets/Mesh.h"
#include "core/assets/MeshGeometry.h"
#include "math/Math.h"

namespace ox {

enum class PrimitiveType : uint32_t { BOX, SPHERE, CYLINDER, CONE, CAPSULE, TORUS, PLANE, QUAD };

struct IGeometryOptions {
    bool includeNormal{true};
    bool includeUV{true};
};

struct IBoxOptions : IGeometryOptions {
    std::optional<float> width;
    std::optional<float> height;
    std::optional<float> length;
    std::optional<uint32_t> widthSegments;
    std::optional<uint32_t> heightSegments;
    std::optional<uint32_t> lengthSegments;
};

struct ISphereOptions : IGeometryOptions {
    uint32_t segments{32};
};

struct ICylinderOptions : IGeometryOptions {
    uint32_t radialSegments{32};
    uint32_t heightSegments{1};
    bool capped{true};
    float arc{math::PI_2};
};

struct ICapsuleOptions {
    uint32_t sides{32};
    uint32_t heightSegments{32};
    float arc{math::PI_2};
};

struct ITorusOptions {
    uint32_t radialSegments{32};
    uint32_t tubularSegments{32};
    float arc{math::PI_2};
};

struct IPlaneOptions : IGeometryOptions {
    float width{10};
    float length{10};
    uint32_t widthSegments{10};
    uint32_t lengthSegments{10};
};

// Read by no builder.
struct ICircleOptions : IGeometryOptions {
    uint32_t segments{64};
};

struct IConeOptions : ICylinderOptions {};

using PrimitiveOptions = boost::variant2::variant<IGeometryOptions, IBoxOptions, ICapsuleOptions, ICircleOptions,
                                                  ICylinderOptions, IConeOptions, IPlaneOptions, ISphereOptions,
                                                  ITorusOptions>;

// Builders give an empty geometry (with an error line) when the segment counts would make more
// vertices or indices than 32-bit views hold.
IGeometry box(const std::optional<IBoxOptions> &options = std::nullopt);
IGeometry sphere(float radius, const std::optional<ISphereOptions> &options = std::nullopt);
IGeometry cylinder(float radiusTop, float radiusBottom, float height,
                   const std::optional<ICylinderOptions> &options = std::nullopt);
IGeometry cone(float radius, float height, const std::optional<ICylinderOptions> &options = std::nullopt);
IGeometry capsule(float radiusTop, float radiusBottom, float height,
                  const std::optional<ICapsuleOptions> &options = std::nullopt);
IGeometry torus(float radius, float tube, const std::optional<ITorusOptions> &options = std::nullopt);
IGeometry plane(std::optional<IPlaneOptions> options = std::nullopt);
IGeometry quad(std::optional<IGeometryOptions> options = std::nullopt);
// Options of another kind than the type reads are logged and the defaults used.
IGeometry createGeometry(PrimitiveType type, const std::optional<PrimitiveOptions> &options = std::nullopt);

class Primitive final : public Mesh {
public:
    explicit Primitive(PrimitiveType type = PrimitiveType::BOX) : type(type) {}
    // Rebuilds the content from the type at the default sizes.
    void onLoaded() override;

    PrimitiveType type;
    std::unordered_map<std::string, std::string> info;
};

} // namespace ox
