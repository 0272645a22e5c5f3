#include "core/assets/Primitives.h"

#include <cmath>
#include <limits>

#include "base/Log.h"
#include "math/Vec4.h"

namespace ox {

namespace {

// Normals, uvs and tangents of one vertex are at most 15 floats; indices 4 bytes each.
constexpr uint64_t MAX_VERTICES = std::numeric_limits<uint32_t>::max() / 64;
constexpr uint64_t MAX_INDICES = std::numeric_limits<uint32_t>::max() / 4;

// A fraction of a grid line; a grid of 0 segments has every line at 0.
float fraction(uint32_t line, uint32_t segments) {
    return segments == 0 ? 0.0F : static_cast<float>(line) / static_cast<float>(segments);
}

bool fits(uint64_t vertices, uint64_t indices, const char *shape) {
    OX_FAIL_IF(vertices > MAX_VERTICES || indices > MAX_INDICES, false,
               "%s: %llu vertices and %llu indices are more than a mesh holds", shape,
               static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(indices));
    return true;
}

uint64_t gridVertices(uint64_t rows, uint64_t columns) { return (rows + 1) * (columns + 1); }
uint64_t gridIndices(uint64_t rows, uint64_t columns) { return rows * columns * 6; }

struct Builder {
    IGeometry g;
    Builder(bool normals, bool uvs, bool tangents = false) {
        g.indices.emplace();
        if (normals) g.normals.emplace();
        if (uvs) g.uvs.emplace();
        if (tangents) g.tangents.emplace();
    }
    uint32_t vertexCount() const { return static_cast<uint32_t>(g.positions.size() / 3); }
    void vertex(const Vec3 &p, const Vec3 &n, float u, float v) {
        g.positions.insert(g.positions.end(), {p.x, p.y, p.z});
        if (g.normals) g.normals->insert(g.normals->end(), {n.x, n.y, n.z});
        if (g.uvs) g.uvs->insert(g.uvs->end(), {u, v});
    }
    void tangent(const Vec4 &t) { g.tangents->insert(g.tangents->end(), {t.x, t.y, t.z, t.w}); }
    // Rows 0..rows and columns 0..columns from vertex base; pattern A (a b e, b d e) or B (a b e, e b d).
    void gridIndices(uint32_t base, uint32_t rows, uint32_t columns, bool patternB) {
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const uint32_t a = base + r * (columns + 1) + c;
                const uint32_t b = a + 1;
                const uint32_t e = a + columns + 1;
                const uint32_t d = e + 1;
                if (patternB) {
                    g.indices->insert(g.indices->end(), {a, b, e, e, b, d});
                } else {
                    g.indices->insert(g.indices->end(), {a, b, e, b, d, e});
                }
            }
        }
    }
    IGeometry finish(const Vec3 &minPos, const Vec3 &maxPos, float radius) {
        g.minPos = minPos;
        g.maxPos = maxPos;
        g.boundingRadius = radius;
        return std::move(g);
    }
};

Vec3 lerp(const Vec3 &a, const Vec3 &b, float t) { return a + (b - a) * t; }

} // namespace

