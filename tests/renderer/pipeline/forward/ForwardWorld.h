#pragma once
// A small lit world for the forward pipeline on any device: a cube (lit surface) standing on a
// checkered quad, a main light, a point light, a camera looking down at them and an off-screen
// render window the camera draws into. The tests own the pipeline; the root only serves the passes.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ForwardEffects.h"
#include "core/ArrayBuffer.h"
#include "core/assets/ImageAsset.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/assets/Texture2D.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"

namespace ox::pipeline::test {

// An off-screen render window: an RGBA8 colour texture the tests read back and a depth-stencil
// texture, with its render pass and framebuffer.
inline IntrusivePtr<scene::RenderWindow> offscreenWindow(gfx::Device *device, uint32_t width, uint32_t height) {
    services::RenderWindowInfo info;
    info.width = width;
    info.height = height;
    info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
    info.renderPassInfo.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
    IntrusivePtr<scene::RenderWindow> window(new scene::RenderWindow());
    window->initialize(device, info);
    return window;
}

// Interleaved position, normal and texture coordinate.
struct Vertex {
    float p[3];
    float n[3];
    float uv[2];
};

inline std::vector<gfx::Attribute> vertexAttributes() {
    return {{"a_position", gfx::Format::RGB32F, false, 0, false, 0},
            {"a_normal", gfx::Format::RGB32F, false, 0, false, 1},
            {"a_texCoord", gfx::Format::RG32F, false, 0, false, 2}};
}

inline IntrusivePtr<RenderingSubMesh> makeMesh(gfx::Device *device, const std::vector<Vertex> &vertices,
                                               const std::vector<uint16_t> &indices) {
    const auto vbSize = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
    const auto ibSize = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
    gfx::Buffer *vb = device->createBuffer({gfx::BufferUsageBit::VERTEX | gfx::BufferUsageBit::TRANSFER_DST,
                                            gfx::MemoryUsageBit::DEVICE, vbSize, sizeof(Vertex)});
    vb->update(vertices.data(), vbSize);
    gfx::Buffer *ib = device->createBuffer({gfx::BufferUsageBit::INDEX | gfx::BufferUsageBit::TRANSFER_DST,
                                            gfx::MemoryUsageBit::DEVICE, ibSize, sizeof(uint16_t)});
    ib->update(indices.data(), ibSize);
    return new RenderingSubMesh({vb}, vertexAttributes(), gfx::PrimitiveMode::TRIANGLE_LIST, ib);
}

// A cube of side 1 centred on the origin, faces wound counter-clockwise from outside.
inline IntrusivePtr<RenderingSubMesh> cubeMesh(gfx::Device *device) {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto &n : axes) {
        // Two unit tangents u, w with u x w = n.
        const float u[3] = {n[2] * n[2], n[0] * n[0], n[1] * n[1]};
        const float w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const auto base = static_cast<uint16_t>(v.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &c : corners) {
            Vertex vertex{};
            for (int k = 0; k < 3; ++k) {
                vertex.p[k] = 0.5F * (n[k] + c[0] * u[k] + c[1] * w[k]);
                vertex.n[k] = n[k];
            }
            vertex.uv[0] = 0.5F * (c[0] + 1);
            vertex.uv[1] = 0.5F * (c[1] + 1);
            v.push_back(vertex);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<uint16_t>(base + i));
    }
    return makeMesh(device, v, idx);
}

// A square of side 2 × half in the y = 0 plane facing up; uv (0,0) at (-half, 0, -half).
inline IntrusivePtr<RenderingSubMesh> quadMesh(gfx::Device *device, float half) {
    const std::vector<Vertex> v{{{-half, 0, -half}, {0, 1, 0}, {0, 0}},
                                {{-half, 0, half}, {0, 1, 0}, {0, 1}},
                                {{half, 0, half}, {0, 1, 0}, {1, 1}},
                                {{half, 0, -half}, {0, 1, 0}, {1, 0}}};
    return makeMesh(device, v, {0, 1, 2, 0, 2, 3});
}

// An RGBA8 texture of w × h texels, sampled with point filtering.
inline IntrusivePtr<Texture2D> texture(uint32_t w, uint32_t h, const std::vector<uint8_t> &rgba) {
    IMemoryImageSource source;
    source.data = new ArrayBuffer(rgba.data(), static_cast<uint32_t>(rgba.size()));
    source.width = w;
    source.height = h;
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    image->setNativeAsset(source);
    IntrusivePtr<Texture2D> tex(new Texture2D());
    tex->setFilters(Filter::POINT, Filter::POINT);
    tex->setMipmaps({image});
    return tex;
}

// A material of the effect with its default properties.
inline IntrusivePtr<Material> materialOf(const char *effect) {
    IntrusivePtr<Material> m(new Material());
    IMaterialInfo info;
    info.effectName = effect;
    m->initialize(info);
    return m;
}

inline IntrusivePtr<Material> material(const char *effect, Texture2D *tex, const Vec4 &color) {
    IntrusivePtr<Material> m = materialOf(effect);
    m->setPropertyVec4("mainColor", color);
    m->setPropertyTextureBase("mainTexture", tex);
    return m;
}

