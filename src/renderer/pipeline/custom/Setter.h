#pragma once

// What script sees of every builder: a named vertex that takes a custom behaviour and shader
// data (values, buffers, textures, samplers and the engine's built-in constants).

#include <cstdint>
#include <string>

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

class RenderNode {
public:
    virtual ~RenderNode() = default;
    virtual std::string getName() const = 0;
    virtual void setName(const std::string &name) = 0;
    virtual void setCustomBehavior(const std::string &name) = 0;
};

class Setter : public RenderNode {
public:
    virtual void setMat4(const std::string &name, const Mat4 &mat) = 0;
    virtual void setQuaternion(const std::string &name, const Quaternion &quat) = 0;
    virtual void setColor(const std::string &name, const gfx::Color &color) = 0;
    virtual void setVec4(const std::string &name, const Vec4 &vec) = 0;
    virtual void setVec2(const std::string &name, const Vec2 &vec) = 0;
    virtual void setFloat(const std::string &name, float v) = 0;
    virtual void setArrayBuffer(const std::string &name, const ArrayBuffer *arrayBuffer) = 0;
    virtual void setBuffer(const std::string &name, gfx::Buffer *buffer) = 0;
    virtual void setTexture(const std::string &name, gfx::Texture *texture) = 0;
    virtual void setSampler(const std::string &name, gfx::Sampler *sampler) = 0;
    virtual void setBuiltinCameraConstants(const scene::Camera *camera) = 0;
    virtual void setBuiltinDirectionalLightConstants(const scene::DirectionalLight *light,
                                                     const scene::Camera *camera) = 0;
    virtual void setBuiltinSphereLightConstants(const scene::SphereLight *light, const scene::Camera *camera) = 0;
    virtual void setBuiltinSpotLightConstants(const scene::SpotLight *light, const scene::Camera *camera) = 0;
    virtual void setBuiltinPointLightConstants(const scene::PointLight *light, const scene::Camera *camera) = 0;
    virtual void setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight *light,
                                                           const scene::Camera *camera) = 0;
    virtual void setBuiltinDirectionalLightFrustumConstants(const scene::Camera *camera,
                                                            const scene::DirectionalLight *light,
                                                            uint32_t level) = 0;
    virtual void setBuiltinSpotLightFrustumConstants(const scene::SpotLight *light) = 0;
};

} // namespace ox::render