IGeometry box(const std::optional<IBoxOptions> &options) {
    const IBoxOptions o = options.value_or(IBoxOptions{});
    const float hw = o.width.value_or(1) / 2;
    const float hh = o.height.value_or(1) / 2;
    const float hl = o.length.value_or(1) / 2;
    const uint32_t ws = o.widthSegments.value_or(1);
    const uint32_t hs = o.heightSegments.value_or(1);
    const uint32_t ls = o.lengthSegments.value_or(1);
    const uint64_t vertices = 2 * (gridVertices(hs, ws) + gridVertices(hs, ls) + gridVertices(ls, ws));
    const uint64_t indices = 2 * (gridIndices(hs, ws) + gridIndices(hs, ls) + gridIndices(ls, ws));
    if (!fits(vertices, indices, "box")) return {};
    const Vec3 c[8] = {{-hw, -hh, hl}, {hw, -hh, hl}, {hw, hh, hl},  {-hw, hh, hl},
                       {hw, -hh, -hl}, {-hw, -hh, -hl}, {-hw, hh, -hl}, {hw, hh, -hl}};
    struct Face {
        int origin, uEnd, vEnd;
        Vec3 normal;
        Vec4 tangent;
        uint32_t uSegments, vSegments;
    };
    // Built in this order: front, right, back, left, bottom, top.
    const Face faces[] = {
        {2, 3, 1, {0, 0, 1}, {-1, 0, 0, 1}, ws, hs},  {1, 4, 2, {1, 0, 0}, {0, 0, -1, 1}, ls, hs},
        {4, 5, 7, {0, 0, -1}, {-1, 0, 0, 1}, ws, hs}, {5, 0, 6, {-1, 0, 0}, {0, 0, 1, 1}, ls, hs},
        {1, 0, 4, {0, -1, 0}, {-1, 0, 0, 1}, ws, ls}, {7, 6, 2, {0, 1, 0}, {-1, 0, 0, 1}, ws, ls},
    };
    Builder b(true, true, true);
    for (const auto &face : faces) {
        const uint32_t base = b.vertexCount();
        for (uint32_t r = 0; r <= face.vSegments; ++r) {
            for (uint32_t col = 0; col <= face.uSegments; ++col) {
                const float fu = fraction(col, face.uSegments);
                const float fv = fraction(r, face.vSegments);
                const Vec3 p = lerp(c[face.origin], c[face.uEnd], fu) + lerp(c[face.origin], c[face.vEnd], fv) - c[face.origin];
                b.vertex(p, face.normal, fu, fv);
                b.tangent(face.tangent);
            }
        }
        b.gridIndices(base, face.vSegments, face.uSegments, true);
    }
    return b.finish({-hw, -hh, -hl}, {hw, hh, hl}, std::sqrt(hw * hw + hh * hh + hl * hl));
}

IGeometry sphere(float radius, const std::optional<ISphereOptions> &options) {
    const uint32_t s = options ? options->segments : 32;
    if (!fits(gridVertices(s, s), gridIndices(s, s), "sphere")) return {};
    Builder b(true, true);
    for (uint32_t r = 0; r <= s; ++r) {
        const float phi = math::PI * fraction(r, s);
        for (uint32_t c = 0; c <= s; ++c) {
            const float theta = math::PI_2 * fraction(c, s) - math::PI / 2;
            const Vec3 n{std::sin(phi) * std::sin(theta), -std::cos(phi), std::sin(phi) * std::cos(theta)};
            b.vertex(n * radius, n, fraction(c, s), fraction(r, s));
        }
    }
    b.gridIndices(0, s, s, false);
    return b.finish({-radius, -radius, -radius}, {radius, radius, radius}, radius);
}

IGeometry cylinder(float radiusTop, float radiusBottom, float height, const std::optional<ICylinderOptions> &options) {
    const ICylinderOptions o = options.value_or(ICylinderOptions{});
    const uint32_t n = o.radialSegments;
    const uint32_t m = o.heightSegments;
    const float hh = height / 2;
    const float maxR = std::max(radiusTop, radiusBottom);
    const uint64_t caps = o.capped ? (radiusTop > 0 ? 1 : 0) + (radiusBottom > 0 ? 1 : 0) : 0;
    if (!fits(gridVertices(m, n) + caps * (2 * uint64_t{n} + 1), gridIndices(m, n) + caps * 3 * uint64_t{n}, "cylinder")) {
        return {};
    }
    const float d = radiusBottom - radiusTop;
    const float slope = (d > 0 ? 1.0F : d < 0 ? -1.0F : 0.0F) * d * d / height;
    Builder b(true, true);
    for (uint32_t row = 0; row <= m; ++row) {
        const float v = fraction(row, m);
        const float r = v * (radiusTop - radiusBottom) + radiusBottom;
        for (uint32_t col = 0; col <= n; ++col) {
            const float u = fraction(col, n);
            const float theta = u * o.arc;
            Vec3 normal{std::sin(theta), slope, std::cos(theta)};
            normal.normalize();
            const float wrapped = 2 * (1 - u);
            b.vertex({r * std::sin(theta), v * height - hh, r * std::cos(theta)}, normal, wrapped - std::floor(wrapped), v);
        }
    }
    b.gridIndices(0, m, n, false);
    auto cap = [&](bool top) {
        const float g = top ? 1.0F : -1.0F;
        const float radius = top ? radiusTop : radiusBottom;
        const uint32_t centre = b.vertexCount();
        for (uint32_t k = 0; k < n; ++k) b.vertex({0, g * hh, 0}, {0, g, 0}, 0.5F, 0.5F);
        const uint32_t rim = b.vertexCount();
        for (uint32_t col = 0; col <= n; ++col) {
            const float theta = fraction(col, n) * o.arc;
            b.vertex({radius * std::sin(theta), g * hh, radius * std::cos(theta)}, {0, g, 0},
                     0.5F - 0.5F * g * std::sin(theta), 0.5F + 0.5F * std::cos(theta));
        }
        for (uint32_t k = 0; k < n; ++k) {
            if (top) {
                b.g.indices->insert(b.g.indices->end(), {rim + k + 1, centre + k, rim + k});
            } else {
                b.g.indices->insert(b.g.indices->end(), {centre + k, rim + k + 1, rim + k});
            }
        }
    };
    if (o.capped && radiusBottom > 0) cap(false);
    if (o.capped && radiusTop > 0) cap(true);
    return b.finish({-maxR, -hh, -maxR}, {maxR, hh, maxR}, std::sqrt(maxR * maxR + hh * hh));
}

