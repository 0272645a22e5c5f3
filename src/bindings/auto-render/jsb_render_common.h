#pragma once

// Render-common records to and from plain script objects whose property names are the field
// names. A property that is absent, undefined or null keeps the field's value; one of the wrong
// kind fails the conversion and keeps the field too, and the other properties are still read.

#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"

namespace se {
class Object;
class Value;
} // namespace se

// NOLINTBEGIN(readability-identifier-naming)
bool sevalue_to_native(const se::Value &from, ox::render::LightInfo *to, se::Object *ctx);
bool sevalue_to_native(const se::Value &from, ox::render::ResolvePair *to, se::Object *ctx);
bool sevalue_to_native(const se::Value &from, ox::render::CopyPair *to, se::Object *ctx);
bool sevalue_to_native(const se::Value &from, ox::render::UploadPair *to, se::Object *ctx);
bool sevalue_to_native(const se::Value &from, ox::render::MovePair *to, se::Object *ctx);

bool nativevalue_to_se(const ox::render::LightInfo &from, se::Value &to, se::Object *ctx);
bool nativevalue_to_se(const ox::render::ResolvePair &from, se::Value &to, se::Object *ctx);
bool nativevalue_to_se(const ox::render::CopyPair &from, se::Value &to, se::Object *ctx);
bool nativevalue_to_se(const ox::render::UploadPair &from, se::Value &to, se::Object *ctx);
bool nativevalue_to_se(const ox::render::MovePair &from, se::Value &to, se::Object *ctx);
// NOLINTEND(readability-identifier-naming)
