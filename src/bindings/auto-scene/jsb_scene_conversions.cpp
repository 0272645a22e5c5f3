#include "bindings/auto-scene/jsb_scene_conversions.h"

#include <cmath>

#include "base/Ptr.h"
#include "bindings/jswrapper/v8/AutoHandleScope.h"

namespace ox::sbind {

bool sevalue_to_native(const se::Value &from, Callback *to, se::Object * /*ctx*/) {
    return ox::bindgen::callableFrom(from, &to->fn);
}

namespace {

Node::WalkFn callbackFor(const se::Value &fn, const se::Value &thisValue) {
    if (!fn.isObject()) return nullptr;
    // The copies root the function and the receiver for as long as the walk may call back.
    return [fn, thisValue](Node *node) {
        se::AutoHandleScope scope;
        se::ValueList args(1);
        if (!ox::bindgen::retPtr(args[0], node)) args[0].setNull();
        fn.toObject()->call(args, thisValue.isObject() ? thisValue.toObject() : nullptr);
    };
}

} // namespace

void walk(se::State &s, Node *self, const Callback &pre, const Callback &post) {
    se::Value thisValue;
    if (s.receiver()) thisValue.setObject(s.receiver());
    // The walk keeps the node alive even when a callback lets its script object go.
    const IntrusivePtr<Node> hold(self);
    self->walk(callbackFor(pre.fn, thisValue), callbackFor(post.fn, thisValue));
}

bool modifyParent(Node *self, Node *parent) {
    for (const Node *up = parent; up; up = up->getParent()) {
        if (up == self) return false;
    }
    self->modifyParent(parent);
    return true;
}

void setChildren(Node *self, const std::vector<Node *> &children) {
    std::vector<IntrusivePtr<Node>> list;
    list.reserve(children.size());
    for (Node *child : children) list.emplace_back(child);
    self->_setChildren(std::move(list));
}

void extractCameras(scene::RenderWindow *self, const std::vector<scene::Camera *> &given) {
    std::vector<services::Camera *> cameras(given.begin(), given.end());
    self->extractRenderCameras(cameras);
}

bool sevalue_to_native(const se::Value &from, FrustumValue *to, se::Object *ctx) {
    return ::sevalue_to_native(from, &to->value, ctx);
}

bool retRect(se::Value &to, const Rect &r) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    obj->setProperty("x", se::Value(r.x));
    obj->setProperty("y", se::Value(r.y));
    obj->setProperty("width", se::Value(r.width));
    obj->setProperty("height", se::Value(r.height));
    to.setObject(obj.get());
    return true;
}

uint32_t lowBits(float v) {
    if (!std::isfinite(v)) return 0;
    const double whole = std::trunc(static_cast<double>(v));
    const double wrapped = std::fmod(whole, 4294967296.0);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped));
}

uint32_t maskInclude(const std::vector<uint32_t> &masks) {
    uint32_t mask = 0;
    for (uint32_t m : masks) mask |= m;
    return mask;
}

} // namespace ox::sbind

namespace ox::services {

bool recordAlive(const RenderSceneInfo & /*r*/) { return true; }
bool recordAlive(const RenderWindowInfo &r) { return ox::bindgen::alive(r.swapchain); }

bool sevalue_to_native(const se::Value &from, RenderSceneInfo *to, se::Object * /*ctx*/) {
    return ox::bindgen::recordFrom(from, to, [](se::Object *obj, RenderSceneInfo *r) {
        return ox::bindgen::literalField(obj, "name", &r->name);
    });
}

bool sevalue_to_native(const se::Value &from, RenderWindowInfo *to, se::Object * /*ctx*/) {
    return ox::bindgen::recordFrom(from, to, [](se::Object *obj, RenderWindowInfo *r) {
        // Every key is read even after one fails.
        bool ok = ox::bindgen::literalField(obj, "title", &r->title);
        ok = ox::bindgen::literalField(obj, "width", &r->width) && ok;
        ok = ox::bindgen::literalField(obj, "height", &r->height) && ok;
        ok = ox::bindgen::literalField(obj, "renderPassInfo", &r->renderPassInfo) && ok;
        ok = ox::bindgen::literalField(obj, "swapchain", &r->swapchain) && ok;
        ok = ox::bindgen::literalField(obj, "externalResLow", &r->externalResLow) && ok;
        ok = ox::bindgen::literalField(obj, "externalResHigh", &r->externalResHigh) && ok;
        ok = ox::bindgen::literalField(obj, "externalFlag", &r->externalFlag) && ok;
        return ok;
    });
}

} // namespace ox::services
