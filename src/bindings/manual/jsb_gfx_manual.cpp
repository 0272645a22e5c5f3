#include "bindings/auto/jsb_gfx_manual_auto.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <v8.h>

#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gfx_conversions.h"
#include "bindings/auto/jsb_record_fields.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "bindings/manual/internal/ScriptArgs.h"

namespace ox::gfx_manual {

using ox::gfx::BufferTextureCopy;

// The second argument of createBuffer, createTexture and initialize: the view description for
// true and for any number but 0 (NaN included), the plain one otherwise.
bool selectsView(const se::Value &flag) {
    if (flag.isNumber()) {
        const double d = flag.toDouble();
        return d != 0.0 || d != d;
    }
    return flag.isBoolean() && flag.toBoolean();
}

// The plain or the view description that the flag selects, converted before anything is made;
// a description that does not convert (a handle native code did not issue, a record naming an
// object that no longer exists) fails the call.
template <typename Plain, typename View>
struct Description {
    bool isView{false};
    Plain plain{};
    View view{};

    bool convert(const se::Value &info, const se::Value &flag) {
        isView = selectsView(flag);
        return isView ? ox::bindgen::writeField(info, &view) : ox::bindgen::writeField(info, &plain);
    }
    // What the object made from it holds of the device's memory (a view: nothing).
    uint64_t bytes() const { return isView ? ox::gfx::bind::bytesOf(view) : ox::gfx::bind::bytesOf(plain); }
    // A view of the object itself is no view: it is left as it was.
    template <typename T>
    void initialize(T *object) const {
        if (!isView) {
            object->initialize(plain);
        } else if (viewed(view) != object) {
            object->initialize(view);
        }
    }

private:
    static const void *viewed(const ox::gfx::BufferViewInfo &v) { return v.buffer; }
    static const void *viewed(const ox::gfx::TextureViewInfo &v) { return v.texture; }
};

// The bytes of an ArrayBuffer or a typed array's view.
struct Block {
    uint8_t *data{nullptr};
    size_t length{0};
};

// The script object a value holds, in the caller's handle scope: a borrowed argument's own handle
// (so that reading its bytes makes no native Object for it each frame), else its Object's.
v8::Local<v8::Object> scriptObjectOf(const se::Value &v) {
    if (v.isBorrowed()) return se::borrowedHandle(v).As<v8::Object>();
    se::Object *obj = v.toObject();
    return obj ? obj->_getJSObject() : v8::Local<v8::Object>();
}

bool blockOfHandle(v8::Local<v8::Value> value, Block *out, const char **error) {
    *error = "Error processing arguments";
    if (value.IsEmpty() || !value->IsObject()) return false;
    if (value->IsArrayBuffer()) {
        v8::Local<v8::ArrayBuffer> buffer = value.As<v8::ArrayBuffer>();
        out->data = static_cast<uint8_t *>(buffer->Data());
        out->length = buffer->ByteLength();
        return true;
    }
    if (value->IsTypedArray()) {
        *error = "getTypedArrayData failed!";
        return se::Object::typedArrayDataOf(value.As<v8::Object>(), &out->data, &out->length);
    }
    return false;
}

bool blockOf(const se::Value &v, Block *out, const char **error) {
    *error = "Error processing arguments";
    if (!v.isObject()) return false;
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    return blockOfHandle(scriptObjectOf(v), out, error);
}

// Bytes a region reads from or writes to its block, or nothing when the region is larger than
// any texture (so its size cannot be computed without overflow).
constexpr uint64_t MAX_REGION_TEXELS = uint64_t{1} << 26;
bool regionBytes(const BufferTextureCopy &r, ox::gfx::Format format, uint64_t *bytes) {
    const uint32_t width = r.buffStride ? r.buffStride : r.texExtent.width;
    const uint32_t height = r.buffTexHeight ? r.buffTexHeight : r.texExtent.height;
    if (uint64_t{width} * height > MAX_REGION_TEXELS) return false;
    const uint64_t slice = ox::gfx::formatSize(format, width, height, 1);
    *bytes = r.buffOffset + slice * r.texExtent.depth * r.texSubres.layerCount;
    return true;
}

// Blocks and regions of an upload or read-back: every region names a block given by script and
// fits inside it, so the device never reads or writes past script memory.
// `notAnObject` is what a block list that is no object reports.
bool gatherCopy(const se::Value &blocksArg, ox::gfx::Texture *texture, const se::Value &regionsArg,
                std::vector<uint8_t *> *blocks, std::vector<BufferTextureCopy> *regions, const char *name,
                const char *notAnObject) {
    v8::Isolate *isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    JSB_CHECK(blocksArg.isObject(), name, "%s", notAnObject);
    // The list and its blocks are read through their handles: no native Object is made for them.
    const v8::Local<v8::Object> array = scriptObjectOf(blocksArg);
    JSB_CHECK(!array.IsEmpty() && array->IsArray(), name, "Buffers must be an array!");
    JSB_CHECK(texture, name, "Error processing arguments");
    JSB_CHECK(ox::bindgen::writeField(regionsArg, regions), name, "Error processing arguments");
    const uint32_t count = array.As<v8::Array>()->Length();
    JSB_CHECK(count >= regions->size(), name, "Error processing arguments");
    blocks->assign(regions->size(), nullptr);
    const v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // Also the message when reading an element throws, before its block is looked at.
    const char *error = "Error processing arguments";
    for (size_t i = 0; i < regions->size(); ++i) {
        Block block;
        v8::Local<v8::Value> element;
        JSB_CHECK(array->Get(context, static_cast<uint32_t>(i)).ToLocal(&element) && blockOfHandle(element, &block, &error),
                  name, "%s", error);
        uint64_t need = 0;
        JSB_CHECK(regionBytes((*regions)[i], texture->getFormat(), &need) && need <= block.length, name,
                  "region %u needs more bytes than its buffer holds", static_cast<unsigned>(i));
        (*blocks)[i] = block.data;
    }
    return true;
}

template <typename T>
T *nativeOf(se::State &s) {
    return static_cast<T *>(s.nativeThis());
}

// An upload (blocks, texture, regions) or a read-back (texture, blocks, regions) by the device or
// a command buffer.
template <bool UPLOAD, typename Target>
bool copyWithTexture(se::State &s, const char *name, const char *notAnObject = "Buffers must be an array!") {
    const auto &args = s.argList();
    auto *target = nativeOf<Target>(s);
    JSB_CHECK(target, name, "Invalid Native Object");
    if (args.size() != 3) return JSB_REPORT_ARGC(args.size(), 3), false;
    const se::Value &textureArg = UPLOAD ? args[1] : args[0];
    const se::Value &blocksArg = UPLOAD ? args[0] : args[1];
    ox::gfx::Texture *texture = nullptr;
    JSB_CHECK(ox::bindgen::arg(textureArg, &texture), name, "Error processing arguments");
    std::vector<uint8_t *> blocks;
    std::vector<BufferTextureCopy> regions;
    if (!gatherCopy(blocksArg, texture, args[2], &blocks, &regions, name, notAnObject)) return false;
    const auto count = static_cast<uint32_t>(regions.size());
    if constexpr (UPLOAD) {
        target->copyBuffersToTexture(blocks.data(), texture, regions.data(), count);
    } else {
        target->copyTextureToBuffers(texture, blocks.data(), regions.data(), count);
    }
    return true;
}

bool js_gfx_Device_copyBuffersToTexture(se::State &s) { // NOLINT(readability-identifier-naming)
    return copyWithTexture<true, ox::gfx::Device>(s, "js_gfx_Device_copyBuffersToTexture");
}

bool js_gfx_Device_copyTextureToBuffers(se::State &s) { // NOLINT(readability-identifier-naming)
    return copyWithTexture<false, ox::gfx::Device>(s, "js_gfx_Device_copyTextureToBuffers");
}

// Images are uploaded from their bytes (ArrayBuffers or typed arrays), each checked like any
// other block: an object's native fields are never taken for an address.
bool js_gfx_Device_copyTexImagesToTexture(se::State &s) { // NOLINT(readability-identifier-naming)
    return copyWithTexture<true, ox::gfx::Device>(s, "js_gfx_Device_copyTexImagesToTexture", "Error processing arguments");
}

bool js_gfx_CommandBuffer_copyBuffersToTexture(se::State &s) { // NOLINT(readability-identifier-naming)
    return copyWithTexture<true, ox::gfx::CommandBuffer>(s, "js_gfx_CommandBuffer_copyBuffersToTexture");
}

// execute(commandBuffers, count): the count never exceeds the array, and every entry counted is
// a command buffer.
bool js_gfx_CommandBuffer_execute(se::State &s) { // NOLINT(readability-identifier-naming)
    const char *name = "js_gfx_CommandBuffer_execute";
    const auto &args = s.argList();
    auto *cmd = nativeOf<ox::gfx::CommandBuffer>(s);
    JSB_CHECK(cmd, name, "Invalid Native Object");
    if (args.size() != 2) return JSB_REPORT_ARGC(args.size(), 2), false;
    ox::bindgen::List<ox::gfx::CommandBuffer *> list;
    JSB_CHECK(ox::bindgen::arg(args[0], &list) && args[1].toUint32() <= list.size(), name,
              "Error processing arguments");
    cmd->execute(list.data(), args[1].toUint32());
    return true;
}

// updateBuffer(buffer, data): the whole block, whose length is known, goes to the buffer.
bool js_gfx_CommandBuffer_updateBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    const char *name = "js_gfx_CommandBuffer_updateBuffer";
    const auto &args = s.argList();
    auto *cmd = nativeOf<ox::gfx::CommandBuffer>(s);
    JSB_CHECK(cmd, name, "Invalid Native Object");
    if (args.size() != 2) return JSB_REPORT_ARGC(args.size(), 2), false;
    ox::gfx::Buffer *buffer = nullptr;
    JSB_CHECK(args[0].isObject() && ox::bindgen::arg(args[0], &buffer) && buffer, name, "Invalid Native Object");
    Block block;
    const char *error = nullptr;
    JSB_CHECK(blockOf(args[1], &block, &error), name, "%s", error);
    JSB_CHECK(block.length <= std::numeric_limits<uint32_t>::max(), name, "Error processing arguments");
    cmd->updateBuffer(buffer, block.data, static_cast<uint32_t>(block.length));
    return true;
}

