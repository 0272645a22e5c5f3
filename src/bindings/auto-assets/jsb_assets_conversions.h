#pragma once

// What the generated assets module converts beyond the shared record rules: typed-array holders,
// macro and editor maps, image and texture references, material property values, and the few
// members whose script form differs from their native one.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bindings/auto-assets/jsb_assets_types.h"
#include "core/scene-graph/Scene.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXSampler.h"
#include "bindings/auto/jsb_record_fields.h"
#include "bindings/conversions/jsb_conversions_macros.h"

namespace ox::abind {

// A script typed array given to a typed-array holder; null for undefined and null.
struct ScriptArray {
    se::Object *obj{nullptr};
};
// Only a typed array (or undefined and null) converts; anything else is never read as one.
bool sevalue_to_native(const se::Value &from, ScriptArray *to, se::Object *ctx = nullptr);

// Optional arguments: undefined and null leave them unset.
template <typename T>
struct Maybe {
    std::optional<T> value;
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Maybe<T> *to, se::Object * /*ctx*/ = nullptr) {
    if (from.isNullOrUndefined()) return true;
    T value{};
    if (!ox::bindgen::writeField(from, &value)) return false;
    to->value = std::move(value);
    return true;
}


template <typename T>
bool retArray(se::Value &to, const TypedArrayTemp<T> &array) {
    if (array.getScriptObject()) {
        to.setObject(array.getScriptObject());
    } else {
        to.setNull();
    }
    return true;
}
template <typename T>
bool retOptionalArray(se::Value &to, const std::optional<TypedArrayTemp<T>> &array) {
    if (!array || !array->getScriptObject()) {
        to.setUndefined();
        return true;
    }
    return retArray(to, *array);
}
template <typename T>
void bindArray(TypedArrayTemp<T> &holder, const ScriptArray &array) {
    holder.setScriptObject(array.obj);
}
template <typename T>
void bindOptionalArray(std::optional<TypedArrayTemp<T>> &holder, const ScriptArray &array) {
    if (!array.obj) {
        holder.reset();
        return;
    }
    if (!holder) holder.emplace();
    holder->setScriptObject(array.obj);
}
// An index list: the alternative of the script array's element type (8-, 16- or 32-bit unsigned);
// other arrays leave it empty.
void bindIndices(IBArray &indices, const ScriptArray &array);
bool retIndices(se::Value &to, const IBArray &indices);
bool retTypedArray(se::Value &to, const TypedArray &array);

// Macro records both ways: numbers truncated to integers, booleans, strings; other values leave
// an entry as it was (a new entry empty). Merges into the target.
bool macroRecordFrom(const se::Value &from, MacroRecord *to);
// A macro value reads back as undefined, a boolean, a number or a string.
void retMacroValue(se::Value &to, const MacroValue &macro);
bool retMacroRecord(se::Value &to, const MacroRecord &record);

// Records that script gives by value and native code takes by reference.
bool passStatesFrom(const se::Value &from, IPassStates *to);
bool passInfoFrom(const se::Value &from, IPassInfoFull *to);

// The texture cube's faces, a 2D texture's mipmaps and the images a texture returns.
bool imagesFrom(const se::Value &from, std::vector<IntrusivePtr<ImageAsset>> *to);
bool retImages(se::Value &to, const std::vector<IntrusivePtr<ImageAsset>> &images);
bool retImage(se::Value &to, ImageAsset *image);
// An image held by reference (a face, a mip level, a new level image): its script object, made
// without the class's "_ctor".
bool retNewImage(se::Value &to, const IntrusivePtr<ImageAsset> &image);
bool cubeMipmapsFrom(const se::Value &from, std::vector<ITextureCubeMipmap> *to);
// Every element must be a 2D texture: no null or foreign entry reaches the cube's builder.
bool texturesFrom(const se::Value &from, std::vector<Texture2D *> *to);

// The image's pixels as a Uint8Array of its recorded length that keeps the image alive; null when
// it has none.
bool retImageData(se::Value &to, ImageAsset *image);

// Gfx records native code returns by value: new objects owning their copy.
bool retTextureInfo(se::Value &to, const gfx::TextureInfo &info);
bool retTextureViewInfo(se::Value &to, const gfx::TextureViewInfo &info);

// Buffers shared with script: an ArrayBuffer, or a typed array's whole buffer.
bool retBuffer(se::Value &to, ArrayBuffer *buffer);
bool bufferFrom(const se::Value &from, IntrusivePtr<ArrayBuffer> *to);
void setBufferAsset(BufferAsset *asset, const IntrusivePtr<ArrayBuffer> &buffer);
struct BufferArg {
    IntrusivePtr<ArrayBuffer> buffer;
};
inline bool sevalue_to_native(const se::Value &from, BufferArg *to, se::Object * /*ctx*/ = nullptr) {
    return bufferFrom(from, &to->buffer);
}
bool retBytes(se::Value &to, const std::vector<uint8_t> &bytes);

// Asset members whose value never crosses: any value is taken and then refused.
struct AnyArg {};
inline bool sevalue_to_native(const se::Value & /*from*/, AnyArg * /*to*/, se::Object * /*ctx*/ = nullptr) { return true; }
bool anyRefused();
bool anyDropped();
bool retNativeDep(se::Value &to, const NativeDep &dep);

// Effects: the registry as a plain object.
bool retEffects(se::Value &to, const EffectAsset::RegisteredEffectAssetMap &effects);

// Material members.
struct MaterialInfoArg {
    IMaterialInfo info;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, MaterialInfoArg *to, se::Object *ctx = nullptr);
bool retPasses(se::Value &to, const Material::SharedPassList &passes);
bool retProperty(se::State &s, Material *material, const std::string &name, int32_t passIdx);
void endPropertyViews(Material *material);
bool retCopiedEntry(se::Value &to, const MaterialPropertyVariant &entry);
void setEffect(Material *material, EffectAsset *effect);
std::string effectNameOf(const Material *material);

// Meshes.
bool retSubMeshes(se::Value &to, se::State &s, Mesh *mesh);
// The sub-mesh names the mesh without a reference: its script object holds the mesh's.
void setSubMeshMesh(se::State &s, RenderingSubMesh *subMesh, Mesh *mesh);
bool retBounds(se::Value &to, const Mesh::BoundsList &bounds);
bool retStruct(se::State &s, Mesh *mesh);
bool retPosition(se::State &s, Mesh *mesh, const Vec3 *position);
bool retGeometricInfo(se::State &s, RenderingSubMesh *subMesh);
bool retSamplerInfo(se::State &s, TextureBase *texture);
void invalidateGeometricInfo(RenderingSubMesh *subMesh);
void replaceStruct(Mesh *mesh, const MeshStruct &structInfo);
struct OwnedStruct {
    MeshStruct value;
};
bool sevalue_to_native(const se::Value &from, OwnedStruct *to, se::Object *ctx = nullptr);
struct OwnedCreateInfo {
    MeshCreateInfo value;
};
bool sevalue_to_native(const se::Value &from, OwnedCreateInfo *to, se::Object *ctx = nullptr);
void resetMesh(Mesh *mesh, OwnedCreateInfo &info);
void assignMesh(Mesh *mesh, const MeshStruct &structInfo, const ScriptArray &data);
struct OwnedDynamicGeometry {
    IDynamicGeometry value;
};
bool sevalue_to_native(const se::Value &from, OwnedDynamicGeometry *to, se::Object *ctx = nullptr);
// The custom attributes of a dynamic geometry: undefined and null unset them; anything else is a
// fresh list (each element's "attr" and the typed array of its "values", shared with script),
// stored even when the value is refused (then empty); read back as copies.
bool dynamicAttributesFrom(const se::Value &from, std::optional<std::vector<DynamicCustomAttribute>> *to);
bool retDynamicAttributes(se::Value &to, const std::optional<std::vector<DynamicCustomAttribute>> &from);
// The setter's value: converted whatever it is, so that a refused value is stored all the same.
struct DynamicAttributesArg {
    std::optional<std::vector<DynamicCustomAttribute>> list;
    bool ok{true};
};
inline bool sevalue_to_native(const se::Value &from, DynamicAttributesArg *to, se::Object * /*ctx*/ = nullptr) {
    to->ok = dynamicAttributesFrom(from, &to->list);
    return true;
}
inline bool storeDynamicAttributes(std::optional<std::vector<DynamicCustomAttribute>> &field, DynamicAttributesArg &&v) {
    field = std::move(v.list);
    return v.ok;
}
using MeshDecoder = bool (*)(MeshStruct &, Uint8Array &);
void decodeWith(MeshDecoder decode, const MeshStruct &structInfo, const ScriptArray &data);
bool retMeshFormat(se::Value &to, const gfx::FormatInfo *format);
bool retMesh(se::Value &to, Mesh *mesh);
// A new morph-rendering instance: its script object takes the first reference.
bool retNewInstance(se::Value &to, MorphRenderingInstance *instance);

// The built-in resource manager. A wrapper names a manager that may have ended since: only the
// manager in use is live.
bool retManager(se::Value &to, BuiltinResMgr *manager);
inline bool liveManager(const BuiltinResMgr *manager) { return manager && manager == BuiltinResMgr::getInstance(); }


// Arguments converted into fresh records (the object-literal conversions, or a bound record copied).
struct PassInfoArg {
    IPassInfoFull info;
};
bool sevalue_to_native(const se::Value &from, PassInfoArg *to, se::Object *ctx = nullptr);
struct PassStatesArg {
    IPassStates states;
};
bool sevalue_to_native(const se::Value &from, PassStatesArg *to, se::Object *ctx = nullptr);
struct MacroArg {
    MacroRecord record;
};
bool sevalue_to_native(const se::Value &from, MacroArg *to, se::Object *ctx = nullptr);
// A script typed array of any element type.
struct ScriptTypedArray {
    TypedArray array;
};
bool sevalue_to_native(const se::Value &from, ScriptTypedArray *to, se::Object *ctx = nullptr);

// A list field replaced by a fresh list converted from script.
template <typename E>
bool freshList(const se::Value &from, std::vector<E> *to) {
    to->clear();
    return ox::bindgen::writeList(from, to);
}
inline uint32_t byteLength(const ox::bindgen::RawView &view) {
    return view.length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(view.length);
}

// What a view made through the receiver shares: the receiver's share of its record (empty when
// it owns none) and the keys of the view it is, plus `storage` when the member lies in storage
// the record may clear.
struct ReceiverShare {
    std::shared_ptr<void> keep;
    ox::bindgen::ViewKeys keys;
};
inline ReceiverShare shareOfReceiver(se::State &s, const void *storage) {
    ReceiverShare share;
    se::PrivateObjectBase *holder = s.receiver() ? s.receiver()->getPrivateObject() : nullptr;
    if (holder) share.keep = holder->sharedOwner();
    if (const ox::bindgen::ViewKeys *outer = ox::bindgen::viewKeysOf(s.receiver())) share.keys = *outer;
    if (storage) share.keys.push_back(storage);
    return share;
}
// A member of a record the receiver holds, as a view (a copy when the receiver owns no share).
template <typename T>
bool retRecordMember(se::State &s, T *field, const void *storage) {
    ReceiverShare share = shareOfReceiver(s, storage);
    if (!share.keep) return ox::bindgen::retOwned(s.result(), *field);
    return ox::bindgen::retView(s.result(), const_cast<std::remove_const_t<T> *>(field), std::move(share.keep),
                                std::move(share.keys));
}

// A member of the receiver's native object as a view that keeps the owner alive. A counted owner
// is kept by a reference and its views are noted under its address (its mutators end them); a
// record owner by its share. Null gives null.
template <typename Owner, typename T>
bool retMember(se::State &s, Owner *self, T *field) {
    if (!field) {
        s.result().setNull();
        return true;
    }
    if constexpr (std::is_base_of_v<RefCounted, Owner>) {
        ReceiverShare share = shareOfReceiver(s, self);
        return ox::bindgen::retView(s.result(), const_cast<std::remove_const_t<T> *>(field),
                                    ox::bindgen::keepAlive(self), std::move(share.keys));
    } else {
        return retRecordMember(s, field, nullptr);
    }
}
// An optional member of a record: undefined when unset, else a view noted under the optional.
template <typename T>
bool retOptionalMember(se::State &s, std::optional<T> &field) {
    if (!field) {
        s.result().setUndefined();
        return true;
    }
    return retRecordMember(s, &*field, ox::bindgen::optionalKey(field));
}
// Stores a position only when one was given; views of the previous one end.
inline void storePosition(std::optional<Vec3> &field, const Maybe<Vec3> &value) {
    ox::bindgen::endViewsIn(&field, sizeof(field));
    field = value.value;
}
template <typename T>
bool retOptional(se::Value &to, const std::optional<T> &value) {
    if (!value) {
        to.setUndefined();
        return true;
    }
    return ox::bindgen::ret(to, *value);
}
inline bool retSignedOptional(se::Value &to, const std::optional<uint32_t> &value) {
    if (!value) {
        to.setUndefined();
    } else {
        to.setInt32(static_cast<int32_t>(*value));
    }
    return true;
}
bool retFlatBuffers(se::Value &to, const std::vector<IFlatBuffer> &buffers);
// Flat buffers from script: each element a bound flat buffer or an object of stride, count and a
// typed array; the bytes are shared with script, never copied.
bool flatBuffersFrom(const se::Value &from, std::vector<IFlatBuffer> *to);
bool retBuffers(se::Value &to, const std::vector<IntrusivePtr<gfx::Buffer>> &buffers);
// A gfx record inside a counted engine object: a view keeping the object alive.
template <typename Owner, typename T>
bool retOwnedMember(se::Value & /*to*/, se::State &s, Owner *self, const T *field) {
    return retMember(s, self, field);
}
bool retDrawInfo(se::State &s, RenderingSubMesh *subMesh);
bool retOptionalIndices(se::Value &to, const std::optional<IBArray> &indices);
void bindOptionalIndices(std::optional<IBArray> &indices, const ScriptArray &array);
bool attachManager(se::State &s);
void setMeshBuffer(Mesh *mesh, const IntrusivePtr<ArrayBuffer> &buffer);
bool subMeshMorphsFrom(const se::Value &from, std::vector<std::optional<SubMeshMorph>> *to);
void setSubMeshMorphs(Morph *morph, std::vector<std::optional<SubMeshMorph>> &&list);
bool retSubMeshMorphs(se::Value &to, se::State &s, Morph *morph);

// A material property change: views of stored values end first, as the change may move them.
template <typename Change>
void setPropertyWith(Material *material, Change change) {
    endPropertyViews(material);
    change();
}

} // namespace ox::abind

