#pragma once

// Views: script objects that read and write a member inside a native owner in place. A view
// keeps its owner alive through a share, and is noted under keys: the addresses of the storage
// it lies in that its owner may clear or replace (an optional's contents, a list's elements, a
// whole record an owner overwrites). Ending the keys in an address range detaches every view
// noted under them, so such a view reads as an object without a native object instead of
// reaching storage that is gone.

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/Value.h"

namespace ox::bindgen {

class ViewHolderBase;
using ViewKeys = std::vector<const void *>;

namespace views {
void note(ViewHolderBase *holder);
void forget(ViewHolderBase *holder);
// Keys noted now (script thread only): while there are none, no storage holds a view, which every
// number field written from script asks.
inline size_t notedKeys = 0;
void endNotedViewsIn(const void *begin, size_t bytes);
} // namespace views

// The keys of the view a script object holds; null for an object that is no view.
const ViewKeys *viewKeysOf(se::Object *obj);
// Detaches every view noted under a key in [begin, begin + bytes).
inline void endViewsIn(const void *begin, size_t bytes) {
    if (views::notedKeys != 0) views::endNotedViewsIn(begin, bytes);
}
inline void endViewsOf(const void *key) { endViewsIn(key, 1); }

class ViewHolderBase {
public:
    ViewHolderBase(se::Object *obj, ViewKeys keys) : _obj(obj), _keys(std::move(keys)) {}
    // Detaches the raw windows: script keeps their buffers, which read as empty from then on.
    virtual ~ViewHolderBase();
    ViewHolderBase(const ViewHolderBase &) = delete;
    ViewHolderBase &operator=(const ViewHolderBase &) = delete;
    se::Object *object() const { return _obj; }
    const ViewKeys &keys() const { return _keys; }
    // An ArrayBuffer over the viewed bytes, handed to script: it lives no longer than the view.
    void addWindow(se::Object *buffer);

private:
    se::Object *_obj;
    ViewKeys _keys;
    std::vector<se::Object *> _windows;
};

template <typename T>
class ViewHolder final : public se::TypedPrivateObject<T>, public ViewHolderBase {
public:
    ViewHolder(se::Object *obj, std::shared_ptr<T> view, ViewKeys keys)
        : ViewHolderBase(obj, std::move(keys)), _view(std::move(view)) {
        views::note(this);
    }
    ~ViewHolder() override { views::forget(this); }
    void *getRawPointer() const override { return _view.get(); }
    std::shared_ptr<void> sharedOwner() const override { return _view; }

private:
    std::shared_ptr<T> _view;
};

using MakeViewHolder = se::PrivateObjectBase *(*)(se::Object *, void *, std::shared_ptr<void>, ViewKeys);
// A new view of `field` (kept alive by `keep`) as an object of the field's class, noted under
// `keys`; runs the class's "_ctor". An existing script object of the field is reused.
bool retView(se::Value &to, void *field, se::Class *cls, std::shared_ptr<void> keep, ViewKeys keys,
             MakeViewHolder make);
// The same without "_ctor": `*made` is the new object, null when an existing one was reused. A
// caller walking native storage runs the "_ctor"s (runViewCtor) once it is done, as they may
// change that storage.
bool makeView(se::Value &to, void *field, se::Class *cls, std::shared_ptr<void> keep, ViewKeys keys,
              MakeViewHolder make, se::Object **made);
void runViewCtor(se::Object *view);

template <typename T>
se::PrivateObjectBase *makeViewHolder(se::Object *obj, void *field, std::shared_ptr<void> keep, ViewKeys keys) {
    return new (std::nothrow) ViewHolder<T>(obj, std::shared_ptr<T>(std::move(keep), static_cast<T *>(field)),
                                            std::move(keys));
}

template <typename T>
bool retView(se::Value &to, T *field, std::shared_ptr<void> keep, ViewKeys keys = {}) {
    se::Class *cls = JSBClassType::findClass<T>(field);
    if (!cls) return false;
    return retView(to, field, cls, std::move(keep), std::move(keys), &makeViewHolder<T>);
}
template <typename T>
bool makeView(se::Value &to, T *field, std::shared_ptr<void> keep, ViewKeys keys, se::Object **made) {
    se::Class *cls = JSBClassType::findClass<T>(field);
    if (!cls) return false;
    return makeView(to, field, cls, std::move(keep), std::move(keys), &makeViewHolder<T>, made);
}

// The key under which views of an optional's value are noted: the optional's last byte, which
// lies past the value (its flag), so writing the value's first member, which shares the
// optional's address, does not end them; writing the optional itself does.
template <typename T>
const void *optionalKey(const std::optional<T> &field) {
    static_assert(sizeof(field) > sizeof(T));
    return reinterpret_cast<const char *>(&field) + sizeof(field) - 1;
}

// The share of `native` a script object owning it holds (a shared holder), empty while no script
// object owns it: a view into an object script owns keeps it alive through this, whoever asks.
std::shared_ptr<void> scriptShareOf(const void *native);

// A share that keeps a counted engine object alive.
template <typename T>
std::shared_ptr<void> keepAlive(T *object) {
    if (!object) return {};
    object->addRef();
    return std::shared_ptr<void>(static_cast<void *>(object), [](void *p) { static_cast<T *>(p)->release(); });
}

} // namespace ox::bindgen