// A new buffer or texture of the device, initialised from the description the flag selects.
template <typename Plain, typename View, typename Make>
bool createResource(se::State &s, const char *name, const char *scriptMember, Make make) {
    const auto &args = s.argList();
    auto *device = nativeOf<ox::gfx::Device>(s);
    JSB_CHECK(device, name, "Invalid Native Object");
    if (args.size() != 2) return ox::bindgen::noOverload(__FILE__, __LINE__, args.size());
    Description<Plain, View> description;
    JSB_CHECK(description.convert(args[0], args[1]), name, "Error processing arguments");
    // Past the budget script gets null, as from a device that cannot make the object.
    if (!ox::gfx::bind::fitsScriptBudget(nullptr, description.bytes(), scriptMember)) {
        s.result().setNull();
        return true;
    }
    auto *object = make(device);
    if (object) {
        description.initialize(object);
        ox::gfx::bind::chargeScriptBudget(object, description.bytes());
    }
    JSB_CHECK(ox::gfx::bind::retMade(s.result(), object), name, "Error processing arguments");
    return true;
}

// initialize(description, flag) on the buffer or texture behind this.
template <typename T, typename Plain, typename View>
bool initializeThis(se::State &s, const char *name, const char *scriptMember) {
    const auto &args = s.argList();
    auto *object = nativeOf<T>(s);
    JSB_CHECK(object, name, "Invalid Native Object");
    if (args.size() != 2) return ox::bindgen::noOverload(__FILE__, __LINE__, args.size());
    // The state rule of the generated members, for this hand-written one.
    if (const char *refused = ox::gfx::bind::stateRefusal(object, "initialize")) {
        return ox::bindgen::refuseStateMember(scriptMember, refused);
    }
    Description<Plain, View> description;
    JSB_CHECK(description.convert(args[0], args[1]), name, "Error processing arguments");
    if (!ox::gfx::bind::fitsScriptBudget(object, description.bytes(), scriptMember)) return true;
    description.initialize(object);
    ox::gfx::bind::chargeScriptBudget(object, description.bytes());
    return true;
}

