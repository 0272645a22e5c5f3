#include "bindings/auto/jsb_assets_manual_auto.h"

#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_gfx_conversions.h"
#include "bindings/auto-assets/jsb_assets_conversions.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/manual/internal/ScriptEvents.h"
#include "core/ArrayBuffer.h"
#include "core/assets/ImageAsset.h"
#include "core/assets/SimpleTexture.h"
#include "scene/Material.h"

namespace ox::assets_manual {

using ox::jsb_internal::forwardTo;

template <typename T>
T *nativeOf(se::State &s) {
    return static_cast<T *>(s.nativeThis());
}

// setData(bytes): the pixels of an ArrayBuffer or of a typed array's view, with their length;
// the image holds the script buffer while it names its bytes. Anything else is refused, so no
// number or foreign object is ever taken for an address.
bool js_assets_ImageAsset_setData(se::State &s) { // NOLINT(readability-identifier-naming)
    const char *name = "js_assets_ImageAsset_setData";
    auto *image = nativeOf<ox::ImageAsset>(s);
    JSB_CHECK(image, name, "Invalid Native Object");
    const auto &args = s.argList();
    if (args.size() != 1) return JSB_REPORT_ARGC(args.size(), 1), false;
    JSB_CHECK(args[0].isObject(), name, "Error processing arguments");
    se::Object *data = args[0].toObject();
    se::Value buffer(data);
    uint32_t offset = 0;
    uint32_t length = 0;
    if (data->isTypedArray()) {
        JSB_CHECK(data->getTypedArrayView(&buffer, &offset, &length), name, "Error processing arguments");
    } else {
        uint8_t *bytes = nullptr;
        size_t size = 0;
        JSB_CHECK(data->isArrayBuffer() && data->getArrayBufferData(&bytes, &size) && size <= UINT32_MAX, name,
                  "Error processing arguments");
        length = static_cast<uint32_t>(size);
    }
    ox::IntrusivePtr<ox::ArrayBuffer> held(new ox::ArrayBuffer());
    held->setJSArrayBuffer(buffer.toObject());
    image->setData(held, offset, length);
    return true;
}

bool js_assets_SimpleTexture_registerListeners(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *texture = nativeOf<ox::SimpleTexture>(s);
    JSB_CHECK(texture, "js_assets_SimpleTexture_registerListeners", "Invalid Native Object");
    forwardTo<ox::SimpleTexture::TextureUpdated>(texture, s.nativeThis(), s.receiver(), "_onGFXTextureUpdated");
    forwardTo<ox::SimpleTexture::AfterAssignImage>(texture, s.nativeThis(), s.receiver(), "_onAfterAssignImage");
    return true;
}

bool js_assets_TextureBase_registerGFXSamplerUpdatedListener(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *texture = nativeOf<ox::TextureBase>(s);
    JSB_CHECK(texture, "js_assets_TextureBase_registerGFXSamplerUpdatedListener", "Invalid Native Object");
    forwardTo<ox::TextureBase::SamplerUpdated>(texture, s.nativeThis(), s.receiver(), "_onGFXSamplerUpdated");
    return true;
}

bool js_assets_Material_registerPassesUpdatedListener(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *material = nativeOf<ox::Material>(s);
    JSB_CHECK(material, "js_assets_Material_registerPassesUpdatedListener", "Invalid Native Object");
    forwardTo<ox::Material::PassesUpdated>(material, s.nativeThis(), s.receiver(), "_onPassesUpdated");
    return true;
}

} // namespace ox::assets_manual
