#include "bindings/auto/jsb_geometry_manual_auto.h"

#include <cstddef>
#include <initializer_list>

#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_views.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Wrappers.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Line.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Triangle.h"

namespace ox::geometry_manual {

using ox::geometry::ShapeBase;

// The bytes script sees of each shape: its own 16-byte header, then the fields at the offsets of
// the field tables below. A layout change of a shape must show here first.
template <typename T>
constexpr size_t viewLength() {
    return sizeof(T) - ShapeBase::SCRIPT_VIEW_START;
}
static_assert(sizeof(ShapeBase) == 2 * ShapeBase::SCRIPT_VIEW_START);
static_assert(viewLength<ox::geometry::Line>() == 40);
static_assert(viewLength<ox::geometry::Plane>() == 32);
static_assert(viewLength<ox::geometry::Ray>() == 40);
static_assert(viewLength<ox::geometry::Triangle>() == 56);
static_assert(viewLength<ox::geometry::Sphere>() == 32);
static_assert(viewLength<ox::geometry::AABB>() == 48);
static_assert(viewLength<ox::geometry::Capsule>() == 80);

struct Field {
    const char *name;
    int offset;
    int size;
};

// underlyingData(): an ArrayBuffer over the shape itself from its script header on. It keeps the
// shape alive: a view inside another object ends with that view; a shape of its own is held by
// its script object, which the buffer names where script cannot remove it.
template <typename T>
bool underlyingData(se::State &s) {
    auto *shape = static_cast<T *>(s.nativeThis());
    if (!shape) return false;
    se::Object *self = s.receiver();
    se::HandleObject buffer(se::Object::createExternalArrayBufferObject(shape->scriptView(), viewLength<T>(),
                                                                        [](void *, size_t, void *) {}));
    if (!buffer.get()) return false;
    if (auto *view = dynamic_cast<ox::bindgen::ViewHolderBase *>(self->getPrivateObject())) {
        view->addWindow(buffer.get());
    } else {
        buffer->defineOwnProperty("__shape", se::Value(self), false, false, false);
    }
    s.result().setObject(buffer.get());
    return true;
}

bool js_ox_geometry_Line_underlyingData(se::State &s) { return underlyingData<ox::geometry::Line>(s); }
bool js_ox_geometry_Plane_underlyingData(se::State &s) { return underlyingData<ox::geometry::Plane>(s); }
bool js_ox_geometry_Ray_underlyingData(se::State &s) { return underlyingData<ox::geometry::Ray>(s); }
bool js_ox_geometry_Triangle_underlyingData(se::State &s) { return underlyingData<ox::geometry::Triangle>(s); }
bool js_ox_geometry_Sphere_underlyingData(se::State &s) { return underlyingData<ox::geometry::Sphere>(s); }
bool js_ox_geometry_AABB_underlyingData(se::State &s) { return underlyingData<ox::geometry::AABB>(s); }
bool js_ox_geometry_Capsule_underlyingData(se::State &s) { return underlyingData<ox::geometry::Capsule>(s); }

// The field table of a shape's view, set on its constructor as "__nativeFields__": per field
// its name, byte offset and size.
se::Value fieldTable(std::initializer_list<Field> fields) {
    se::HandleObject table(se::Object::createPlainObject());
    for (const Field &f : fields) {
        se::HandleObject field(se::Object::createPlainObject());
        field->setProperty("fieldName", se::Value(f.name));
        field->setProperty("fieldOffset", se::Value(f.offset));
        field->setProperty("fieldSize", se::Value(f.size));
        table->setProperty(f.name, se::Value(field.get()));
    }
    return se::Value(table.get());
}

se::Value lineFields() { return fieldTable({{"s", 16, 12}, {"e", 28, 12}}); }
se::Value planeFields() { return fieldTable({{"n", 16, 12}, {"d", 28, 4}}); }
se::Value rayFields() { return fieldTable({{"o", 16, 12}, {"d", 28, 12}}); }
se::Value triangleFields() { return fieldTable({{"a", 16, 12}, {"b", 28, 12}, {"c", 40, 12}}); }
se::Value sphereFields() { return fieldTable({{"_center", 20, 12}, {"_radius", 16, 4}}); }
se::Value aabbFields() { return fieldTable({{"center", 16, 12}, {"halfExtents", 28, 12}}); }
se::Value capsuleFields() {
    return fieldTable({{"radius", 16, 4},
                       {"halfHeight", 20, 4},
                       {"axis", 24, 4},
                       {"center", 28, 12},
                       {"rotation", 40, 16},
                       {"ellipseCenter0", 56, 12},
                       {"ellipseCenter1", 68, 12}});
}

} // namespace ox::geometry_manual