bool js_gfx_Device_createBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    return createResource<ox::gfx::BufferInfo, ox::gfx::BufferViewInfo>(
        s, "js_gfx_Device_createBuffer", "gfx.Device.createBuffer", [](ox::gfx::Device *d) { return d->createBuffer(); });
}

bool js_gfx_Device_createTexture(se::State &s) { // NOLINT(readability-identifier-naming)
    return createResource<ox::gfx::TextureInfo, ox::gfx::TextureViewInfo>(
        s, "js_gfx_Device_createTexture", "gfx.Device.createTexture",
        [](ox::gfx::Device *d) { return d->createTexture(); });
}

bool js_gfx_Buffer_initialize(se::State &s) { // NOLINT(readability-identifier-naming)
    return initializeThis<ox::gfx::Buffer, ox::gfx::BufferInfo, ox::gfx::BufferViewInfo>(s, "js_gfx_Buffer_initialize",
                                                                                         "gfx.Buffer.initialize");
}

bool js_gfx_Texture_initialize(se::State &s) { // NOLINT(readability-identifier-naming)
    return initializeThis<ox::gfx::Texture, ox::gfx::TextureInfo, ox::gfx::TextureViewInfo>(
        s, "js_gfx_Texture_initialize", "gfx.Texture.initialize");
}

// update(data[, size]): a size past the data's bytes is refused, never read beyond the data.
bool js_gfx_GFXBuffer_update(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    auto *buffer = nativeOf<ox::gfx::Buffer>(s);
    JSB_CHECK(buffer, "js_gfx_GFXBuffer_update", "Invalid Native Object");
    if (args.size() != 1 && args.size() != 2) return JSB_REPORT_ARGC(args.size(), 1), false;
    Block block;
    const char *error = nullptr;
    JSB_CHECK(blockOf(args[0], &block, &error), "js_gfx_GFXBuffer_update", "%s", error);
    const uint64_t size = args.size() == 2 ? args[1].toUint32() : block.length;
    JSB_CHECK(size <= block.length && size <= std::numeric_limits<uint32_t>::max(), "js_gfx_GFXBuffer_update",
              "size %llu is past the %zu bytes given", static_cast<unsigned long long>(size), block.length);
    buffer->update(block.data, static_cast<uint32_t>(size));
    return true;
}

} // namespace ox::gfx_manual
