#include "bindings/manual/jsb_geometry_manual.h"

#include <cstddef>
#include <initializer_list>

#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_views.h"
#include "bindings/jswrapper/v8/HandleObject.h"
#include "bindings/jswrapper/v8/Object.h"
#include "bindings/jswrapper/v8/PrivateObject.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "bindings/jswrapper/v8/State.h"
#include "bindings/jswrapper/v8/Wrappers.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Line.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Triangle.h"

namespace {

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
SE_BIND_FUNC(js_ox_geometry_Line_underlyingData)
SE_BIND_FUNC(js_ox_geometry_Plane_underlyingData)
SE_BIND_FUNC(js_ox_geometry_Ray_underlyingData)
SE_BIND_FUNC(js_ox_geometry_Triangle_underlyingData)
SE_BIND_FUNC(js_ox_geometry_Sphere_underlyingData)
SE_BIND_FUNC(js_ox_geometry_AABB_underlyingData)
SE_BIND_FUNC(js_ox_geometry_Capsule_underlyingData)

struct ShapeView {
    se::Object *proto;
    v8::FunctionCallback underlyingData;
    std::initializer_list<Field> fields;
};

void install(const ShapeView &shape) {
    if (!shape.proto) return;
    se::HandleObject table(se::Object::createPlainObject());
    for (const Field &f : shape.fields) {
        se::HandleObject field(se::Object::createPlainObject());
        field->setProperty("fieldName", se::Value(f.name));
        field->setProperty("fieldOffset", se::Value(f.offset));
        field->setProperty("fieldSize", se::Value(f.size));
        table->setProperty(f.name, se::Value(field.get()));
    }
    se::Value ctor;
    if (shape.proto->getProperty("constructor", &ctor) && ctor.isObject()) {
        ctor.toObject()->setProperty("__nativeFields__", se::Value(table.get()));
    }
    shape.proto->defineFunction("underlyingData", shape.underlyingData);
}

} // namespace

bool register_all_geometry_manual(se::Object * /*global*/) { // NOLINT(readability-identifier-naming)
    const ShapeView shapes[] = {
        {__jsb_ox_geometry_Line_proto, SE_ENTRY(js_ox_geometry_Line_underlyingData), {{"s", 16, 12}, {"e", 28, 12}}},
        {__jsb_ox_geometry_Plane_proto, SE_ENTRY(js_ox_geometry_Plane_underlyingData), {{"n", 16, 12}, {"d", 28, 4}}},
        {__jsb_ox_geometry_Ray_proto, SE_ENTRY(js_ox_geometry_Ray_underlyingData), {{"o", 16, 12}, {"d", 28, 12}}},
        {__jsb_ox_geometry_Triangle_proto,
         SE_ENTRY(js_ox_geometry_Triangle_underlyingData),
         {{"a", 16, 12}, {"b", 28, 12}, {"c", 40, 12}}},
        {__jsb_ox_geometry_Sphere_proto,
         SE_ENTRY(js_ox_geometry_Sphere_underlyingData),
         {{"_center", 20, 12}, {"_radius", 16, 4}}},
        {__jsb_ox_geometry_AABB_proto,
         SE_ENTRY(js_ox_geometry_AABB_underlyingData),
         {{"center", 16, 12}, {"halfExtents", 28, 12}}},
        {__jsb_ox_geometry_Capsule_proto,
         SE_ENTRY(js_ox_geometry_Capsule_underlyingData),
         {{"radius", 16, 4},
          {"halfHeight", 20, 4},
          {"axis", 24, 4},
          {"center", 28, 12},
          {"rotation", 40, 16},
          {"ellipseCenter0", 56, 12},
          {"ellipseCenter1", 68, 12}}},
    };
    for (const ShapeView &shape : shapes) install(shape);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
