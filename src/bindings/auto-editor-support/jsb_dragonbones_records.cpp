#include <algorithm>
#include <cstdint>

#include "bindings/auto-editor-support/jsb_dragonbones_conversions.h"
#include "layers/dragonbones/DisplayData.h"
#include "layers/dragonbones/DragonBonesData.h"

namespace ox::db_bind {
namespace {

template <typename N>
se::HandleObject numbers(const std::vector<N> &array, std::size_t begin, std::size_t count) {
    // The records were checked at parse; a record changed since (script can add displays) stays bounded.
    if (begin > array.size() || count > array.size() - begin) {
        count = 0;
    }
    se::HandleObject list(se::Object::createArrayObject(count));
    for (std::size_t i = 0; i < count; ++i) {
        list->setArrayElement(static_cast<uint32_t>(i), se::Value(static_cast<double>(array[begin + i])));
    }
    return list;
}

int16_t entry(const dragonBones::DragonBonesData &data, std::size_t at) {
    return at < data.intArray.size() ? data.intArray[at] : 0;
}

// Positions (and uvs) of a mesh or polygon record.
void putVertices(se::Object &obj, const dragonBones::VerticesData &vertices, bool withUvs) {
    namespace IntEntry = dragonBones::IntEntry;
    const dragonBones::DragonBonesData *data = vertices.data;
    if (data == nullptr) {
        return;
    }
    const int vertexCount = std::max<int>(entry(*data, vertices.offset + IntEntry::MeshVertexCount), 0);
    const std::size_t floats = static_cast<uint16_t>(entry(*data, vertices.offset + IntEntry::MeshFloatOffset));
    const auto positions = static_cast<std::size_t>(vertexCount) * 2;
    obj.setProperty("vertices", se::Value(numbers(data->floatArray, floats, positions).get()));
    if (withUvs) {
        const int triangleCount = std::max<int>(entry(*data, vertices.offset + IntEntry::MeshTriangleCount), 0);
        obj.setProperty("vertexCount", se::Value(vertexCount));
        obj.setProperty("triangleCount", se::Value(triangleCount));
        obj.setProperty("uvs", se::Value(numbers(data->floatArray, floats + positions, positions).get()));
        obj.setProperty("triangles", se::Value(numbers(data->intArray, vertices.offset + IntEntry::MeshVertexIndices,
                                                       static_cast<std::size_t>(triangleCount) * 3).get()));
    }
}

} // namespace

bool retMeshData(se::Value &to, const dragonBones::MeshDisplayData *mesh) {
    if (mesh == nullptr) {
        to.setNull();
        return true;
    }
    se::HandleObject obj(se::Object::createPlainObject());
    obj->setProperty("type", se::Value(static_cast<int>(mesh->type)));
    obj->setProperty("name", se::Value(mesh->name));
    obj->setProperty("path", se::Value(mesh->path));
    obj->setProperty("inheritDeform", se::Value(mesh->vertices.inheritDeform));
    obj->setProperty("isShared", se::Value(mesh->vertices.isShared));
    obj->setProperty("weighted", se::Value(mesh->vertices.weight != nullptr));
    putVertices(*obj.get(), mesh->vertices, true);
    to.setObject(obj.get());
    return true;
}

bool retBoundingBoxData(se::Value &to, const dragonBones::BoundingBoxData *box) {
    if (box == nullptr) {
        to.setNull();
        return true;
    }
    se::HandleObject obj(se::Object::createPlainObject());
    obj->setProperty("type", se::Value(static_cast<int>(box->type)));
    obj->setProperty("color", se::Value(box->color));
    obj->setProperty("width", se::Value(box->width));
    obj->setProperty("height", se::Value(box->height));
    if (box->type == dragonBones::BoundingBoxType::Polygon) {
        const auto *polygon = static_cast<const dragonBones::PolygonBoundingBoxData *>(box);
        obj->setProperty("x", se::Value(polygon->x));
        obj->setProperty("y", se::Value(polygon->y));
        putVertices(*obj.get(), polygon->vertices, false);
    }
    to.setObject(obj.get());
    return true;
}

bool sevalue_to_native(const se::Value &from, ExportData *to, se::Object * /*ctx*/) { // NOLINT
    if (from.isObject()) {
        ox::bindgen::RawView view;
        if (!ox::bindgen::arg(from, &view)) {
            return false;
        }
        to->bytes.assign(reinterpret_cast<const char *>(view.data), view.length);
        return true;
    }
    return ox::bindgen::arg(from, &to->bytes);
}

} // namespace ox::db_bind
