#include "bindings/auto-gi/jsb_gi_conversions.h"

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
