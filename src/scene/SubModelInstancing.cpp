// The sub-model's per-instance attribute block: packing, typed views and the writes into them.

#include <cstring>

#include "base/Log.h"
#include "gfx/base/GFXDevice.h"
#include "scene/SubModel.h"

namespace ox::scene {

namespace {

// The device feature that allows instanced vertex attributes.
constexpr auto INSTANCED_ARRAYS = static_cast<gfx::Feature>(1);
constexpr uint32_t SH_FLOATS = 12;

template <typename ArrayT>
TypedArray makeView(ArrayBuffer *buffer, uint32_t byteOffset, uint32_t length, se::Object::TypedArrayType type) {
    using Element = typename ArrayT::value_type;
    const uint64_t byteLength = static_cast<uint64_t>(length) * sizeof(Element);
    OX_FAIL_IF(!buffer || byteOffset % sizeof(Element) != 0 || byteOffset + byteLength > buffer->byteLength(), {},
               "SubModel: a view of %u elements at byte %u does not fit its %u-byte block", length, byteOffset,
               buffer ? buffer->byteLength() : 0U);
    TypedArray view{std::in_place_type<ArrayT>};
    auto &typed = std::get<ArrayT>(view);
    se::Object *script = buffer->getJSArrayBuffer()
                             ? se::Object::createTypedArrayWithBuffer(type, buffer->getJSArrayBuffer(), byteOffset,
                                                                      static_cast<size_t>(byteLength))
                             : nullptr;
    if (script) {
        typed.setScriptObject(script); // roots the view and shares the script buffer's bytes
        script->decRef();
    } else {
        typed = ArrayT(buffer, byteOffset, static_cast<uint32_t>(byteLength));
    }
    return view;
}

// A view whose bytes lie inside its buffer; views script hands in may claim more.
template <typename ArrayT>
bool inBuffer(const ArrayT &view, uint32_t elements) {
    return view.data() && view.length() >= elements && view.buffer() &&
           static_cast<uint64_t>(view.byteOffset()) + view.byteLength() <= view.buffer()->byteLength();
}

} // namespace

InstancedAttributeBlock::~InstancedAttributeBlock() = default;

TypedArray getTypedArrayConstructor(const gfx::FormatInfo &info, ArrayBuffer *buffer, uint32_t byteOffset,
                                    uint32_t length) {
    using T = se::Object::TypedArrayType;
    const uint32_t width = info.count ? info.size / info.count : 0;
    switch (info.type) {
        case gfx::FormatType::UNORM:
        case gfx::FormatType::UINT:
            if (width == 1) return makeView<Uint8Array>(buffer, byteOffset, length, T::UINT8);
            if (width == 2) return makeView<Uint16Array>(buffer, byteOffset, length, T::UINT16);
            if (width == 4) return makeView<Uint32Array>(buffer, byteOffset, length, T::UINT32);
            break;
        case gfx::FormatType::SNORM:
        case gfx::FormatType::INT:
            if (width == 1) return makeView<Int8Array>(buffer, byteOffset, length, T::INT8);
            if (width == 2) return makeView<Int16Array>(buffer, byteOffset, length, T::INT16);
            if (width == 4) return makeView<Int32Array>(buffer, byteOffset, length, T::INT32);
            break;
        default:
            // Half floats keep their own two bytes per component instead of a float view past them.
            if (width == 2) return makeView<Uint16Array>(buffer, byteOffset, length, T::UINT16);
            break;
    }
    return makeView<Float32Array>(buffer, byteOffset, length, T::FLOAT32);
}

void SubModel::updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes) {
    _instancedWorldMatrixIndex = -1;
    _instancedSHIndex = -1;
    Pass *first = _passes && !_passes->empty() ? _passes->front().get() : nullptr;
    OX_FAIL_IF(!first, , "SubModel: instanced attributes need a pass");
    gfx::Device *device = first->getDevice();
    if (!device || !device->hasFeature(INSTANCED_ARRAYS)) return;

    auto formatOf = [](const gfx::Attribute &a) -> const gfx::FormatInfo * {
        const auto index = static_cast<size_t>(a.format);
        return index < gfx::GFX_FORMAT_INFOS.size() ? &gfx::GFX_FORMAT_INFOS[index] : nullptr;
    };
    uint64_t size = 0;
    for (const gfx::Attribute &a : attributes) {
        const gfx::FormatInfo *info = formatOf(a);
        if (a.isInstanced && info) size += info->size;
    }
    if (size > 0xFFFFFFFFULL) return;
    InstancedAttributeBlock &block = _instancedAttributeBlock;
    IntrusivePtr<ArrayBuffer> bytes(new ArrayBuffer(static_cast<uint32_t>(size)));
    block.attributes.clear();
    block.views.clear();
    block.buffer = Uint8Array();
    TypedArray whole = makeView<Uint8Array>(bytes, 0, bytes->byteLength(), se::Object::TypedArrayType::UINT8);
    if (auto *u8 = std::get_if<Uint8Array>(&whole)) block.buffer = std::move(*u8);
    block.attributes.reserve(attributes.size());
    block.views.reserve(attributes.size());

    uint32_t offset = 0;
    for (const gfx::Attribute &a : attributes) {
        const gfx::FormatInfo *info = formatOf(a);
        if (!a.isInstanced || !info) continue;
        gfx::Attribute copy;
        copy.name = a.name;
        copy.format = a.format;
        copy.isNormalized = a.isNormalized;
        copy.location = a.location;
        block.attributes.push_back(std::move(copy));
        block.views.push_back(getTypedArrayConstructor(*info, bytes, offset, info->count));
        offset += info->size;
    }
    if (first->getBatchingScheme() == 1) {
        if (PassInstancedBuffer *instanced = first->getInstancedBuffer(0)) instanced->destroy();
    }
    _instancedWorldMatrixIndex = getInstancedAttributeIndex("a_matWorld0");
    _instancedSHIndex = getInstancedAttributeIndex("a_sh_linear_const_r");
}

