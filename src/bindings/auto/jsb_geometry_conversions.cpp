#include "bindings/auto/jsb_geometry_conversions.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <typeinfo>
#include <unordered_map>

#include "base/Log.h"
#include "bindings/conversions/jsb_conversions_report.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "bindings/auto/jsb_views.h"

namespace ox::geometry::bind {

namespace {

class KnotPrivateObject;

// The knot wrappers alive, by spline and index: getKnot gives the same wrapper while it lives.
struct KnotKey {
    const Spline *spline;
    uint32_t index;
    bool operator==(const KnotKey &) const = default;
};
struct KnotKeyHash {
    size_t operator()(const KnotKey &k) const {
        return std::hash<const void *>()(k.spline) ^ (std::hash<uint32_t>()(k.index) * 0x9e3779b97f4a7c15ULL);
    }
};
struct KnotWrapper {
    se::Object *object;
    const KnotPrivateObject *holder;
};
std::unordered_map<KnotKey, KnotWrapper, KnotKeyHash> &knotWrappers() {
    static std::unordered_map<KnotKey, KnotWrapper, KnotKeyHash> wrappers;
    return wrappers;
}

// Stands for a knot of a spline: the knot is looked up at each access and is absent (null)
// once the index is past the end.
class KnotPrivateObject final : public se::TypedPrivateObject<Vec3> {
public:
    KnotPrivateObject(Spline *spline, uint32_t index) : _spline(spline), _index(index) {}
    ~KnotPrivateObject() override {
        auto &wrappers = knotWrappers();
        if (auto it = wrappers.find({_spline.get(), _index}); it != wrappers.end() && it->second.holder == this) {
            wrappers.erase(it);
        }
    }
    KnotPrivateObject(const KnotPrivateObject &) = delete;
    KnotPrivateObject &operator=(const KnotPrivateObject &) = delete;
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
    auto &wrappers = knotWrappers();
    if (auto it = wrappers.find({spline, index}); it != wrappers.end()) {
        // A wrapper being collected has lost its script handle already: it is not handed out.
        v8::HandleScope scope(v8::Isolate::GetCurrent());
        if (!it->second.object->_getJSObject().IsEmpty()) {
            to.setObject(it->second.object);
            return true;
        }
    }
    se::Class *cls = JSBClassType::findClass<Vec3>(nullptr);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!obj) return false;
    auto *holder = new KnotPrivateObject(spline, index);
    to.setObject(obj, true);
    obj->setPrivateObject(holder);
    holder->attach();
    wrappers[{spline, index}] = {obj, holder};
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
