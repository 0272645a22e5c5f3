#include "bindings/manual/jsb_module_register.h"

#include <array>

#include "base/DeferredReleasePool.h"
#include "bindings/auto/jsb_2d_auto.h"
#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_assets_manual_auto.h"
#include "bindings/auto/jsb_audio_auto.h"
#include "bindings/auto/jsb_audio_manual_auto.h"
#include "bindings/auto/jsb_dop_auto.h"
#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/auto/jsb_dragonbones_manual_auto.h"
#include "bindings/auto/jsb_editor_support_auto.h"
#include "bindings/auto/jsb_extension_auto.h"
#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_geometry_manual_auto.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gfx_manual_auto.h"
#include "bindings/auto/jsb_gi_auto.h"
#include "bindings/auto/jsb_network_auto.h"
#include "bindings/auto/jsb_network_manual_auto.h"
#include "bindings/auto/jsb_objc_bridge_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_orvix_manual_auto.h"
#include "bindings/auto/jsb_pipeline_auto.h"
#include "bindings/auto/jsb_render_auto.h"
#include "bindings/auto/jsb_scene_auto.h"
#include "bindings/auto/jsb_scene_manual_auto.h"
#include "bindings/auto/jsb_script_native_bridge_auto.h"
#include "bindings/auto/jsb_socketio_auto.h"
#include "bindings/auto/jsb_spine_auto.h"
#include "bindings/auto/jsb_pipeline_manual_auto.h"
#include "bindings/auto/jsb_spine_manual_auto.h"
#include "bindings/auto/jsb_websocket_auto.h"
#include "bindings/auto/jsb_xmlhttprequest_auto.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "bindings/manual/jsb_global.h"
#include "bindings/manual/jsb_platform.h"

namespace ox::jsb_internal {

// The binding modules in the order they must register: classes of later modules take their
// script parents from earlier ones. A place whose module is not part of this build yet holds
// nullptr and is passed over; it is filled when that module lands.
const std::array<ModulePlace, MODULE_PLACE_COUNT> &modulePlaces() {
    static const std::array<ModulePlace, MODULE_PLACE_COUNT> places{{
        {"jsb_register_global_variables", jsb_register_global_variables},
        {"register_all_orvix", register_all_orvix},
        {"register_all_orvix_manual", register_all_orvix_manual},
        {"register_platform_bindings", register_platform_bindings},
        {"register_all_gfx", register_all_gfx},
        {"register_all_gfx_manual", register_all_gfx_manual},
        {"register_all_network", register_all_network},
        {"register_all_network_manual", register_all_network_manual},
        {"register_all_xmlhttprequest", register_all_xmlhttprequest},
        {"register_all_extension", register_all_extension},
        {"register_all_dop", register_all_dop_bindings},
        {"register_all_assets", register_all_assets},
        {"register_all_assets_manual", register_all_assets_manual},
        {"register_all_pipeline", register_all_pipeline},
        {"register_all_pipeline_manual", register_all_pipeline_manual},
        {"register_all_geometry", register_all_geometry},
        {"register_all_geometry_manual", register_all_geometry_manual},
        {"register_all_scene", register_all_scene},
        {"register_all_gi", register_all_gi},
        {"register_all_scene_manual", register_all_scene_manual},
        {"register_all_render", register_all_render},
        {"register_all_2d", register_all_2d},
        {"register_javascript_objc_bridge", register_javascript_objc_bridge},
        {"register_script_native_bridge", register_script_native_bridge},
        {"register_all_audio", register_all_audio},
        {"register_all_audio_manual", register_all_audio_manual},
        {"register_all_websocket", register_all_websocket},
        {"register_all_socketio", register_all_socketio},
        {"register_all_editor_support", register_all_editor_support},
        {"register_all_spine", register_all_spine},
        {"register_all_spine_manual", register_all_spine_manual},
        {"register_all_dragonbones", register_all_dragonbones},
        {"register_all_dragonbones_manual", register_all_dragonbones_manual},
    }};
    return places;
}

void addModuleCleanupHooks(se::ScriptEngine *se) {
    se->addBeforeCleanupHook([se] {
        se->garbageCollect();
        ox::DeferredReleasePool::clear();
        se->garbageCollect();
        ox::DeferredReleasePool::clear();
    });
    se->addAfterCleanupHook([] {
        ox::DeferredReleasePool::clear();
        JSBClassType::jsbClassTypeMap.clear();
    });
}

} // namespace ox::jsb_internal

void jsb_register_all_modules() { // NOLINT(readability-identifier-naming)
    se::ScriptEngine *se = se::ScriptEngine::getInstance();
    if (!se) return;
    ox::jsb_internal::addModuleCleanupHooks(se);
    for (const auto &place : ox::jsb_internal::modulePlaces()) {
        if (place.registrar) se->addRegisterCallback(place.registrar);
    }
}
