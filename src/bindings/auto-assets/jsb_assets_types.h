#pragma once

// The engine types the generated assets module names in its declarations.

#include <optional>
#include <string>

#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/conversions/jsb_conversions.h"
#include "bindings/conversions/jsb_conversions_geometry.h"
#include "bindings/conversions/jsb_conversions_macros.h"
#include "bindings/conversions/jsb_conversions_material.h"
#include "core/NativeDep.h"
#include "core/assets/Asset.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/EffectAsset.h"
#include "core/assets/EffectRecords.h"
#include "core/assets/ImageAsset.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshDynamic.h"
#include "core/assets/MeshGeometry.h"
#include "core/assets/MeshStruct.h"
#include "core/assets/MeshUtils.h"
#include "core/assets/Primitives.h"
#include "core/assets/RenderTexture.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/assets/SimpleAssets.h"
#include "core/assets/Skeleton.h"
#include "core/assets/Texture2D.h"
#include "core/assets/TextureCube.h"
#include "scene/Material.h"
#include "3d/MorphRendering.h"

namespace ox {

// The module declares conversions of its records in this namespace; the engine-wide ones stay
// visible beside them.
using ::nativevalue_to_se;
using ::sevalue_to_native;

// The error record script receives from asset operations that report one.
struct Error {
    std::optional<std::string> msg;
};

using VertexIdChannel = RenderingSubMesh::VertexIdChannel;

// The class on which script reaches the mesh functions; it holds nothing.
struct MeshUtilsClass {};

} // namespace ox
