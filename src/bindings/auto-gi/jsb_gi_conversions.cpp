#include "bindings/auto-gi/jsb_gi_conversions.h"

#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

#include "bindings/auto/jsb_gi_auto.h"
#include "bindings/auto/jsb_record_fields.h"
#include "script/jswrapper/v8/HandleObject.h"

namespace ox::gi::bind {
namespace {

// The tetrahedraliser and the list it refers to, made and freed together.
struct OwnedDelaunay {
    std::vector<Vertex> probes;
    Delaunay delaunay{probes};
};

template <typename E>
bool replaceList(const se::Value &from, std::vector<E> *to) {
    std::vector<E> fresh;
    if (!ox::bindgen::writeList(from, &fresh)) return false;
    *to = std::move(fresh);
    return true;
}

enum class Written { NATIVE, PROPERTIES, NO };

// A bound math object takes the value in its native record; a plain object takes it as
// properties; an object bound to another class is left alone (NO).
template <typename T>
Written writeBack(se::Object *obj, const T &value, std::initializer_list<std::pair<const char *, float>> components) {
    if (obj->getPrivateObject()) {
        const se::Class *expected = JSBClassType::findClass<T>(nullptr);
        const se::Class *actual = obj->_getClass();
        auto *native = static_cast<T *>(obj->getPrivateData());
        if (!expected || !actual || !actual->isKindOf(expected) || !native) return Written::NO;
        *native = value;
        return Written::NATIVE;
    }
    for (const auto &[key, number] : components) obj->setProperty(key, se::Value(number));
    return Written::PROPERTIES;
}

} // namespace

bool sevalue_to_native(const se::Value &from, ProbeList *to, se::Object * /*ctx*/) {
    return ox::bindgen::writeList(from, &to->probes);
}

bool attachDelaunay(se::State &s, ProbeList &&list) {
    se::Object *self = s.receiver();
    auto *owned = self ? new (std::nothrow) OwnedDelaunay() : nullptr;
    if (!owned) return ox::bindgen::attachFailed(typeid(Delaunay).name());
    owned->probes = std::move(list.probes);
    std::shared_ptr<OwnedDelaunay> share(owned);
    self->setPrivateObject(new se::SharedPtrPrivateObject<Delaunay>(std::shared_ptr<Delaunay>(share, &share->delaunay)));
    return true;
}

bool replaceProbes(const se::Value &from, std::vector<Vertex> *to) { return replaceList(from, to); }
bool replaceCells(const se::Value &from, std::vector<Tetrahedron> *to) { return replaceList(from, to); }

bool retHeldData(se::Value &to, LightProbesData *data) { return ox::bindgen::retPtr(to, data, false); }

bool interpolationWeights(se::State &s, const LightProbesData *data, const Vec3 &position, int32_t cell, Vec4 weights) {
    const int32_t found = data->getInterpolationWeights(position, cell, weights);
    const se::Value &target = s.argList()[2];
    if (target.isObject()) {
        writeBack(target.toObject(), weights, {{"x", weights.x}, {"y", weights.y}, {"z", weights.z}, {"w", weights.w}});
    }
    s.result().setInt32(found);
    return true;
}

bool interpolationSH(se::State &s, const LightProbesData *data, int32_t cell, const Vec4 &weights,
                     std::vector<Vec3> coefficients) {
    const bool done = data->getInterpolationSHCoefficients(cell, weights, coefficients);
    s.result().setBoolean(done);
    const se::Value &target = s.argList()[2];
    if (!done || !target.isObject() || !target.toObject()->isArray()) return true;
    // Vec3 and plain objects already in the array take the numbers in place (script may keep
    // reusing them); other elements are replaced by new Vec3 objects.
    se::Object *array = target.toObject();
    se::Value element;
    for (uint32_t i = 0; i < coefficients.size(); ++i) {
        const Vec3 &c = coefficients[i];
        if (array->getArrayElement(i, &element) && element.isObject() &&
            writeBack(element.toObject(), c, {{"x", c.x}, {"y", c.y}, {"z", c.z}}) != Written::NO)
            continue;
        if (!ox::bindgen::retOwned(element, c) || !array->setArrayElement(i, element)) {
            return false;
        }
    }
    array->setProperty("length", se::Value(static_cast<uint32_t>(coefficients.size())));
    return true;
}

bool activate(se::State &s, LightProbeInfo *info, Scene *scene, LightProbes *resource) {
    std::shared_ptr<LightProbes> held;
    if (resource) {
        // Every script LightProbes is made by its constructor and held by a share.
        const std::shared_ptr<LightProbes> *share = nullptr;
        se::Object *obj = s.argList()[1].toObject();
        se::PrivateObjectBase *holder = obj->getPrivateObject();
        if (holder && holder->holdsSharedOwnership() &&
            holder->getTypeNameKey() == se::TypeNameKey(typeid(LightProbes)))
            share = &static_cast<se::SharedPtrPrivateObject<LightProbes> *>(holder)->getSharedPtr();
        if (!share || share->get() != resource) return false;
        held = *share;
    }
    info->activateHeld(scene, std::move(held));
    return true;
}

} // namespace ox::gi::bind
