#include "bindings/auto-scene/jsb_scene_conversions.h"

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

uint32_t maskInclude(const std::vector<uint32_t> &masks) {
    uint32_t mask = 0;
    for (uint32_t m : masks) mask |= m;
    return mask;
}

} // namespace ox::sbind
