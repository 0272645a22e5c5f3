#pragma once

// What script sees of every builder: a named vertex that takes a custom behaviour and shader
// data (values, buffers, textures, samplers and the engine's built-in constants).

#include <cstdint>
#include <string>

namespace se {
class ScriptObjectStore;
} // namespace se
namespace ox {
class ArrayBuffer;
class Mat4;
class Quaternion;
class Vec2;
class Vec4;
namespace gfx {
struct Color;
class Buffer;
class Texture;
class Sampler;
} // namespace gfx
namespace scene {
class Camera;
class DirectionalLight;
class SphereLight;
class SpotLight;
class PointLight;
class RangedDirectionalLight;
} // namespace scene
} // namespace ox

namespace ox::render {

// The value and built-in constant operations, declared once for every class that offers them
// (the builders' setter and the pipeline's graph-wide values): PRE and POST wrap each one.
#define OX_RENDER_SETTER_OPERATIONS(PRE, POST)                                                                    \
    PRE void setMat4(const std::string &name, const Mat4 &mat) POST;                                              \
    PRE void setQuaternion(const std::string &name, const Quaternion &quat) POST;                                 \
    PRE void setColor(const std::string &name, const gfx::Color &color) POST;                                     \
    PRE void setVec4(const std::string &name, const Vec4 &vec) POST;                                              \
    PRE void setVec2(const std::string &name, const Vec2 &vec) POST;                                              \
    PRE void setFloat(const std::string &name, float v) POST;                                                     \
    PRE void setArrayBuffer(const std::string &name, const ArrayBuffer *arrayBuffer) POST;                        \
    PRE void setBuffer(const std::string &name, gfx::Buffer *buffer) POST;                                        \
    PRE void setTexture(const std::string &name, gfx::Texture *texture) POST;                                     \
    PRE void setSampler(const std::string &name, gfx::Sampler *sampler) POST;                                     \
    PRE void setBuiltinCameraConstants(const scene::Camera *camera) POST;                                         \
    PRE void setBuiltinDirectionalLightConstants(const scene::DirectionalLight *light, const scene::Camera *camera) \
        POST;                                                                                                     \
    PRE void setBuiltinSphereLightConstants(const scene::SphereLight *light, const scene::Camera *camera) POST;    \
    PRE void setBuiltinSpotLightConstants(const scene::SpotLight *light, const scene::Camera *camera) POST;        \
    PRE void setBuiltinPointLightConstants(const scene::PointLight *light, const scene::Camera *camera) POST;      \
    PRE void setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight *light,                \
                                                       const scene::Camera *camera) POST;                         \
    PRE void setBuiltinDirectionalLightFrustumConstants(const scene::Camera *camera,                              \
                                                        const scene::DirectionalLight *light, uint32_t level) POST; \
    PRE void setBuiltinSpotLightFrustumConstants(const scene::SpotLight *light) POST;

class RenderNode {
public:
    virtual ~RenderNode() = default;
    virtual std::string getName() const = 0;
    virtual void setName(const std::string &name) = 0;
    virtual void setCustomBehavior(const std::string &name) = 0;
    // Where the script objects a call on this node was given are kept natively (the graph's
    // store, until the next setup); null: the node's script object keeps them.
    virtual se::ScriptObjectStore *convertedObjectStore() const { return nullptr; }
};

class Setter : public RenderNode {
public:
    OX_RENDER_SETTER_OPERATIONS(virtual, = 0)
};

} // namespace ox::render
