#pragma once

// The uniform members the engine writes itself every frame (camera, lighting, shadow and pass
// constants). Their IDs are looked up by name once per layout graph, and again only when its
// uniform names change, so the per-frame writes go by ID.

#include <array>
#include <cstdint>

namespace ox {
class Mat4;
}

namespace ox::render {

struct LayoutGraphData;
struct RenderData;

#define OX_BUILTIN_UNIFORMS(X)                                                                              \
    X(MatView, "ox_matView") X(MatViewInv, "ox_matViewInv") X(MatProj, "ox_matProj")                       \
    X(MatProjInv, "ox_matProjInv") X(MatViewProj, "ox_matViewProj") X(MatViewProjInv, "ox_matViewProjInv") \
    X(CameraPos, "ox_cameraPos") X(SurfaceTransform, "ox_surfaceTransform") X(ScreenScale, "ox_screenScale") \
    X(Exposure, "ox_exposure") X(MainLitDir, "ox_mainLitDir") X(MainLitColor, "ox_mainLitColor")           \
    X(AmbientSky, "ox_ambientSky") X(AmbientGround, "ox_ambientGround") X(FogColor, "ox_fogColor")         \
    X(FogBase, "ox_fogBase") X(FogAdd, "ox_fogAdd") X(NearFar, "ox_nearFar") X(ViewPort, "ox_viewPort")     \
    X(MatLightView, "ox_matLightView") X(MatLightViewProj, "ox_matLightViewProj")                          \
    X(ShadowProjDepthInfo, "ox_shadowProjDepthInfo") X(ShadowProjInfo, "ox_shadowProjInfo")                \
    X(ShadowInvProjDepthInfo, "ox_shadowInvProjDepthInfo") X(ShadowNFLSInfo, "ox_shadowNFLSInfo")          \
    X(ShadowLPNNInfo, "ox_shadowLPNNInfo") X(ShadowWHPBInfo, "ox_shadowWHPBInfo")                          \
    X(ShadowColor, "ox_shadowColor") X(PlanarNDInfo, "ox_planarNDInfo") X(CsmViewDir0, "ox_csmViewDir0")   \
    X(CsmViewDir1, "ox_csmViewDir1") X(CsmViewDir2, "ox_csmViewDir2") X(CsmAtlas, "ox_csmAtlas")           \
    X(CsmProjDepthInfo, "ox_csmProjDepthInfo") X(CsmProjInfo, "ox_csmProjInfo")                            \
    X(MatCSMViewProj, "ox_matCSMViewProj") X(CsmSplitsInfo, "ox_csmSplitsInfo") X(Time, "ox_time")         \
    X(ScreenSize, "ox_screenSize") X(NativeSize, "ox_nativeSize") X(DebugViewMode, "ox_debug_view_mode")

enum class BuiltinUniform : uint8_t {
#define OX_BUILTIN_UNIFORM_ENUM(Name, text) Name,
    OX_BUILTIN_UNIFORMS(OX_BUILTIN_UNIFORM_ENUM)
#undef OX_BUILTIN_UNIFORM_ENUM
        Count
};

// How gathered values reach a record: ADD keeps the record's other values; REPLACE leaves it
// holding exactly these, rewriting the bytes of the values it already has in place (a record of
// only these values, written again every frame, keeps its storage).
enum class BuiltinStore : uint8_t { ADD, REPLACE };

// Built-in values gathered for one vertex and stored together: a vertex's values are kept sorted
// by uniform ID, and storing them in that order appends instead of inserting between them. A value
// written twice keeps the last; names the layout graph lacks are dropped.
class BuiltinValues {
public:
    explicit BuiltinValues(const LayoutGraphData &lg) : _lg(lg) {}
    void vec4(BuiltinUniform uniform, float x, float y, float z, float w);
    void mat4(BuiltinUniform uniform, const Mat4 &value);
    void storeInto(RenderData &data, BuiltinStore how = BuiltinStore::ADD) const;

private:
    static constexpr size_t COUNT = static_cast<size_t>(BuiltinUniform::Count);
    // The floats of the uniform's value, marking it written on its first write.
    float *slot(BuiltinUniform uniform, uint8_t floats);

    const LayoutGraphData &_lg;
    // A frame writes a handful of the uniforms: only the written ones are visited when storing,
    // and only their floats are ever read.
    std::array<uint8_t, COUNT> _floats{}; // 0: not written
    std::array<uint8_t, COUNT> _written;  // the first _count entries: uniforms in the order first written
    uint32_t _count{0};
    float _v[COUNT][16];
};

// The member's name, as shaders declare it.
const char *builtinUniformName(BuiltinUniform uniform);
// The member's ID in the layout graph, or 0xFFFFFFFF when the graph has no such uniform.
uint32_t builtinUniformID(const LayoutGraphData &lg, BuiltinUniform uniform);

} // namespace ox::render