IGeometry cone(float radius, float height, const std::optional<ICylinderOptions> &options) {
    return cylinder(0, radius, height, options);
}

IGeometry capsule(float radiusTop, float radiusBottom, float height, const std::optional<ICapsuleOptions> &options) {
    const ICapsuleOptions o = options.value_or(ICapsuleOptions{});
    const float total = height;
    const float body = total - radiusTop - radiusBottom;
    const uint32_t n = o.sides;
    const float h = static_cast<float>(o.heightSegments);
    auto rows = [&](float part) {
        const float value = total == 0 ? 0.0F : std::floor(part / total * h);
        return value > 0 && value < 4294967296.0F ? static_cast<uint32_t>(value) : 0U;
    };
    const uint32_t nb = rows(radiusBottom);
    const uint32_t nt = rows(body);
    const uint32_t np = rows(radiusTop);
    const uint64_t vertices = gridVertices(nb, n) + gridVertices(nt, n) + gridVertices(np, n);
    if (!fits(vertices, gridIndices(uint64_t{nb} + nt + np, n), "capsule")) return {};
    Builder b(true, true);
    auto hemisphere = [&](uint32_t count, float radius, bool top) {
        const uint32_t base = b.vertexCount();
        for (uint32_t row = 0; row <= count; ++row) {
            const float phi = math::PI / 2 * fraction(row, count) + (top ? math::PI / 2 : 0.0F);
            for (uint32_t col = 0; col <= n; ++col) {
                const float theta = math::PI_2 * fraction(col, n) - math::PI / 2;
                const Vec3 normal{std::sin(phi) * std::sin(theta), -std::cos(phi), std::sin(phi) * std::cos(theta)};
                const float y = top ? total / 2 - radius - radius * std::cos(phi) : radius - total / 2 - radius * std::cos(phi);
                const float v = h == 0 ? 0.0F : static_cast<float>(row) / h;
                b.vertex({radius * normal.x, y, radius * normal.z}, normal, fraction(col, n),
                         top ? v + 1 - radiusTop / total : v);
            }
        }
        b.gridIndices(base, count, n, false);
    };
    hemisphere(nb, radiusBottom, false);
    const uint32_t bodyBase = b.vertexCount();
    for (uint32_t row = 0; row <= nt; ++row) {
        const float v = fraction(row, nt);
        const float r = v * (radiusTop - radiusBottom) + radiusBottom;
        for (uint32_t col = 0; col <= n; ++col) {
            const float theta = fraction(col, n) * o.arc - o.arc / 4;
            Vec3 normal{std::sin(theta), (radiusBottom - radiusTop) / body, std::cos(theta)};
            normal.normalize();
            b.vertex({r * std::sin(theta), v * body + radiusBottom - total / 2, r * std::cos(theta)}, normal,
                     fraction(col, n), v * body / total + radiusBottom / total);
        }
    }
    b.gridIndices(bodyBase, nt, n, false);
    hemisphere(np, radiusTop, true);
    const float maxR = std::max(radiusTop, radiusBottom);
    return b.finish({-maxR, -total / 2, -maxR}, {maxR, total / 2, maxR}, total / 2);
}

