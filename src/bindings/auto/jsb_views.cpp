#include "bindings/auto/jsb_views.h"

#include <map>

#include "base/ProcessLifetime.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/ObjectWrap.h"

namespace ox::bindgen {
namespace {

// Ordered by key, so a range of storage finds its keys; one entry per key of each view.
using Registry = std::multimap<const char *, ViewHolderBase *>;
Registry &registry() {
    static ProcessLifetime<Registry> entries;
    return *entries;
}

const char *bytesOf(const void *key) { return static_cast<const char *>(key); }

} // namespace

namespace views {

void note(ViewHolderBase *holder) {
    for (const void *key : holder->keys()) registry().emplace(bytesOf(key), holder);
    notedKeys = registry().size();
}

void forget(ViewHolderBase *holder) {
    for (const void *key : holder->keys()) {
        auto range = registry().equal_range(bytesOf(key));
        for (auto it = range.first; it != range.second;) {
            it = it->second == holder ? registry().erase(it) : std::next(it);
        }
    }
    notedKeys = registry().size();
}

} // namespace views

ViewHolderBase::~ViewHolderBase() {
    for (se::Object *window : _windows) {
        // At engine teardown the buffers go with the isolate.
        if (se::ObjectWrap::isIsolateValid()) window->detachArrayBuffer();
        window->decRef();
    }
}

void ViewHolderBase::addWindow(se::Object *buffer) {
    buffer->incRef();
    _windows.push_back(buffer);
}

const ViewKeys *viewKeysOf(se::Object *obj) {
    auto *holder = obj ? dynamic_cast<ViewHolderBase *>(obj->getPrivateObject()) : nullptr;
    return holder ? &holder->keys() : nullptr;
}

void views::endNotedViewsIn(const void *begin, size_t bytes) {
    Registry &entries = registry();
    if (entries.empty()) return;
    std::vector<se::Object *> ending;
    for (auto it = entries.lower_bound(bytesOf(begin)); it != entries.end() && it->first < bytesOf(begin) + bytes; ++it) {
        ending.push_back(it->second->object());
    }
    // Clearing deletes the holder, which takes its entries out of the registry.
    for (se::Object *obj : ending) {
        if (viewKeysOf(obj)) obj->clearPrivateData();
    }
}

std::shared_ptr<void> scriptShareOf(const void *native) {
    if (!native || !se::NativePtrToObjectMap::isValid()) return {};
    void *address = const_cast<void *>(native);
    for (auto it = se::NativePtrToObjectMap::find(address); it != se::NativePtrToObjectMap::end() && it->first == address;
         ++it) {
        const se::PrivateObjectBase *holder = it->second->getPrivateObject();
        if (holder && holder->getRawPointer() == native) {
            if (std::shared_ptr<void> share = holder->sharedOwner()) return share;
        }
    }
    return {};
}

bool makeView(se::Value &to, void *field, se::Class *cls, std::shared_ptr<void> keep, ViewKeys keys,
              MakeViewHolder make, se::Object **made) {
    *made = nullptr;
    if (se::Object *existing = se::conversions::findObjectForPtr(field, cls)) {
        to.setObject(existing);
        return true;
    }
    se::Object *obj = se::Object::createObjectWithClass(cls);
    if (!obj) return false;
    se::PrivateObjectBase *holder = make(obj, field, std::move(keep), std::move(keys));
    if (!holder) {
        obj->decRef();
        return false;
    }
    to.setObject(obj, true);
    obj->setPrivateObject(holder);
    *made = obj;
    return true;
}

void runViewCtor(se::Object *view) {
    if (view) se::conversions::runScriptCtor(view->_getClass(), view);
}

bool retView(se::Value &to, void *field, se::Class *cls, std::shared_ptr<void> keep, ViewKeys keys,
             MakeViewHolder make) {
    se::Object *made = nullptr;
    if (!makeView(to, field, cls, std::move(keep), std::move(keys), make, &made)) return false;
    runViewCtor(made);
    return true;
}

} // namespace ox::bindgen
