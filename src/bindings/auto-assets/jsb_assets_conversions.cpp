#include "bindings/auto-assets/jsb_assets_conversions.h"

#include <memory>
#include <new>
#include <utility>

#include "base/DeferredReleasePool.h"
#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/conversions/jsb_conversions_geometry.h"
#include "bindings/conversions/jsb_conversions_material.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/LogWithTag.h"

namespace ox {
namespace {

// The own property names of an object with their values, skipping what cannot be read.
template <typename Each>
bool forEachKey(const se::Value &from, Each each) {
    if (!from.isObject()) return false;
    std::vector<std::string> keys;
    from.toObject()->getAllKeys(&keys);
    se::Value value;
    for (const auto &key : keys) {
        if (!from.toObject()->getProperty(key.c_str(), &value, true)) continue;
        each(key, value);
    }
    return true;
}

// A new plain object as the value; the value's reference keeps it.
se::Object *newPlainObject(se::Value &to) {
    se::HandleObject made(se::Object::createPlainObject());
    if (!made.get()) return nullptr;
    to.setObject(made.get());
    return made.get();
}

} // namespace
} // namespace ox

namespace ox::abind {
namespace {

using TAType = se::Object::TypedArrayType;

// The script typed array a variant of holders is bound to; undefined when empty or unbound.
template <typename Variant>
bool retHeldArray(se::Value &to, const Variant &array) {
    se::Object *obj = std::visit(
        [](const auto &held) -> se::Object * {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return nullptr;
            } else {
                return held.getScriptObject();
            }
        },
        array);
    if (obj) {
        to.setObject(obj);
    } else {
        to.setUndefined();
    }
    return true;
}

template <typename T>
bool bindIfKind(IBArray &indices, se::Object *obj) {
    indices.emplace<T>();
    std::get<T>(indices).setScriptObject(obj);
    return std::get<T>(indices).getScriptObject() != nullptr;
}

// A value stored in a material: numbers as numbers, textures as their objects and math values as
// views that keep the material alive (`material` null: copies, for the property-map list, whose
// maps script replaces wholesale).
bool retStoredProperty(se::Value &to, Material *material, const MaterialProperty &value) {
    return std::visit(
        [&](const auto &held) -> bool {
            using H = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<H, std::monostate>) {
                to.setUndefined();
                return true;
            } else if constexpr (std::is_same_v<H, float> || std::is_same_v<H, int32_t>) {
                to.setNumber(static_cast<double>(held));
                return true;
            } else if constexpr (std::is_same_v<H, IntrusivePtr<TextureBase>> ||
                                 std::is_same_v<H, IntrusivePtr<gfx::Texture>>) {
                if (!held) {
                    to.setNull();
                    return true;
                }
                return ox::bindgen::retPtr(to, held.get());
            } else {
                if (!material) return ox::bindgen::retOwned(to, held);
                return ox::bindgen::retView(to, const_cast<H *>(&held), ox::bindgen::keepAlive(material),
                                            ox::bindgen::ViewKeys{&material->_propsInternal});
            }
        },
        value);
}

template <typename Element>
bool retEntry(se::Value &to, const MaterialPropertyVariant &entry, Element element) {
    if (const auto *one = std::get_if<MaterialProperty>(&entry)) return element(to, *one);
    if (const auto *list = std::get_if<MaterialPropertyList>(&entry)) {
        se::HandleObject array(se::Object::createArrayObject(list->size()));
        if (!array.get()) return false;
        se::Value item;
        for (uint32_t i = 0; i < list->size(); ++i) {
            if (!element(item, (*list)[i])) item.setUndefined();
            array->setArrayElement(i, item);
        }
        to.setObject(array.get());
        return true;
    }
    to.setUndefined();
    return true;
}

} // namespace

bool sevalue_to_native(const se::Value &from, ScriptArray *to, se::Object * /*ctx*/) {
    if (from.isNullOrUndefined()) {
        to->obj = nullptr;
        return true;
    }
    if (!from.isObject() || !from.toObject()->isTypedArray()) return false;
    to->obj = from.toObject();
    return true;
}

void bindIndices(IBArray &indices, const ScriptArray &array) {
    if (!array.obj) {
        indices = std::monostate{};
        return;
    }
    bool bound = false;
    switch (array.obj->getTypedArrayType()) {
        case TAType::UINT8: bound = bindIfKind<Uint8Array>(indices, array.obj); break;
        case TAType::UINT16: bound = bindIfKind<Uint16Array>(indices, array.obj); break;
        case TAType::UINT32: bound = bindIfKind<Uint32Array>(indices, array.obj); break;
        default: break;
    }
    if (!bound) indices = std::monostate{};
}

bool retIndices(se::Value &to, const IBArray &indices) { return retHeldArray(to, indices); }

bool retOptionalIndices(se::Value &to, const std::optional<IBArray> &indices) {
    if (!indices) {
        to.setUndefined();
        return true;
    }
    return retIndices(to, *indices);
}

void bindOptionalIndices(std::optional<IBArray> &indices, const ScriptArray &array) {
    if (!array.obj) {
        indices.reset();
        return;
    }
    IBArray bound;
    bindIndices(bound, array);
    if (std::holds_alternative<std::monostate>(bound)) {
        indices.reset();
    } else {
        indices = std::move(bound);
    }
}

bool retTypedArray(se::Value &to, const TypedArray &array) { return retHeldArray(to, array); }

bool sevalue_to_native(const se::Value &from, ScriptTypedArray *to, se::Object * /*ctx*/) {
    if (!from.isObject() || !from.toObject()->isTypedArray()) return false;
    return ::sevalue_to_native(from, &to->array, nullptr);
}