namespace ox {
// Values script gives for lists native code takes (found by argument-dependent lookup).
bool sevalue_to_native(const se::Value &from, std::vector<IntrusivePtr<ImageAsset>> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<ITextureCubeMipmap> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<Texture2D *> *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const std::vector<IntrusivePtr<ImageAsset>> &from, se::Value *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, MacroRecord *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, TextureCubeMipmapAtlasInfo *to, se::Object *ctx);
// A morph description: "subMeshMorphs", "weights" and "targetNames".
bool sevalue_to_native(const se::Value &from, Morph *to, se::Object *ctx = nullptr);
} // namespace ox

namespace ox::bindgen {

// Field types the shared rules do not cover; each reads and writes as its comment says.
#define OX_ASSETS_FIELD_CONVERSION(Type)                                                         \
    template <>                                                                                  \
    struct FieldConversion<Type> {                                                               \
        static bool write(const se::Value &from, Type *to);                                      \
        static bool read(se::Value &to, const Type &from);                                       \
    };

using HandleInfo = std::tuple<std::string, uint32_t, gfx::Type>;
using EditorMap = std::unordered_map<std::string, PropertyEditorValue>;
using DefineEditorMap = std::unordered_map<std::string, DefineEditorValue>;
using Statistics = std::unordered_map<std::string, int32_t>;
using MaterialDefines = std::variant<MacroRecord, std::vector<MacroRecord>>;
using MaterialStates = std::variant<IPassStates, std::vector<IPassStates>>;
using JointMaps = std::vector<std::vector<uint32_t>>;

OX_ASSETS_FIELD_CONVERSION(MacroRecord)          // merges an object's keys; a plain object back
OX_ASSETS_FIELD_CONVERSION(PropertyValue)        // a number list or a string
OX_ASSETS_FIELD_CONVERSION(HandleInfo)           // [name, number, type]
OX_ASSETS_FIELD_CONVERSION(EditorMap)            // merges an object's keys
OX_ASSETS_FIELD_CONVERSION(std::optional<EditorMap>) // a property's editor map: merges, unset reads empty
OX_ASSETS_FIELD_CONVERSION(DefineEditorMap)      // strings and booleans
OX_ASSETS_FIELD_CONVERSION(Statistics)           // merges numbers by name
OX_ASSETS_FIELD_CONVERSION(IntrusivePtr<ImageAsset>) // null keeps the image
OX_ASSETS_FIELD_CONVERSION(IPreCompileInfo)      // lists of numbers, strings or booleans by macro
OX_ASSETS_FIELD_CONVERSION(Material::PropertyTable)
OX_ASSETS_FIELD_CONVERSION(std::optional<MaterialDefines>)
OX_ASSETS_FIELD_CONVERSION(IntrusivePtr<geometry::AABB>) // new boxes in; undefined out
OX_ASSETS_FIELD_CONVERSION(JointMaps)            // joint indices as signed 32-bit numbers over their bits

#undef OX_ASSETS_FIELD_CONVERSION

// Read with the receiver: what they hold reads as views that keep the receiver's record alive.
template <>
struct FieldConversion<IPropertyInfoMap> { // entries as views; copies from a receiver owning none
    static bool write(const se::Value &from, IPropertyInfoMap *to);
    static bool read(se::Value &to, const IPropertyInfoMap &from);
    static bool readIn(se::State &s, IPropertyInfoMap *field);
};
template <>
struct FieldConversion<std::optional<MaterialStates>> { // one record as a view, a list as copies
    static bool write(const se::Value &from, std::optional<MaterialStates> *to);
    static bool read(se::Value &to, const std::optional<MaterialStates> &from);
    static bool readIn(se::State &s, std::optional<MaterialStates> *field);
};

} // namespace ox::bindgen