inline IntrusivePtr<scene::Model> model(scene::RenderScene *renderScene, RenderingSubMesh *mesh, Material *m,
                                        const Vec3 &position, const Vec3 &minPos, const Vec3 &maxPos) {
    IntrusivePtr<Node> node(new Node());
    node->setPosition(position);
    IntrusivePtr<scene::Model> result(new scene::Model());
    result->setNode(node);
    result->setTransform(node);
    result->initialize();
    result->initSubModel(0, mesh, m);
    result->createBoundingShape(minPos, maxPos);
    renderScene->addModel(result);
    return result;
}

inline const Vec4 CUBE_COLOR{0.9F, 0.3F, 0.2F, 1.0F};

// Colour, depth and stencil.
inline constexpr auto CLEAR_ALL = static_cast<gfx::ClearFlagBit>(0x7);

// Checker colours of the quad: texel (0,0) and (1,1) light, (1,0) and (0,1) dark.
inline constexpr std::array<uint8_t, 4> CHECKER_LIGHT{230, 200, 120, 255};
inline constexpr std::array<uint8_t, 4> CHECKER_DARK{40, 90, 160, 255};

struct ForwardWorld {
    static constexpr uint32_t SIZE = 256;

    void build(gfx::Device *device) {
        renderScene = new scene::RenderScene();
        renderScene->initialize({"forward"});
        window = offscreenWindow(device, SIZE, SIZE);

        white = texture(1, 1, {255, 255, 255, 255});
        std::vector<uint8_t> checker;
        for (const auto &texel : {CHECKER_LIGHT, CHECKER_DARK, CHECKER_DARK, CHECKER_LIGHT}) {
            checker.insert(checker.end(), texel.begin(), texel.end());
        }
        checkerTexture = texture(2, 2, checker);
        cubeMaterial = material(LIT_EFFECT, white, CUBE_COLOR);
        quadMaterial = material(LIT_EFFECT, checkerTexture, Vec4(1, 1, 1, 1));
        cube = model(renderScene, cubeMesh(device), cubeMaterial, Vec3(0, 0.5F, 0), Vec3(-0.5F, -0.5F, -0.5F),
                     Vec3(0.5F, 0.5F, 0.5F));
        cube->castShadow = true;
        quad = model(renderScene, quadMesh(device, 2.0F), quadMaterial, Vec3(0, 0, 0), Vec3(-2, -0.01F, -2),
                     Vec3(2, 0.01F, 2));

        mainLightNode = new Node();
        mainLightNode->setRotationFromEuler(-60, 30, 0);
        mainLight = new scene::DirectionalLight();
        mainLight->initialize();
        mainLight->setNode(mainLightNode);
        mainLight->illuminanceLDR = 0.8F;
        mainLight->color = Vec3(1, 1, 1);
        renderScene->addDirectionalLight(mainLight);
        renderScene->setMainLight(mainLight);

        pointNode = new Node();
        pointNode->setPosition(Vec3(1.2F, 0.8F, 1.2F));
        pointLight = new scene::PointLight();
        pointLight->initialize();
        pointLight->setNode(pointNode);
        pointLight->setRange(3.0F);
        pointLight->luminanceLDR = 1.0F;
        pointLight->color = Vec3(0.2F, 0.6F, 1.0F);
        renderScene->addPointLight(pointLight);

        cameraNode = new Node();
        cameraNode->setPosition(Vec3(0, 3.5F, 4.0F));
        cameraNode->lookAt(Vec3(0, 0.3F, 0));
        camera = new scene::Camera(device);
        scene::ICameraInfo info;
        info.name = "main";
        info.node = cameraNode;
        info.projection = scene::CameraProjection::PERSPECTIVE;
        info.window = window;
        camera->initialize(info);
        camera->attachToScene(renderScene);
        renderScene->addCamera(camera);
        camera->clearFlag = CLEAR_ALL;
        camera->clearColor = gfx::Color{0.1F, 0.1F, 0.15F, 1.0F};
        camera->setFov(0.8F);
        camera->setNearClip(0.1F);
        camera->setFarClip(50.0F);
    }

    // What the root does before it renders: lights, transforms and uniform blocks.
    void update(uint32_t stamp) {
        renderScene->update(stamp);
        camera->update(true);
    }

    void destroy() {
        camera = nullptr;
        if (renderScene) renderScene->destroy();
        renderScene = nullptr;
        cube = nullptr;
        quad = nullptr;
        mainLight = nullptr;
        pointLight = nullptr;
        cubeMaterial = nullptr;
        quadMaterial = nullptr;
        white = nullptr;
        checkerTexture = nullptr;
        window = nullptr;
    }

    IntrusivePtr<scene::RenderScene> renderScene;
    IntrusivePtr<scene::RenderWindow> window;
    IntrusivePtr<Texture2D> white;
    IntrusivePtr<Texture2D> checkerTexture;
    IntrusivePtr<Material> cubeMaterial;
    IntrusivePtr<Material> quadMaterial;
    IntrusivePtr<scene::Model> cube;
    IntrusivePtr<scene::Model> quad;
    IntrusivePtr<Node> mainLightNode;
    IntrusivePtr<scene::DirectionalLight> mainLight;
    IntrusivePtr<Node> pointNode;
    IntrusivePtr<scene::PointLight> pointLight;
    IntrusivePtr<Node> cameraNode;
    IntrusivePtr<scene::Camera> camera;
};

} // namespace ox::pipeline::test