IGeometry torus(float radius, float tube, const std::optional<ITorusOptions> &options) {
    const ITorusOptions o = options.value_or(ITorusOptions{});
    const uint32_t p = o.radialSegments;
    const uint32_t q = o.tubularSegments;
    if (!fits(gridVertices(p, q), gridIndices(p, q), "torus")) return {};
    Builder b(true, true);
    for (uint32_t j = 0; j <= p; ++j) {
        const float alpha = math::PI_2 * fraction(j, p);
        for (uint32_t i = 0; i <= q; ++i) {
            const float beta = o.arc * fraction(i, q);
            const float ring = radius + tube * std::cos(alpha);
            b.vertex({std::sin(beta) * ring, tube * std::sin(alpha), std::cos(beta) * ring},
                     {std::sin(beta) * std::cos(alpha), std::sin(alpha), std::cos(beta) * std::cos(alpha)},
                     fraction(i, q), fraction(j, p));
        }
    }
    b.gridIndices(0, p, q, false);
    const float outer = radius + tube;
    return b.finish({-outer, -tube, -outer}, {outer, tube, outer}, outer);
}

IGeometry plane(std::optional<IPlaneOptions> options) {
    const IPlaneOptions o = options.value_or(IPlaneOptions{});
    const uint32_t u = o.widthSegments;
    const uint32_t v = o.lengthSegments;
    if (!fits(gridVertices(v, u), gridIndices(v, u), "plane")) return {};
    Builder b(o.includeNormal, o.includeUV);
    for (uint32_t row = 0; row <= v; ++row) {
        const float fv = fraction(row, v);
        for (uint32_t col = 0; col <= u; ++col) {
            const float fu = fraction(col, u);
            b.vertex({-o.width / 2 + fu * o.width, 0, o.length / 2 - fv * o.length}, {0, 1, 0}, fu, fv);
        }
    }
    b.gridIndices(0, v, u, false);
    return b.finish({-o.width / 2, 0, -o.length / 2}, {o.width / 2, 0, o.length / 2},
                    std::sqrt(o.width * o.width + o.length * o.length));
}

IGeometry quad(std::optional<IGeometryOptions> options) {
    const IGeometryOptions o = options.value_or(IGeometryOptions{});
    Builder b(o.includeNormal, o.includeUV);
    const float corners[4][4] = {{-0.5F, -0.5F, 0, 0}, {-0.5F, 0.5F, 0, 1}, {0.5F, 0.5F, 1, 1}, {0.5F, -0.5F, 1, 0}};
    for (const auto &c : corners) b.vertex({c[0], c[1], 0}, {0, 0, 1}, c[2], c[3]);
    b.g.indices = std::vector<uint32_t>{0, 3, 1, 3, 2, 1};
    return b.finish({-0.5F, -0.5F, 0}, {0.5F, 0.5F, 0}, 0.70710677F);
}

namespace {

template <typename T>
std::optional<T> optionOf(const std::optional<PrimitiveOptions> &options) {
    if (!options) return std::nullopt;
    if (const T *held = boost::variant2::get_if<T>(&*options)) return *held;
    OX_LOGE("createGeometry: the options are of another kind than the shape reads; its defaults are used");
    return std::nullopt;
}

} // namespace

IGeometry createGeometry(PrimitiveType type, const std::optional<PrimitiveOptions> &options) {
    switch (type) {
        case PrimitiveType::BOX: return box(optionOf<IBoxOptions>(options));
        case PrimitiveType::SPHERE: return sphere(0.5F, optionOf<ISphereOptions>(options));
        case PrimitiveType::CYLINDER: return cylinder(0.5F, 0.5F, 2, optionOf<ICylinderOptions>(options));
        case PrimitiveType::CONE: {
            const auto cone = optionOf<IConeOptions>(options);
            return ox::cone(0.5F, 1, cone ? std::optional<ICylinderOptions>(*cone) : std::nullopt);
        }
        case PrimitiveType::CAPSULE: return capsule(0.5F, 0.5F, 2, optionOf<ICapsuleOptions>(options));
        case PrimitiveType::TORUS: return torus(0.4F, 0.1F, optionOf<ITorusOptions>(options));
        case PrimitiveType::PLANE: return plane(optionOf<IPlaneOptions>(options));
        case PrimitiveType::QUAD: return quad(optionOf<IGeometryOptions>(options));
    }
    return box();
}

void Primitive::onLoaded() { reset(MeshUtils::createMeshInfo(createGeometry(type))); }

} // namespace ox
