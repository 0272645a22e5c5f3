#pragma once

// What the middleware binding module adds to the shared conversions: script functions as the
// texture and shared-buffer callbacks, the engine texture a middleware texture wraps (an object
// or a handle script was given), typed arrays as results, and the end of the process-wide
// manager with the script objects that named it.

#include <cstdint>
#include <memory>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_extension_conversions.h"
#include "core/assets/TextureBase.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/SharedBufferManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"

namespace ox::middleware::bind {

// Callback arguments convert as every callback setter's does: undefined and null remove the
// callback, a function is kept rooted while the callback lives.
using FunctionArg = ox::bindgen::ScriptFunction;

// The callbacks call the function with the receiver's script object as this (undefined when it
// has none now) and clear a script exception.
Texture2D::TexParamCallback texParamCallbackOf(const FunctionArg &f, Texture2D *texture);
std::function<void()> resizeCallbackOf(const FunctionArg &f, SharedBufferManager *manager);

// A value that names no native object native code may take as an untyped pointer: writes the
// void-pointer warning and gives false.
bool warnVoidPointer();

// The engine texture: a script texture object (null and undefined give none), or a number that
// getRealTexture handed out for a texture still held. Any other value, and any other number, is
// refused with the void-pointer warning: script never hands native code an address.
struct RealTextureArg {
    TextureBase *texture{nullptr};
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, RealTextureArg *to, se::Object *ctx = nullptr); // NOLINT
bool retRealTexture(se::Value &to, TextureBase *texture);

bool attachSharedBufferManager(se::State &s, int32_t type);
bool retArray(se::Value &to, se::Object *array);
// A manager's shared-buffer manager as a script object that keeps the manager's script object
// alive: a manager script made must not end while script still reaches into it.
bool retSubManager(se::State &s, SharedBufferManager *manager);
// A buffer position from script: negative, fractional past the int range or NaN gives one no
// list reaches.
int bufferIndex(double position);
// Ends the process-wide manager; the script objects made for it and its two shared-buffer
// managers lose their native object first, so none reaches the ended manager.
void destroyInstance();

} // namespace ox::middleware::bind
