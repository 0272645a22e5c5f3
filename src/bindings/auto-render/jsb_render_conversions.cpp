#include "bindings/auto-render/jsb_render_conversions.h"

#include <cmath>
#include <exception>

#include "base/Log.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_render_graph_pipeline.h"
#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/LogWithTag.h"

namespace ox::rbind {

bool attachNew(se::Value &to, se::Class *cls, se::PrivateObjectBase *holder, const char *type, bool lookedUp) {
    se::Object *obj = nullptr;
    if (cls && holder) {
        obj = lookedUp ? se::Object::createObjectWithClass(cls) : se::Object::createWithOwnedPrivate(cls, holder);
    }
    if (!obj) {
        delete holder;
        se::logWithTag(LogLevel::ERROR, "E/", "render: no script object for type %s", type);
        to.setUndefined();
        return false;
    }
    to.setObject(obj, true);
    if (lookedUp) obj->setPrivateObject(holder);
    se::conversions::runScriptCtor(cls, obj);
    return true;
}

bool pairElement(const se::Value &from, render::ResolvePair *to) { return ::sevalue_to_native(from, to, nullptr); }
bool pairElement(const se::Value &from, render::CopyPair *to) { return ::sevalue_to_native(from, to, nullptr); }
bool pairElement(const se::Value &from, render::UploadPair *to) { return ::sevalue_to_native(from, to, nullptr); }
bool pairElement(const se::Value &from, render::MovePair *to) { return ::sevalue_to_native(from, to, nullptr); }

bool sevalue_to_native(const se::Value &from, LightSelection *to, se::Object * /*ctx*/) {
    return ::sevalue_to_native(from, &to->value, nullptr);
}

bool sevalue_to_native(const se::Value &from, Version *to, se::Object * /*ctx*/) {
    if (from.isBigInt()) {
        to->v = from.toUint64();
        return true;
    }
    const double d = from.toDouble();
    if (!std::isfinite(d)) {
        to->v = 0;
        return true;
    }
    constexpr double TWO_TO_64 = 18446744073709551616.0;
    double wrapped = std::fmod(std::trunc(d), TWO_TO_64);
    if (wrapped < 0) wrapped += TWO_TO_64;
    to->v = wrapped >= TWO_TO_64 ? 0 : static_cast<uint64_t>(wrapped);
    return true;
}

bool sevalue_to_native(const se::Value &from, CommandName *to, se::Object * /*ctx*/) {
    if (from.isString()) {
        to->text = from.toString();
    } else {
        to->text.clear();
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, BufferDescription *to, se::Object *ctx) {
    if (!gfx::sevalue_to_native(from, &to->value, ctx)) to->value = gfx::BufferInfo();
    return true;
}

bool sevalue_to_native(const se::Value &from, ArrayBufferArg *to, se::Object * /*ctx*/) {
    return ::sevalue_to_native(from, &to->ptr, nullptr);
}

bool sevalue_to_native(const se::Value &from, LayoutBytes *to, se::Object * /*ctx*/) {
    return ::sevalue_to_native(from, &to->bytes, nullptr);
}

render::RenderingModule *factoryInit(gfx::Device *device, const std::vector<unsigned char> &bytes) {
    // The program library builds its layouts on the device at once.
    OX_FAIL_IF(!device, nullptr, "Factory.init: no device");
    try {
        return render::Factory::init(device, bytes);
    } catch (const std::exception &error) {
        OX_LOGE("Factory.init: the layout graph was refused (%s)", error.what());
    } catch (...) {
        OX_LOGE("Factory.init: the layout graph was refused");
    }
    return nullptr;
}

void factoryDestroy(render::RenderingModule *module) {
    // Nothing names no module: the active module and pipeline stay.
    if (module) render::Factory::destroy(module);
}

void installRootPipelineConversion() {
    bindgen::setRenderGraphPipelineConversion([](se::Value &to, render::Pipeline *pipeline) {
        return retUnowned(to, pipeline);
    });
}

} // namespace ox::rbind
