#include "bindings/auto/jsb_geometry_conversions.h"

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>

#include "base/Log.h"
#include "bindings/conversions/jsb_conversions_report.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "bindings/auto/jsb_views.h"

namespace ox::geometry::bind {

namespace {

std::shared_ptr<void> keepOfShape(se::Object *self, ShapeBase *owner) {
    if (const se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr) {
        if (std::shared_ptr<void> share = holder->sharedOwner()) return share;
    }
    owner->addRef();
    return {owner, [](void *shape) { static_cast<ShapeBase *>(shape)->release(); }};
}

template <typename T>
bool wrapMember(se::Value &to, se::Object *self, ShapeBase *owner, T *field) {
    // A view inside a view carries its keys: ending the outer storage ends both.
    const ox::bindgen::ViewKeys *outer = self ? ox::bindgen::viewKeysOf(self) : nullptr;
    return ox::bindgen::retView(to, field, keepOfShape(self, owner), outer ? *outer : ox::bindgen::ViewKeys{});
}

// A new script array filled by fill(i, element) for i = 0 .. count - 1.
template <typename Fill>
bool retArray(se::Value &to, uint32_t count, Fill fill) {
    se::HandleObject array(se::Object::createArrayObject(count));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fill(i, element) || !array->setArrayElement(i, element)) return false;
    }
    to.setObject(array.get());
    return true;
}

// Elements 0 .. count - 1 of an object, missing ones as undefined.
template <typename Each>
void forElements(const AnyValue &v, uint32_t count, Each each) {
    if (!v.value.isObject()) return;
    se::Value element;
    for (uint32_t i = 0; i < count; ++i) {
        if (!v.value.toObject()->getArrayElement(i, &element)) element.setUndefined();
        each(i, element);
    }
}

bool refuseKnotIndex(const char *what, uint32_t index, uint32_t count) {
    OX_LOGE("Spline.%s: knot index %u is out of range (%u knots)", what, index, count);
    return false;
}

} // namespace

bool sevalue_to_native(const se::Value &from, AnyValue *to, se::Object * /*ctx*/) {
    to->value = from;
    return true;
}

bool sevalue_to_native(const se::Value &from, FrustumOnly *to, se::Object *ctx) {
    const se::PrivateObjectBase *holder = from.isObject() ? from.toObject()->getPrivateObject() : nullptr;
    if (holder && holder->getTypeNameKey() != se::TypeNameKey(typeid(Frustum))) {
        SE_CONVERSION_REPORT("Convert parameter to %s failed!", "Frustum");
        return false;
    }
    return ::sevalue_to_native(from, &to->value, ctx);
}

bool retMember(se::Value &to, se::Object *self, ShapeBase *owner, Vec3 *field) {
    return wrapMember(to, self, owner, field);
}
bool retMember(se::Value &to, se::Object *self, ShapeBase *owner, Quaternion *field) {
    return wrapMember(to, self, owner, field);
}

bool retVertices(se::Value &to, se::Object *self, Frustum *frustum) {
    return retArray(to, 8, [&](uint32_t i, se::Value &e) { return wrapMember(e, self, frustum, &frustum->vertices[i]); });
}

bool retPlanes(se::Value &to, Frustum *frustum) {
    return retArray(to, 6, [&](uint32_t i, se::Value &e) { return ox::bindgen::retPtr(e, frustum->planes[i]); });
}

void setVertices(Frustum *frustum, const AnyValue &v) {
    forElements(v, 8, [&](uint32_t i, const se::Value &e) { ::sevalue_to_native(e, &frustum->vertices[i]); });
}

void setPlanes(Frustum *frustum, const AnyValue &v) {
    forElements(v, 6, [&](uint32_t i, const se::Value &e) { ::sevalue_to_native(e, frustum->planes[i]); });
}

bool orthographicInto(Frustum *target, float width, float height, float near, float far, const Mat4 &transform) {
    if (!target) return false;
    Frustum::createOrthographic(target, width, height, near, far, transform);
    return true;
}

bool perspectiveInto(Frustum *target, float fov, float aspect, float near, float far, const Mat4 &transform) {
    if (!target) return false;
    Frustum::createPerspective(target, fov, aspect, near, far, transform);
    return true;
}

bool removeKnot(Spline *spline, uint32_t index) {
    if (index >= spline->getKnotCount()) return refuseKnotIndex("removeKnot", index, spline->getKnotCount());
    const KnotsChange change(spline);
    spline->removeKnot(index);
    return true;
}

bool setKnot(Spline *spline, uint32_t index, const Vec3 &knot) {
    if (index >= spline->getKnotCount()) return refuseKnotIndex("setKnot", index, spline->getKnotCount());
    spline->setKnot(index, knot);
    return true;
}

bool retKnot(se::State &s, Spline *spline, uint32_t index) {
    if (index >= spline->getKnotCount()) { // a lookup past the knots finds none
        s.result().setNull();
        return true;
    }
    // Noted under the knot's own address: a change that moves or drops the knots (KnotsChange)
    // ends the views of the storage it gave up.
    Vec3 *knot = &spline->getKnot(index);
    const ox::bindgen::ViewKeys *outer = ox::bindgen::viewKeysOf(s.receiver());
    ox::bindgen::ViewKeys keys = outer ? *outer : ox::bindgen::ViewKeys{};
    keys.push_back(knot);
    return ox::bindgen::retView(s.result(), knot, keepOfShape(s.receiver(), spline), std::move(keys));
}

KnotsChange::KnotsChange(const Spline *spline, Kind kind)
    : _knots(&spline->getKnots()),
      _data(_knots->data()),
      _count(_knots->size()),
      _room(_knots->capacity()),
      _kind(kind) {}

KnotsChange::~KnotsChange() {
    if (_knots->data() != _data) {
        ox::bindgen::endViewsIn(_data, _room * sizeof(Vec3));
    } else if (_kind == Kind::REPLACE) {
        ox::bindgen::endViewsIn(_data, _count * sizeof(Vec3));
    } else if (_knots->size() < _count) {
        ox::bindgen::endViewsIn(_data + _knots->size(), (_count - _knots->size()) * sizeof(Vec3));
    }
}

bool retPoints(se::Value &to, const std::vector<Vec3> &points) {
    return retArray(to, static_cast<uint32_t>(points.size()),
                    [&](uint32_t i, se::Value &e) { return ox::bindgen::retOwned(e, points[i]); });
}

bool retSampledPoints(se::Value &to, const Spline *spline, uint32_t count, uint32_t index) {
    OX_FAIL_IF(count > MAX_SPLINE_SAMPLES, false,
               "Spline.getPoints: %u points asked, at most %u", count, MAX_SPLINE_SAMPLES);
    return retPoints(to, spline->getPoints(count, index));
}

bool copySpline(se::State &s, Spline *target, const Spline &source) {
    if (!target) return false;
    const KnotsChange change(target, KnotsChange::Kind::REPLACE);
    Spline::copy(target, source);
    s.result() = s.argList()[0];
    return true;
}

} // namespace ox::geometry::bind