bool macroRecordFrom(const se::Value &from, MacroRecord *to) {
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        MacroValue &entry = (*to)[key];
        if (value.isNumber() || value.isBoolean() || value.isString()) ::sevalue_to_native(value, &entry, nullptr);
    });
}

void retMacroValue(se::Value &to, const MacroValue &macro) {
    std::visit(
        [&to](const auto &held) {
            using H = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<H, std::monostate>) {
                to.setUndefined();
            } else if constexpr (std::is_same_v<H, bool>) {
                to.setBoolean(held);
            } else if constexpr (std::is_same_v<H, int32_t>) {
                to.setInt32(held);
            } else {
                to.setString(held);
            }
        },
        macro);
}

bool retMacroRecord(se::Value &to, const MacroRecord &record) {
    se::Object *obj = newPlainObject(to);
    if (!obj) return false;
    se::Value value;
    for (const auto &[name, macro] : record) {
        retMacroValue(value, macro);
        // Defined, not set: a setter script put on the prototype never runs mid-iteration.
        obj->defineOwnProperty(name.c_str(), value);
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, PassInfoArg *to, se::Object * /*ctx*/) {
    return ox::sevalue_to_native(from, &to->info, nullptr);
}

bool sevalue_to_native(const se::Value &from, PassStatesArg *to, se::Object * /*ctx*/) {
    return ox::sevalue_to_native(from, &to->states, nullptr);
}

bool sevalue_to_native(const se::Value &from, MacroArg *to, se::Object * /*ctx*/) {
    return macroRecordFrom(from, &to->record);
}

bool imagesFrom(const se::Value &from, std::vector<IntrusivePtr<ImageAsset>> *to) {
    std::vector<IntrusivePtr<ImageAsset>> result;
    bool ok = true;
    const auto kind = ox::bindgen::convertList(from, &result, [&](const se::Value &element, uint32_t i) {
        ImageAsset *image = nullptr;
        if (!ox::bindgen::arg(element, &image)) {
            ox::bindgen::listElementFailed(typeid(ImageAsset).name(), i);
            ok = false;
            return false;
        }
        result[i] = image;
        return true;
    });
    if (kind == ox::bindgen::ListKind::REFUSED || !ok) return false;
    if (kind == ox::bindgen::ListKind::EMPTY) result.clear();
    *to = std::move(result);
    return true;
}

bool retImage(se::Value &to, ImageAsset *image) {
    if (!image) {
        to.setNull();
        return true;
    }
    return ox::bindgen::retPtr(to, image);
}

bool retNewImage(se::Value &to, const IntrusivePtr<ImageAsset> &image) {
    if (!image) {
        to.setNull();
        return true;
    }
    // An image handed over by reference gets its script object without the class's "_ctor".
    return ox::bindgen::retPtr(to, image.get(), false);
}

bool retImages(se::Value &to, const std::vector<IntrusivePtr<ImageAsset>> &images) {
    se::HandleObject array(se::Object::createArrayObject(images.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < images.size(); ++i) {
        if (!retNewImage(element, images[i])) return false;
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool cubeMipmapsFrom(const se::Value &from, std::vector<ITextureCubeMipmap> *to) {
    std::vector<ITextureCubeMipmap> result;
    return ox::bindgen::writeList(from, &result) && (*to = std::move(result), true);
}

bool texturesFrom(const se::Value &from, std::vector<Texture2D *> *to) {
    // An empty (null) face is one the cube leaves empty.
    ox::bindgen::ListWithNulls<Texture2D *> list;
    if (!ox::bindgen::arg(from, &list)) return false;
    *to = std::move(list.items);
    return true;
}

// The view keeps what the bytes live in, whatever the image does after: a script buffer is viewed
// directly (script's collector keeps it while the view lives); a block taken from an image is
// shared with the view's buffer, which lets go of it when it is collected (on any thread: the
// block's release touches nothing of script).
namespace {
se::Object *bytesView(const ImageAsset &image, const uint8_t *data, uint32_t length) {
    if (ArrayBuffer *buffer = image.getDataBuffer().get()) {
        const uint8_t *base = buffer->getData();
        if (!base || !buffer->getJSArrayBuffer() || data < base || data + length > base + buffer->byteLength()) {
            return nullptr;
        }
        return se::Object::createTypedArrayWithBuffer(TAType::UINT8, buffer->getJSArrayBuffer(),
                                                      static_cast<size_t>(data - base), length);
    }
    std::shared_ptr<const void> block = image.getDataBlock();
    auto *kept = block ? new (std::nothrow) std::shared_ptr<const void>(std::move(block)) : nullptr;
    if (!kept) return nullptr;
    const auto letGo = [](void *, size_t, void *owner) { delete static_cast<std::shared_ptr<const void> *>(owner); };
    se::HandleObject external(
        se::Object::createExternalArrayBufferObject(const_cast<uint8_t *>(data), length, letGo, kept));
    return external.get() ? se::Object::createTypedArrayWithBuffer(TAType::UINT8, external.get()) : nullptr;
}
} // namespace

// The view keeps what the bytes live in, whatever the image does after: a script buffer is viewed
// directly (script's collector keeps it while the view lives); a block taken from an image is
// shared with the view's buffer, which lets go of it when it is collected (on any thread: the
// block's release touches nothing of script). Null when there are no bytes.
bool retImageData(se::Value &to, ImageAsset *image) {
    const uint8_t *data = image ? image->getData() : nullptr;
    const uint32_t length = data ? image->getDataLength() : 0;
    se::HandleObject array(length ? bytesView(*image, data, length) : nullptr);
    if (array.get()) {
        to.setObject(array.get());
    } else {
        to.setNull();
    }
    return true;
}

bool retTextureInfo(se::Value &to, const gfx::TextureInfo &info) { return ox::bindgen::retOwned(to, info); }
bool retTextureViewInfo(se::Value &to, const gfx::TextureViewInfo &info) { return ox::bindgen::retOwned(to, info); }

bool retBuffer(se::Value &to, ArrayBuffer *buffer) {
    if (!buffer || !buffer->getJSArrayBuffer()) return false;
    to.setObject(buffer->getJSArrayBuffer());
    return true;
}

bool bufferFrom(const se::Value &from, IntrusivePtr<ArrayBuffer> *to) {
    if (!from.isObject() || !(from.toObject()->isArrayBuffer() || from.toObject()->isTypedArray())) return false;
    ArrayBuffer *buffer = nullptr;
    if (!::sevalue_to_native(from, &buffer, nullptr)) return false;
    *to = buffer;
    return true;
}

void setBufferAsset(BufferAsset *asset, const IntrusivePtr<ArrayBuffer> &buffer) {
    asset->setNativeAsset(buffer.get());
}

bool retBytes(se::Value &to, const std::vector<uint8_t> &bytes) {
    se::HandleObject array(se::Object::createTypedArray(TAType::UINT8, bytes.data(), bytes.size()));
    if (!array.get()) return false;
    to.setObject(array.get());
    return true;
}

bool anyRefused() {
    // The body then reports the failed conversion, once.
    se::logWithTag(LogLevel::ERROR, "E/", "Can not convert any to specific types");
    return false;
}

bool anyDropped() {
    se::logWithTag(LogLevel::ERROR, "E/", "should not convert oxstd::any");
    return true;
}

bool retNativeDep(se::Value &to, const NativeDep &dep) {
    se::Object *obj = newPlainObject(to);
    if (!obj) return false;
    obj->setProperty("uuid", se::Value(dep.uuid));
    obj->setProperty("ext", se::Value(dep.ext));
    obj->setProperty("__isNative__", se::Value(dep.isNative));
    return true;
}

bool retEffects(se::Value &to, const EffectAsset::RegisteredEffectAssetMap &effects) {
    se::Object *obj = newPlainObject(to);
    if (!obj) return false;
    se::Value effect;
    // A new effect object runs its class's "_ctor", which may change the registry: walk a copy.
    const std::vector<std::pair<std::string, IntrusivePtr<EffectAsset>>> entries(effects.begin(), effects.end());
    for (const auto &[name, asset] : entries) {
        if (!ox::bindgen::retPtr(effect, asset.get())) effect.setNull();
        obj->defineOwnProperty(name.c_str(), effect);
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, MaterialInfoArg *to, se::Object * /*ctx*/) {
    return ox::sevalue_to_native(from, &to->info, nullptr);
}

bool retPasses(se::Value &to, const Material::SharedPassList &passes) {
    const size_t count = passes ? passes->size() : 0;
    se::HandleObject array(se::Object::createArrayObject(count));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ox::bindgen::retPtr(element, (*passes)[i].get())) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool retProperty(se::State &s, Material *material, const std::string &name, int32_t passIdx) {
    const MaterialPropertyVariant *entry = material->getProperty(name, passIdx);
    if (!entry) {
        s.result().setNull();
        return true;
    }
    return retEntry(s.result(), *entry, [material](se::Value &to, const MaterialProperty &value) {
        return retStoredProperty(to, material, value);
    });
}

bool retCopiedEntry(se::Value &to, const MaterialPropertyVariant &entry) {
    return retEntry(to, entry, [](se::Value &out, const MaterialProperty &value) {
        return retStoredProperty(out, nullptr, value);
    });
}

void endPropertyViews(Material *material) { ox::bindgen::endViewsOf(&material->_propsInternal); }

void setEffect(Material *material, EffectAsset *effect) {
    endPropertyViews(material);
    material->_effectAsset = effect;
}

std::string effectNameOf(const Material *material) { return material->getEffectName(); }

bool retFlatBuffers(se::Value &to, const std::vector<IFlatBuffer> &buffers) {
    se::HandleObject array(se::Object::createArrayObject(buffers.size()));
    se::Class *cls = JSBClassType::findClass<IFlatBuffer>(nullptr);
    if (!array.get() || !cls) return false;
    se::Value element;
    for (uint32_t i = 0; i < buffers.size(); ++i) {
        auto copy = std::make_shared<IFlatBuffer>();
        copy->stride = buffers[i].stride;
        copy->count = buffers[i].count;
        copy->buffer.setScriptObject(buffers[i].buffer.getScriptObject());
        se::Object *obj = se::Object::createObjectWithClass(cls);
        if (!obj) return false;
        element.setObject(obj, true);
        obj->setPrivateObject(new se::SharedPtrPrivateObject<IFlatBuffer>(std::move(copy)));
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool flatBuffersFrom(const se::Value &from, std::vector<IFlatBuffer> *to) {
    std::vector<IFlatBuffer> list;
    const auto kind = ox::bindgen::convertList(from, &list, [&list](const se::Value &element, uint32_t i) {
        IFlatBuffer &entry = list[i];
        if (!element.isObject()) {
            if (!element.isNullOrUndefined()) ox::bindgen::listElementFailed(typeid(IFlatBuffer).name(), i);
            return true;
        }
        se::Object *obj = element.toObject();
        if (obj->getPrivateObject()) {
            // A bound flat buffer is copied; its bytes stay shared with the same script array.
            const se::Class *expected = JSBClassType::findClass<IFlatBuffer>(nullptr);
            const auto *source = static_cast<const IFlatBuffer *>(obj->getPrivateData());
            if (!expected || !obj->_getClass() || !obj->_getClass()->isKindOf(expected) || !source) {
                ox::bindgen::listElementFailed(typeid(IFlatBuffer).name(), i);
                return true;
            }
            entry.stride = source->stride;
            entry.count = source->count;
            entry.buffer.setScriptObject(source->buffer.getScriptObject());
            return true;
        }
        ox::bindgen::literalField(obj, "stride", &entry.stride);
        ox::bindgen::literalField(obj, "count", &entry.count);
        se::Value value;
        ScriptArray array;
        if (obj->getProperty("buffer", &value) && !value.isNullOrUndefined()) {
            // Only a typed array is bytes; anything else leaves the entry without them.
            if (sevalue_to_native(value, &array)) {
                bindArray(entry.buffer, array);
            } else {
                ox::bindgen::listElementFailed(typeid(IFlatBuffer).name(), i);
            }
        }
        return true;
    });
    if (kind == ox::bindgen::ListKind::REFUSED) return false;
    *to = std::move(list);
    return true;
}

bool retBuffers(se::Value &to, const std::vector<IntrusivePtr<gfx::Buffer>> &buffers) {
    se::HandleObject array(se::Object::createArrayObject(buffers.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < buffers.size(); ++i) {
        if (!buffers[i] || !ox::bindgen::retPtr(element, buffers[i].get())) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool retDrawInfo(se::State &s, RenderingSubMesh *subMesh) {
    const auto &info = subMesh->getDrawInfo();
    if (!info) {
        s.result().setUndefined();
        return true;
    }
    return retMember(s, subMesh, &*info);
}

bool retGeometricInfo(se::State &s, RenderingSubMesh *subMesh) {
    return retMember(s, subMesh, &subMesh->getGeometricInfo());
}

void invalidateGeometricInfo(RenderingSubMesh *subMesh) {
    ox::bindgen::endViewsOf(subMesh);
    subMesh->invalidateGeometricInfo();
}

bool retSamplerInfo(se::State &s, TextureBase *texture) { return retMember(s, texture, &texture->getSamplerInfo()); }

bool attachManager(se::State &s) {
    // One manager per engine: a second one would replace the engine's own under its users.
    if (BuiltinResMgr::getInstance()) {
        se::logWithTag(LogLevel::ERROR, "E/", "BuiltinResMgr: a manager exists already");
        return false;
    }
    return ox::bindgen::attachShared(s, new (std::nothrow) BuiltinResMgr());
}

bool retManager(se::Value &to, BuiltinResMgr *manager) {
    if (!manager) {
        to.setNull();
        return true;
    }
    se::Class *cls = JSBClassType::findClass<BuiltinResMgr>(manager);
    if (se::Object *existing = se::conversions::findObjectForPtr(manager, cls)) {
        to.setObject(existing);
        return true;
    }
    // The manager is not counted: its object holds it without owning it and acts as null once
    // the manager is gone (pointeeAlive).
    return ::nativevalue_to_se(manager, &to, nullptr);
}

void setMeshBuffer(Mesh *mesh, const IntrusivePtr<ArrayBuffer> &buffer) {
    ox::bindgen::endViewsOf(mesh);
    mesh->setNativeAsset(buffer.get());
}

bool subMeshMorphsFrom(const se::Value &from, std::vector<std::optional<SubMeshMorph>> *to) {
    return ox::bindgen::writeList(from, to);
}

} // namespace ox::abind

namespace ox {
bool sevalue_to_native(const se::Value &from, Morph *to, se::Object * /*ctx*/) {
    return ox::bindgen::recordFrom(from, to, [](se::Object *obj, Morph *r) {
        bool ok = true;
        se::Value value;
        if (obj->getProperty("subMeshMorphs", &value) && !value.isNullOrUndefined()) {
            ok = abind::subMeshMorphsFrom(value, &r->subMeshMorphs);
        }
        ok = ox::bindgen::literalField(obj, "weights", &r->weights) && ok;
        ok = ox::bindgen::literalField(obj, "targetNames", &r->targetNames) && ok;
        return ok;
    });
}
} // namespace ox

namespace ox::abind {

void setSubMeshMorphs(Morph *morph, std::vector<std::optional<SubMeshMorph>> &&list) {
    ox::bindgen::endViewsOf(&morph->subMeshMorphs);
    morph->subMeshMorphs = std::move(list);
}

bool retSubMeshMorphs(se::Value & /*to*/, se::State &s, Morph *morph) {
    const ReceiverShare share = shareOfReceiver(s, &morph->subMeshMorphs);
    se::HandleObject array(se::Object::createArrayObject(morph->subMeshMorphs.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < morph->subMeshMorphs.size(); ++i) {
        auto &entry = morph->subMeshMorphs[i];
        bool ok = true;
        if (!entry) {
            element.setUndefined();
        } else if (share.keep) {
            ok = ox::bindgen::retView(element, &*entry, share.keep, share.keys);
        } else {
            ok = ox::bindgen::retOwned(element, *entry);
        }
        if (!ok) return false;
        array->setArrayElement(i, element);
    }
    s.result().setObject(array.get());
    return true;
}

bool retSubMeshes(se::Value & /*to*/, se::State &s, Mesh *mesh) {
    const auto &subMeshes = mesh->getRenderingSubMeshes();
    se::HandleObject array(se::Object::createArrayObject(subMeshes.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < subMeshes.size(); ++i) {
        if (!subMeshes[i] || !ox::bindgen::retPtr(element, subMeshes[i].get())) element.setNull();
        array->setArrayElement(i, element);
    }
    s.result().setObject(array.get());
    return true;
}

void setSubMeshMesh(se::State &s, RenderingSubMesh *subMesh, Mesh *mesh) {
    subMesh->setMesh(mesh);
    ox::bindgen::keepNamed(s, "__held_mesh", mesh);
}

bool retBounds(se::Value &to, const Mesh::BoundsList &bounds) {
    se::HandleObject array(se::Object::createArrayObject(bounds.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < bounds.size(); ++i) {
        if (!bounds[i] || !ox::bindgen::retPtr(element, bounds[i].get())) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool retStruct(se::State &s, Mesh *mesh) { return retMember(s, mesh, &mesh->getStruct()); }

bool retPosition(se::State &s, Mesh *mesh, const Vec3 *position) { return retMember(s, mesh, position); }

void replaceStruct(Mesh *mesh, const MeshStruct &structInfo) {
    ox::bindgen::endViewsOf(mesh);
    mesh->setStruct(structInfo);
}

bool sevalue_to_native(const se::Value &from, OwnedStruct *to, se::Object * /*ctx*/) {
    return ox::sevalue_to_native(from, &to->value, nullptr);
}

bool sevalue_to_native(const se::Value &from, OwnedCreateInfo *to, se::Object * /*ctx*/) {
    if (!from.isObject()) return false;
    se::Object *obj = from.toObject();
    if (obj->getPrivateObject()) {
        const se::Class *expected = JSBClassType::findClass<MeshCreateInfo>(nullptr);
        const se::Class *actual = obj->_getClass();
        const auto *source = static_cast<const MeshCreateInfo *>(obj->getPrivateData());
        if (!expected || !actual || !actual->isKindOf(expected) || !source) return false;
        to->value.structInfo = source->structInfo;
        to->value.data.setScriptObject(source->data.getScriptObject());
        return true;
    }
    bool ok = ox::bindgen::literalField(obj, "struct", &to->value.structInfo);
    se::Value data;
    if (obj->getProperty("data", &data) && !data.isNullOrUndefined()) {
        ScriptArray array;
        if (sevalue_to_native(data, &array)) {
            to->value.data.setScriptObject(array.obj);
        } else {
            ok = false;
        }
    }
    return ok;
}

void resetMesh(Mesh *mesh, OwnedCreateInfo &info) {
    ox::bindgen::endViewsOf(mesh);
    mesh->reset(std::move(info.value));
}

void assignMesh(Mesh *mesh, const MeshStruct &structInfo, const ScriptArray &data) {
    Uint8Array bytes;
    bytes.setScriptObject(data.obj);
    ox::bindgen::endViewsOf(mesh);
    mesh->assign(structInfo, bytes);
}

bool dynamicAttributesFrom(const se::Value &from, std::optional<std::vector<DynamicCustomAttribute>> *to) {
    if (from.isNullOrUndefined()) {
        to->reset();
        return true;
    }
    // A fresh list, stored even when the value is refused (then empty).
    std::vector<DynamicCustomAttribute> list;
    const auto kind = ox::bindgen::convertList(from, &list, [&list](const se::Value &element, uint32_t i) {
        se::Value attr;
        se::Value values;
        ScriptArray bound;
        if (!element.isObject()) {
            ox::bindgen::listElementFailed(typeid(DynamicCustomAttribute).name(), i);
            return true;
        }
        if (element.toObject()->getProperty("attr", &attr) && !attr.isNullOrUndefined() &&
            !ox::bindgen::writeField(attr, &list[i].attr))
            ox::bindgen::listElementFailed(typeid(DynamicCustomAttribute).name(), i);
        if (element.toObject()->getProperty("values", &values) && sevalue_to_native(values, &bound))
            bindArray(list[i].values, bound);
        return true;
    });
    if (kind == ox::bindgen::ListKind::REFUSED) list.clear();
    *to = std::move(list);
    return kind != ox::bindgen::ListKind::REFUSED;
}

bool retDynamicAttributes(se::Value &to, const std::optional<std::vector<DynamicCustomAttribute>> &from) {
    if (!from) {
        to.setUndefined();
        return true;
    }
    se::HandleObject array(se::Object::createArrayObject(from->size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < from->size(); ++i) {
        // A copy views the same script typed array as the attribute it copies.
        const bool ok = ox::bindgen::retOwnedMade(element, (*from)[i], [](const DynamicCustomAttribute &source) {
            auto copy = std::shared_ptr<DynamicCustomAttribute>(new (std::nothrow) DynamicCustomAttribute());
            if (copy) {
                copy->attr = source.attr;
                copy->values.setScriptObject(source.values.getScriptObject());
            }
            return copy;
        });
        if (!ok || !array->setArrayElement(i, element)) return false;
    }
    to.setObject(array.get());
    return true;
}

bool sevalue_to_native(const se::Value &from, OwnedDynamicGeometry *to, se::Object * /*ctx*/) {
    if (!from.isObject()) return false;
    se::Object *obj = from.toObject();
    IDynamicGeometry &g = to->value;
    if (obj->getPrivateObject()) {
        const se::Class *expected = JSBClassType::findClass<IDynamicGeometry>(nullptr);
        const se::Class *actual = obj->_getClass();
        const auto *source = static_cast<const IDynamicGeometry *>(obj->getPrivateData());
        if (!expected || !actual || !actual->isKindOf(expected) || !source) return false;
        auto share = [](const auto &from, auto &into) { into.setScriptObject(from.getScriptObject()); };
        auto shareOptional = [&share](const auto &from, auto &into) {
            into.reset();
            if (from) share(*from, into.emplace());
        };
        share(source->positions, g.positions);
        shareOptional(source->normals, g.normals);
        shareOptional(source->uvs, g.uvs);
        shareOptional(source->tangents, g.tangents);
        shareOptional(source->colors, g.colors);
        if (source->customAttributes) {
            auto &list = g.customAttributes.emplace(source->customAttributes->size());
            for (size_t i = 0; i < list.size(); ++i) {
                list[i].attr = (*source->customAttributes)[i].attr;
                share((*source->customAttributes)[i].values, list[i].values);
            }
        }
        g.minPos = source->minPos;
        g.maxPos = source->maxPos;
        shareOptional(source->indices16, g.indices16);
        shareOptional(source->indices32, g.indices32);
        g.primitiveMode = source->primitiveMode;
        g.doubleSided = source->doubleSided;
        return true;
    }
    bool ok = true;
    se::Value value;
    ScriptArray array;
    auto read = [&](const char *key) { return obj->getProperty(key, &value) && !value.isNullOrUndefined(); };
    auto arrayOf = [&](const char *key) { return read(key) && sevalue_to_native(value, &array); };
    if (arrayOf("positions")) bindArray(g.positions, array);
    if (arrayOf("normals")) bindOptionalArray(g.normals, array);
    if (arrayOf("uvs")) bindOptionalArray(g.uvs, array);
    if (arrayOf("tangents")) bindOptionalArray(g.tangents, array);
    if (arrayOf("colors")) bindOptionalArray(g.colors, array);
    if (read("customAttributes")) ok = dynamicAttributesFrom(value, &g.customAttributes) && ok;
    ok = ox::bindgen::literalField(obj, "minPos", &g.minPos) && ok;
    ok = ox::bindgen::literalField(obj, "maxPos", &g.maxPos) && ok;
    if (arrayOf("indices16")) bindOptionalArray(g.indices16, array);
    if (arrayOf("indices32")) bindOptionalArray(g.indices32, array);
    ox::bindgen::literalField(obj, "primitiveMode", &g.primitiveMode);
    ox::bindgen::literalField(obj, "doubleSided", &g.doubleSided);
    return ok;
}

void decodeWith(MeshDecoder decode, const MeshStruct &structInfo, const ScriptArray &data) {
    // The functions work on copies: the script objects given stay as they were.
    MeshStruct copy = structInfo;
    Uint8Array bytes;
    bytes.setScriptObject(data.obj);
    decode(copy, bytes);
}

bool retMeshFormat(se::Value &to, const gfx::FormatInfo *format) {
    if (!format) {
        to.setNull();
        return true;
    }
    // A gfx.FormatInfo of its own: the format table is the device layer's and stays as it is,
    // whatever script writes into the object.
    return ox::bindgen::retOwned(to, *format);
}

bool retMesh(se::Value &to, Mesh *mesh) {
    if (!mesh) {
        to.setNull();
        return true;
    }
    // A mesh the function made has no owner yet: the script object takes it.
    IntrusivePtr<Mesh> hold(mesh);
    return ox::bindgen::retPtr(to, mesh);
}

bool retNewInstance(se::Value &to, MorphRenderingInstance *instance) {
    if (!instance) {
        to.setNull();
        return true;
    }
    IntrusivePtr<MorphRenderingInstance> hold(instance);
    return ox::bindgen::retPtr(to, instance);
}

} // namespace ox::abind

namespace ox {

bool sevalue_to_native(const se::Value &from, std::vector<IntrusivePtr<ImageAsset>> *to, se::Object * /*ctx*/) {
    return abind::imagesFrom(from, to);
}

bool sevalue_to_native(const se::Value &from, std::vector<ITextureCubeMipmap> *to, se::Object * /*ctx*/) {
    return abind::cubeMipmapsFrom(from, to);
}

bool sevalue_to_native(const se::Value &from, std::vector<Texture2D *> *to, se::Object * /*ctx*/) {
    return abind::texturesFrom(from, to);
}

bool nativevalue_to_se(const std::vector<IntrusivePtr<ImageAsset>> &from, se::Value *to, se::Object * /*ctx*/) {
    return abind::retImages(*to, from);
}

bool sevalue_to_native(const se::Value &from, MacroRecord *to, se::Object * /*ctx*/) {
    return abind::macroRecordFrom(from, to);
}

} // namespace ox

namespace ox::bindgen {

bool FieldConversion<MacroRecord>::write(const se::Value &from, MacroRecord *to) {
    return abind::macroRecordFrom(from, to);
}
bool FieldConversion<MacroRecord>::read(se::Value &to, const MacroRecord &from) {
    return abind::retMacroRecord(to, from);
}

bool FieldConversion<PropertyValue>::write(const se::Value &from, PropertyValue *to) {
    if (!from.isObject() && !from.isString()) {
        *to = std::monostate{};
        return true;
    }
    if (from.isObject() && !from.toObject()->isArray()) {
        *to = std::monostate{};
        return true;
    }
    return ::sevalue_to_native(from, to, nullptr) || true;
}
bool FieldConversion<PropertyValue>::read(se::Value &to, const PropertyValue &from) {
    if (const auto *list = std::get_if<std::vector<float>>(&from)) return readList(to, *list);
    if (const auto *text = std::get_if<std::string>(&from)) {
        to.setString(*text);
        return true;
    }
    to.setUndefined();
    return true;
}

bool FieldConversion<HandleInfo>::write(const se::Value &from, HandleInfo *to) {
    if (!from.isObject()) return false;
    se::Value element;
    bool ok = true;
    from.toObject()->getArrayElement(0, &element);
    ok = arg(element, &std::get<0>(*to));
    if (!from.toObject()->getArrayElement(1, &element)) element.setUndefined();
    std::get<1>(*to) = element.toUint32();
    if (!from.toObject()->getArrayElement(2, &element)) element.setUndefined();
    std::get<2>(*to) = static_cast<gfx::Type>(element.toUint32());
    return ok;
}
bool FieldConversion<HandleInfo>::read(se::Value &to, const HandleInfo &from) {
    se::HandleObject array(se::Object::createArrayObject(3));
    if (!array.get()) return false;
    array->setArrayElement(0, se::Value(std::get<0>(from)));
    array->setArrayElement(1, se::Value(std::get<1>(from)));
    array->setArrayElement(2, se::Value(static_cast<int32_t>(std::get<2>(from))));
    to.setObject(array.get());
    return true;
}

namespace {
template <typename Map, typename Element>
bool mapRead(se::Value &to, const Map &from, Element element) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    se::Value value;
    for (const auto &[key, entry] : from) {
        if (!element(value, entry)) value.setUndefined();
        // Defined, not set: a setter script put on the prototype never runs mid-iteration.
        obj->defineOwnProperty(key.c_str(), value);
    }
    to.setObject(obj.get());
    return true;
}
template <typename Variant>
bool variantRead(se::Value &to, const Variant &from) {
    return std::visit(
        [&to](const auto &held) -> bool {
            using H = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<H, std::monostate>) {
                to.setUndefined();
                return true;
            } else if constexpr (std::is_same_v<H, bool>) {
                to.setBoolean(held);
                return true;
            } else if constexpr (std::is_arithmetic_v<H>) {
                to.setNumber(static_cast<double>(held));
                return true;
            } else if constexpr (std::is_same_v<H, std::string>) {
                to.setString(held);
                return true;
            } else {
                return readList(to, held);
            }
        },
        from);
}
} // namespace

bool FieldConversion<EditorMap>::write(const se::Value &from, EditorMap *to) {
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        ::sevalue_to_native(value, &(*to)[key], nullptr);
    });
}
bool FieldConversion<EditorMap>::read(se::Value &to, const EditorMap &from) {
    return mapRead(to, from, [](se::Value &out, const PropertyEditorValue &v) { return variantRead(out, v); });
}

bool FieldConversion<std::optional<EditorMap>>::write(const se::Value &from, std::optional<EditorMap> *to) {
    // The map is merged into, never replaced; a value that is no object names no entries.
    if (!from.isObject()) return false;
    if (!*to) to->emplace();
    return FieldConversion<EditorMap>::write(from, &**to);
}
bool FieldConversion<std::optional<EditorMap>>::read(se::Value &to, const std::optional<EditorMap> &from) {
    return FieldConversion<EditorMap>::read(to, from ? *from : EditorMap{});
}

bool FieldConversion<DefineEditorMap>::write(const se::Value &from, DefineEditorMap *to) {
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        if (value.isUndefined()) return;
        DefineEditorValue &entry = (*to)[key];
        if (value.isString()) {
            entry = value.toString();
        } else if (value.isBoolean()) {
            entry = value.toBoolean();
        }
    });
}
bool FieldConversion<DefineEditorMap>::read(se::Value &to, const DefineEditorMap &from) {
    return mapRead(to, from, [](se::Value &out, const DefineEditorValue &v) { return variantRead(out, v); });
}

bool FieldConversion<Statistics>::write(const se::Value &from, Statistics *to) {
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        if (!value.isUndefined()) (*to)[key] = value.toInt32();
    });
}
bool FieldConversion<Statistics>::read(se::Value &to, const Statistics &from) {
    return mapRead(to, from, [](se::Value &out, int32_t v) {
        out.setInt32(v);
        return true;
    });
}

bool FieldConversion<IPropertyInfoMap>::write(const se::Value &from, IPropertyInfoMap *to) {
    // A member whose value is undefined names no property.
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        if (!value.isUndefined()) ox::sevalue_to_native(value, &(*to)[key], nullptr);
    });
}
bool FieldConversion<IPropertyInfoMap>::read(se::Value &to, const IPropertyInfoMap &from) {
    // Read from a copy: each entry's "_ctor" may change the map being read.
    const IPropertyInfoMap copy = from;
    return mapRead(to, copy, [](se::Value &out, const IPropertyInfo &v) { return retOwned(out, v); });
}
bool FieldConversion<IPropertyInfoMap>::readIn(se::State &s, IPropertyInfoMap *field) {
    // The entries are the map's own: views noted under the map, which writing it ends.
    abind::ReceiverShare share = abind::shareOfReceiver(s, field);
    if (!share.keep) return read(s.result(), *field);
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    std::vector<se::HandleObject> made;
    se::Value value;
    for (auto &[name, entry] : *field) {
        se::Object *view = nullptr;
        if (!makeView(value, &entry, share.keep, share.keys, &view)) value.setUndefined();
        if (view) {
            view->incRef();
            made.emplace_back(view);
        }
        obj->defineOwnProperty(name.c_str(), value);
    }
    s.result().setObject(obj.get());
    // The map is no longer walked: the new views' "_ctor"s may change it (and so end them).
    for (const se::HandleObject &view : made) runViewCtor(view.get());
    return true;
}

bool FieldConversion<IntrusivePtr<ImageAsset>>::write(const se::Value &from, IntrusivePtr<ImageAsset> *to) {
    if (from.isNullOrUndefined()) return true; // a face keeps its image
    ImageAsset *image = nullptr;
    if (!arg(from, &image)) return false;
    *to = image;
    return true;
}
bool FieldConversion<IntrusivePtr<ImageAsset>>::read(se::Value &to, const IntrusivePtr<ImageAsset> &from) {
    return abind::retNewImage(to, from);
}

bool FieldConversion<IPreCompileInfo>::write(const se::Value &from, IPreCompileInfo *to) {
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        if (!value.isUndefined()) ::sevalue_to_native(value, &(*to)[key], nullptr);
    });
}
bool FieldConversion<IPreCompileInfo>::read(se::Value &to, const IPreCompileInfo &from) {
    return mapRead(to, from, [](se::Value &out, const IPreCompileInfoValueType &v) { return variantRead(out, v); });
}

bool FieldConversion<Material::PropertyTable>::write(const se::Value &from, Material::PropertyTable *to) {
    return forEachKey(from, [to](const std::string &key, const se::Value &value) {
        MaterialPropertyVariant &entry = (*to)[key];
        if (value.isObject() && value.toObject()->isArray()) {
            MaterialPropertyList list;
            writeList(value, &list);
            entry = std::move(list);
        } else {
            MaterialProperty one;
            ::sevalue_to_native(value, &one, nullptr);
            entry = std::move(one);
        }
    });
}
bool FieldConversion<Material::PropertyTable>::read(se::Value &to, const Material::PropertyTable &from) {
    return mapRead(to, from, [](se::Value &out, const MaterialPropertyVariant &entry) {
        return abind::retCopiedEntry(out, entry);
    });
}

bool FieldConversion<std::optional<MaterialDefines>>::write(const se::Value &from, std::optional<MaterialDefines> *to) {
    if (from.isNullOrUndefined()) {
        to->reset();
        return true;
    }
    if (from.isObject() && from.toObject()->isArray()) {
        std::vector<MacroRecord> list;
        if (!::sevalue_to_native(from, &list, nullptr)) return false;
        *to = MaterialDefines(std::move(list));
        return true;
    }
    MacroRecord record;
    if (!abind::macroRecordFrom(from, &record)) return false;
    *to = MaterialDefines(std::move(record));
    return true;
}
bool FieldConversion<std::optional<MaterialDefines>>::read(se::Value &to, const std::optional<MaterialDefines> &from) {
    if (!from) {
        to.setUndefined();
        return true;
    }
    if (const auto *one = std::get_if<MacroRecord>(&*from)) return abind::retMacroRecord(to, *one);
    const auto &list = std::get<std::vector<MacroRecord>>(*from);
    return readList(to, list);
}

bool FieldConversion<std::optional<MaterialStates>>::write(const se::Value &from, std::optional<MaterialStates> *to) {
    if (from.isObject() && from.toObject()->isArray()) {
        std::vector<IPassStates> list;
        if (!writeList(from, &list)) return false;
        *to = MaterialStates(std::move(list));
        return true;
    }
    if (from.isNullOrUndefined()) {
        to->reset();
        return true;
    }
    IPassStates one;
    if (!ox::sevalue_to_native(from, &one, nullptr)) return false;
    *to = MaterialStates(std::move(one));
    return true;
}
bool FieldConversion<std::optional<MaterialStates>>::read(se::Value &to, const std::optional<MaterialStates> &from) {
    if (!from) {
        to.setUndefined();
        return true;
    }
    if (const auto *one = std::get_if<IPassStates>(&*from)) return retOwned(to, *one);
    return readList(to, std::get<std::vector<IPassStates>>(*from));
}
bool FieldConversion<std::optional<MaterialStates>>::readIn(se::State &s, std::optional<MaterialStates> *field) {
    // One record reads as a view noted under the field (writing it ends the view); a list as copies.
    IPassStates *one = *field ? std::get_if<IPassStates>(&**field) : nullptr;
    abind::ReceiverShare share = abind::shareOfReceiver(s, optionalKey(*field));
    if (!one || !share.keep) return read(s.result(), *field);
    return retView(s.result(), one, std::move(share.keep), std::move(share.keys));
}

bool FieldConversion<IntrusivePtr<geometry::AABB>>::write(const se::Value &from, IntrusivePtr<geometry::AABB> *to) {
    auto box = IntrusivePtr<geometry::AABB>(new geometry::AABB());
    const bool ok = ::sevalue_to_native(from, box.get(), nullptr);
    *to = box;
    return ok;
}
bool FieldConversion<IntrusivePtr<geometry::AABB>>::read(se::Value &to, const IntrusivePtr<geometry::AABB> & /*from*/) {
    // A box of this list has no script form: each entry reads as undefined with the any line,
    // and the list read still succeeds.
    to.setUndefined();
    return abind::anyDropped();
}

// The mesh keeps joint indices unsigned; script writes and reads them as signed 32-bit numbers,
// which keep the same bits (-1 is stored as 4294967295 and reads back as -1).
bool FieldConversion<JointMaps>::write(const se::Value &from, JointMaps *to) { return writeList(from, to); }
bool FieldConversion<JointMaps>::read(se::Value &to, const JointMaps &from) {
    se::HandleObject maps(se::Object::createArrayObject(from.size()));
    if (!maps.get()) return false;
    se::Value inner;
    for (uint32_t i = 0; i < from.size(); ++i) {
        se::HandleObject joints(se::Object::createArrayObject(from[i].size()));
        if (!joints.get()) return false;
        for (uint32_t j = 0; j < from[i].size(); ++j) {
            joints->setArrayElement(j, se::Value(static_cast<int32_t>(from[i][j])));
        }
        inner.setObject(joints.get());
        maps->setArrayElement(i, inner);
    }
    to.setObject(maps.get());
    return true;
}

} // namespace ox::bindgen
