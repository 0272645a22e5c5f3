#pragma once

// Conversions between script values and engine values. sevalue_to_native reads a script value
// into a native target; nativevalue_to_se writes a native value into a script value. Both
// return true on success; the context object is passed along for conversions that need it.
// Reading is lenient about members (an absent property is reported and leaves the member as it
// was) and strict about kinds (a value of the wrong kind fails).

#include <cstdint>
#include <string>
#include <vector>

#include "base/Data.h"
#include "base/Value.h"
#include "bindings/conversions/jsb_conversions_report.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"
#include "core/ArrayBuffer.h"
#include "core/NativeDep.h"
#include "core/TypedArray.h"
#include "math/Color.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"

// NOLINTBEGIN(readability-identifier-naming)

// Math values: an instance of the bound class of the same type is copied whole; any other
// object is read member by member.
bool sevalue_to_native(const se::Value &from, ox::Vec2 *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Vec3 *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Vec4 *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Quaternion *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Color *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Size *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Rect *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::gfx::Rect *to, se::Object *ctx = nullptr);
// Matrices: a bound instance, an object with "m00".."m08" / "m00".."m15", or a Float32Array of at
// least 9 / 16 elements.
bool sevalue_to_native(const se::Value &from, ox::Mat3 *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Mat4 *to, se::Object *ctx = nullptr);

// Variant values and their containers.
bool sevalue_to_native(const se::Value &from, ox::Value *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::ValueMap *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::ValueMapIntKey *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::ValueVector *to, se::Object *ctx = nullptr);
// A call's argument list, all or nothing.
bool sevalue_to_native(const se::ValueList &from, ox::ValueVector *to, se::Object *ctx = nullptr);
// An array read all or nothing: the first element that fails empties the list.
bool seval_to_ValueVector(const se::Value &from, ox::ValueVector *to);

// Lists: an array element by element (failed elements keep their default), numeric lists also
// from a typed array's bytes as stored.
bool sevalue_to_native(const se::Value &from, std::vector<int32_t> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<float> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<std::string> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<ox::Vec3> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<bool> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, std::vector<uint8_t> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::Data *to, se::Object *ctx = nullptr);

bool nativevalue_to_se(const ox::Value &from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const ox::ValueMap &from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const ox::ValueVector &from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const ox::ValueMapIntKey &from, se::Value *to, se::Object *ctx = nullptr);
// All-or-nothing writers: the first value that cannot be converted leaves undefined and fails.
bool nativevalue_to_se_strict(const ox::ValueVector &from, se::Value *to);
bool nativevalue_to_se_strict(const ox::ValueMapIntKey &from, se::Value *to);
// A Uint8Array over a copy of the bytes; a null buffer gives null.
bool nativevalue_to_se(const ox::Data &from, se::Value *to, se::Object *ctx = nullptr);
// An ArrayBuffer holding a copy of the bytes; a null buffer gives an empty one.
bool nativevalue_to_se_arraybuffer(const ox::Data &from, se::Value *to);

// Shared memory. An existing native buffer is bound to a script ArrayBuffer; a new one is made
// for an ArrayBuffer or for a typed array's whole buffer, and lives until the end of the frame
// unless the receiver takes a reference.
bool sevalue_to_native(const se::Value &from, ox::ArrayBuffer *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::ArrayBuffer **to, se::Object *ctx = nullptr);
// The buffer's script object (not rooted); null for a null buffer.
bool nativevalue_to_se(ox::ArrayBuffer *from, se::Value *to, se::Object *ctx = nullptr);
// An empty variant takes the element type of the script array (none for Uint8ClampedArray); a
// variant that already holds one keeps it and binds to the script array's bytes.
bool sevalue_to_native(const se::Value &from, ox::TypedArray *to, se::Object *ctx = nullptr);
// Binds the index list it already holds; an empty one stays empty.
bool sevalue_to_native(const se::Value &from, ox::IBArray *to, se::Object *ctx = nullptr);

// Records as plain objects.
bool nativevalue_to_se(const ox::gfx::FormatInfo *from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const ox::gfx::Rect &from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const ox::NativeDep &from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se_point(const ox::Vec2 &from, se::Value *to);

// NOLINTEND(readability-identifier-naming)

#include "bindings/conversions/jsb_conversions_pointer.h"
#include "bindings/conversions/jsb_conversions_geometry.h"