int32_t SubModel::getInstancedAttributeIndex(const std::string &name) const {
    const auto &attributes = _instancedAttributeBlock.attributes;
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

bool SubModel::threeFloatViews(int32_t index, Float32Array *views[3]) {
    auto &all = _instancedAttributeBlock.views;
    if (index < 0 || static_cast<size_t>(index) + 3 > all.size()) return false;
    for (int k = 0; k < 3; ++k) {
        views[k] = std::get_if<Float32Array>(&all[static_cast<size_t>(index) + k]);
        if (!views[k] || !inBuffer(*views[k], 4)) return false;
    }
    return true;
}

void SubModel::updateInstancedWorldMatrix(const Mat4 &matrix, int32_t index) {
    Float32Array *views[3];
    OX_WARN_FAIL_IF(!threeFloatViews(index, views), ,
                    "SubModel: no three float views at instanced attribute %d for the world matrix", index);
    const float *m = matrix.m;
    for (int k = 0; k < 3; ++k) {
        const float row[4] = {m[4 * k], m[4 * k + 1], m[4 * k + 2], m[12 + k]};
        std::memcpy(views[k]->data(), row, sizeof(row));
    }
}

void SubModel::updateInstancedSH(const Float32Array &data, int32_t index) {
    if (index == -1 || index == -2 || index == -3) return;
    OX_WARN_FAIL_IF(!inBuffer(data, SH_FLOATS), , "SubModel: spherical harmonics need %u floats", SH_FLOATS);
    Float32Array *views[3];
    OX_WARN_FAIL_IF(!threeFloatViews(index, views), ,
                    "SubModel: no three float views at instanced attribute %d for spherical harmonics", index);
    for (int k = 0; k < 3; ++k) std::memcpy(views[k]->data(), data.data() + 4 * k, 4 * sizeof(float));
}

void SubModel::setInstancedAttribute(const std::string &name, const TypedArray &value) {
    auto &attributes = _instancedAttributeBlock.attributes;
    auto &views = _instancedAttributeBlock.views;
    for (size_t i = 0; i < attributes.size() && i < views.size(); ++i) {
        if (attributes[i].name != name) continue;
        const auto format = static_cast<size_t>(attributes[i].format);
        if (format >= gfx::GFX_FORMAT_INFOS.size()) continue;
        const auto type = gfx::GFX_FORMAT_INFOS[format].type;
        if (type == gfx::FormatType::NONE) continue;
        // At most the view's length: a longer value is cut, never written past the attribute.
        std::visit(
            [&](const auto &source) {
                using S = std::decay_t<decltype(source)>;
                if constexpr (!std::is_same_v<S, std::monostate>) {
                    const uint32_t available = inBuffer(source, 0) ? source.length() : 0;
                    const uint32_t count = std::min(available, getTypedArrayLength(views[i]));
                    for (uint32_t e = 0; e < count; ++e) {
                        setTypedArrayValue(views[i], e, TypedArrayElementType(source.data()[e]));
                    }
                }
            },
            value);
    }
}

} // namespace ox::scene
