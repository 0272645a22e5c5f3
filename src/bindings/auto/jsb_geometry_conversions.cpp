#include "bindings/auto/jsb_geometry_conversions.h"

#include <memory>

#include "base/Log.h"

namespace ox::geometry::bind {

namespace {

// Stands for a knot of a spline: the knot is looked up at each access and is absent (null)
// once the index is past the end.
class KnotPrivateObject final : public se::TypedPrivateObject<Vec3> {
public:
    KnotPrivateObject(Spline *spline, uint32_t index) : _spline(spline), _index(index) {}
    void *getRawPointer() const override {
        if (!_attached || _index >= _spline->getKnotCount()) return nullptr;
        return &_spline->getKnot(_index);
    }
    // Until attached the holder shows no address, so the script object is never cached under
    // one: the knot's address changes with the list.
    void attach() { _attached = true; }

private:
    IntrusivePtr<Spline> _spline;
    uint32_t _index;
    bool _attached{false};
};

template <typename T>
bool wrapMember(se::Value &to, ShapeBase *owner, T *field) {
    se::Class *cls = JSBClassType::findClass<T>(field);
    if (!cls) return false;
    if (se::Object *existing = se::conversions::findObjectForPtr(field, cls)) {
        to.setObject(existing);
        return true;
    }
    se::Object *obj = se::Object::createObjectWithClass(cls);
    if (!obj) return false;
    owner->addRef();
    const std::shared_ptr<ShapeBase> keep(owner, [](ShapeBase *p) { p->release(); });
    to.setObject(obj, true);
    obj->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::shared_ptr<T>(keep, field)));
    se::conversions::runScriptCtor(cls, obj);
    return true;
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

bool isBound(const se::Value &v, const se::TypeNameKey &key) {
    if (!v.isObject()) return false;
    const se::PrivateObjectBase *holder = v.toObject()->getPrivateObject();
    return holder && holder->getTypeNameKey() == key;
}

bool hasProperty(const se::Value &v, const char *name) {
    se::Value unused;
    return v.toObject()->getProperty(name, &unused, true);
}

} // namespace

bool sevalue_to_native(const se::Value &from, AnyValue *to, se::Object * /*ctx*/) {
    to->value = from;
    return true;
}

bool retMember(se::Value &to, ShapeBase *owner, Vec3 *field) { return wrapMember(to, owner, field); }
bool retMember(se::Value &to, ShapeBase *owner, Quaternion *field) { return wrapMember(to, owner, field); }

bool retVertices(se::Value &to, Frustum *frustum) {
    return retArray(to, 8, [&](uint32_t i, se::Value &e) { return wrapMember(e, frustum, &frustum->vertices[i]); });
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

bool sphereIntersect(se::Value &result, const Sphere *sphere, const AnyValue &shape) {
    const se::Value &v = shape.value;
    const bool planeForm = isBound(v, se::TypeNameKey(typeid(Plane))) ||
                           (v.isObject() && !isBound(v, se::TypeNameKey(typeid(Frustum))) && hasProperty(v, "n") &&
                            !hasProperty(v, "planes"));
    if (planeForm) {
        Plane plane;
        if (!::sevalue_to_native(v, &plane)) return false;
        result.setInt32(sphere->intersect(plane));
        return true;
    }
    Frustum frustum;
    if (!::sevalue_to_native(v, &frustum)) return false;
    result.setBoolean(sphere->intersect(frustum));
    return true;
}

bool removeKnot(Spline *spline, uint32_t index) {
    if (index >= spline->getKnotCount()) return refuseKnotIndex("removeKnot", index, spline->getKnotCount());
    spline->removeKnot(index);
    return true;
}

bool setKnot(Spline *spline, uint32_t index, const Vec3 &knot) {
    if (index >= spline->getKnotCount()) return refuseKnotIndex("setKnot", index, spline->getKnotCount());
    spline->setKnot(index, knot);
    return true;
}

bool retKnot(se::Value &to, Spline *spline, uint32_t index) {
    if (index >= spline->getKnotCount()) { // a lookup past the knots finds none
        to.setNull();
        return true;
    }
    se::Class *cls = JSBClassType::findClass<Vec3>(nullptr);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!obj) return false;
    auto *holder = new KnotPrivateObject(spline, index);
    to.setObject(obj, true);
    obj->setPrivateObject(holder);
    holder->attach();
    se::conversions::runScriptCtor(cls, obj);
    return true;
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
    Spline::copy(target, source);
    s.result() = s.argList()[0];
    return true;
}

} // namespace ox::geometry::bind
