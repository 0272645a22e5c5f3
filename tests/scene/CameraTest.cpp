#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene/Camera.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

using test::SceneFixture;
using test::TurnedSwapchain;

class CameraTest : public SceneFixture {
protected:
    IntrusivePtr<Camera> makeCamera(CameraProjection projection, services::RenderWindow *target) {
        IntrusivePtr<Camera> camera(new Camera(device));
        ICameraInfo info;
        info.name = "main";
        info.node = cameraNode;
        info.projection = projection;
        info.window = target;
        camera->initialize(info);
        return camera;
    }

    IntrusivePtr<Node> cameraNode{new Node("eye")};
    IntrusivePtr<ox::test::FakeRenderWindow> window{new ox::test::FakeRenderWindow(journal)};
};

TEST_F(CameraTest, ExposureFollowsTheTablesAndClampsOutOfRangeIndices) {
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::PERSPECTIVE, nullptr);
    EXPECT_FLOAT_EQ(camera->exposure, 0.833333F / 32000.0F);
    EXPECT_FLOAT_EQ(Camera::getStandardExposureValue(), 1.0F / 38400.0F);

    camera->setAperture(0);
    EXPECT_NEAR(camera->exposure, 0.833333 / (1.8 * 1.8 * 125.0), 1e-9);

    struct Case {
        void (Camera::*set)(uint32_t);
        uint32_t index;
        uint32_t Camera::*stored;
        uint32_t expected;
    };
    const Case cases[] = {
        {&Camera::setAperture, 23, &Camera::aperture, 22},
        {&Camera::setAperture, 0xFFFFFFFFU, &Camera::aperture, 22},
        {&Camera::setShutter, 13, &Camera::shutter, 12},
        {&Camera::setIso, 4, &Camera::iso, 3},
        {&Camera::setIso, 0x80000000U, &Camera::iso, 3},
    };
    for (const Case &c : cases) {
        ((*camera).*c.set)(c.index);
        EXPECT_EQ((*camera).*c.stored, c.expected);
        EXPECT_TRUE(std::isfinite(camera->exposure));
    }
    EXPECT_EQ(camera->apertureValue, 22.0F);
    EXPECT_EQ(camera->shutterValue, 1.0F / 4000.0F);
    EXPECT_EQ(camera->isoValue, 800.0F);
}

TEST_F(CameraTest, WindowSizesTheCameraAndTakesItOnce) {
    window->width = 800;
    window->height = 400;
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::PERSPECTIVE, window);
    EXPECT_TRUE(journal.has("window.attachCamera"));
    EXPECT_EQ(camera->width, 800U);
    EXPECT_EQ(camera->height, 400U);
    EXPECT_FLOAT_EQ(camera->aspect, 2.0F);

    camera->changeTargetWindow(nullptr); // no main window: detached, still naming the old one
    EXPECT_TRUE(journal.has("window.detachCamera"));
    EXPECT_EQ(camera->window, window.get());
}

TEST_F(CameraTest, WithoutAWindowTheSizeAndAspectStay) {
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::PERSPECTIVE, nullptr);
    EXPECT_EQ(camera->window, nullptr);
    camera->setFixedSize(640, 480);
    camera->updateAspect(true);
    camera->setViewportInOrientedSpace({0.0F, 0.0F, 0.5F, 1.0F});
    camera->resize(10, 10); // nothing without a window
    EXPECT_EQ(camera->width, 640U);
    EXPECT_EQ(camera->height, 480U);
    EXPECT_EQ(camera->aspect, 1.0F);
    EXPECT_FALSE(camera->isWindowSize);
    camera->update(true);
    EXPECT_TRUE(std::isfinite(camera->matViewProj.m[0]));
}

TEST_F(CameraTest, ViewportUnderAQuarterTurnIsStoredRotatedAndTheAspectInverted) {
    TurnedSwapchain swapchain;
    swapchain.turn(1);
    window->width = 800;
    window->height = 400;
    window->swapchain = &swapchain;
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::PERSPECTIVE, window);
    EXPECT_EQ(camera->width, 400U); // width and height swap under a quarter turn
    EXPECT_EQ(camera->height, 800U);
    camera->setViewportInOrientedSpace({0.0F, 0.0F, 0.5F, 1.0F});
    EXPECT_EQ(camera->viewport.width, 1.0F);
    EXPECT_EQ(camera->viewport.height, 0.5F);
    EXPECT_EQ(camera->orientedViewport.width, 0.5F);
    EXPECT_FLOAT_EQ(camera->aspect, 1.0F / (800.0F * 1.0F / (400.0F * 0.5F)));

    camera->update(true);
    const Mat4 turned = camera->matProj;
    swapchain.turn(0); // a new surface transform alone rebuilds the projection
    Node::resetChangedFlags();
    camera->update(false);
    EXPECT_EQ(camera->surfaceTransform, 0U);
    EXPECT_NE(camera->matProj.m[0], turned.m[0]);
}

TEST_F(CameraTest, UpdateWithoutChangesLeavesTheMatricesAndAProjectionInputRebuildsThem) {
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::PERSPECTIVE, window);
    cameraNode->setPosition({1, 2, 3});
    camera->update(true);
    const Mat4 viewProj = camera->matViewProj;
    camera->matViewProj.m[0] = 42.0F; // a rebuild would overwrite it
    Node::resetChangedFlags();
    camera->update(false);
    EXPECT_EQ(camera->matViewProj.m[0], 42.0F);

    camera->setFov(1.0F);
    camera->update(false);
    EXPECT_NE(camera->matViewProj.m[5], viewProj.m[5]);
    EXPECT_FALSE(camera->isProjDirty);
}

TEST_F(CameraTest, ScreenPointToRayWithoutANodeStartsAtTheOrigin) {
    IntrusivePtr<Camera> camera(new Camera(device));
    camera->projectionType = CameraProjection::PERSPECTIVE;
    camera->width = 100;
    camera->height = 100;
    const geometry::Ray ray = camera->screenPointToRay(50, 50);
    EXPECT_EQ(ray.o, Vec3::ZERO);
}

// Screen position of a world point for an unrotated surface, in double precision from the node
// transform and the projection parameters, independent of the camera's matrices.
struct Reference {
    double px, py, pz; // eye position
    double yaw;        // rotation about +y
    double fov, aspect, nearClip, farClip, minZ;
    double width, height;

    // View-space coordinates of a world point.
    void toView(double wx, double wy, double wz, double &vx, double &vy, double &vz) const {
        const double dx = wx - px;
        const double dy = wy - py;
        const double dz = wz - pz;
        const double c = std::cos(yaw);
        const double s = std::sin(yaw);
        vx = c * dx - s * dz; // inverse of the rotation about y
        vy = dy;
        vz = s * dx + c * dz;
    }
    void screen(double wx, double wy, double wz, double &sx, double &sy, double &depth) const {
        double vx = 0;
        double vy = 0;
        double vz = 0;
        toView(wx, wy, wz, vx, vy, vz);
        const double f = 1.0 / std::tan(fov / 2.0);
        sx = ((f / aspect) * vx / -vz + 1.0) * 0.5 * width;
        sy = (f * vy / -vz + 1.0) * 0.5 * height;
        const double n = nearClip;
        const double fa = farClip;
        const double zClip = minZ < 0 ? ((fa + n) / (n - fa)) * vz + 2.0 * fa * n / (n - fa)
                                      : (fa / (n - fa)) * vz + fa * n / (n - fa);
        depth = zClip / -vz * 0.5 + 0.5;
    }
};

class CameraRoundTripTest : public CameraTest, public testing::WithParamInterface<std::tuple<float, float>> {};

TEST_P(CameraRoundTripTest, ScreenAndWorldAgreeWithADoublePrecisionReference) {
    const auto [minZ, signY] = GetParam();
    device->caps().clipSpaceMinZ = minZ;
    device->caps().clipSpaceSignY = signY;
    window->width = 1280;
    window->height = 720;
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::PERSPECTIVE, window);
    const Reference ref{3.0, -2.0, 10.0, 0.6, 0.7853982, 1280.0 / 720.0, 1.0, 1000.0, minZ, 1280.0, 720.0};
    cameraNode->setPosition({3.0F, -2.0F, 10.0F});
    cameraNode->setRotation(Quaternion(0.0F, static_cast<float>(std::sin(0.3)), 0.0F, static_cast<float>(std::cos(0.3))));
    camera->update(true);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> distance(2.0, 200.0);
    for (int i = 0; i < 200; ++i) {
        // A point inside the view: along a direction within the field of view.
        const double d = distance(rng);
        const double vx = unit(rng) * 0.5 * d;
        const double vy = unit(rng) * 0.3 * d;
        const double vz = -d;
        const double c = std::cos(ref.yaw);
        const double s = std::sin(ref.yaw);
        const Vec3 world{static_cast<float>(ref.px + c * vx + s * vz), static_cast<float>(ref.py + vy),
                         static_cast<float>(ref.pz - s * vx + c * vz)};
        double sx = 0;
        double sy = 0;
        double depth = 0;
        ref.screen(world.x, world.y, world.z, sx, sy, depth);

        const Vec3 screen = camera->worldToScreen(world);
        EXPECT_NEAR(screen.x, sx, 0.05) << i;
        EXPECT_NEAR(screen.y, sy, 0.05) << i;
        EXPECT_NEAR(screen.z, depth, 1e-4) << i;

        // The eye ray through that pixel passes by the point within float precision of its distance.
        const geometry::Ray ray = camera->screenPointToRay(screen.x, screen.y);
        const Vec3 toPoint = world - ray.o;
        const float along = toPoint.dot(ray.d);
        const Vec3 off = toPoint - ray.d * along;
        EXPECT_LT(off.length(), 1e-3 * d + 1e-3) << i;

        // Screen z 0 and 1 are the near and far points of that ray.
        const Vec3 nearPoint = camera->screenToWorld({screen.x, screen.y, 0.0F});
        const Vec3 farPoint = camera->screenToWorld({screen.x, screen.y, 1.0F});
        double nvx = 0;
        double nvy = 0;
        double nvz = 0;
        ref.toView(nearPoint.x, nearPoint.y, nearPoint.z, nvx, nvy, nvz);
        EXPECT_NEAR(nvz, -ref.nearClip, 1e-3) << i;
        ref.toView(farPoint.x, farPoint.y, farPoint.z, nvx, nvy, nvz);
        EXPECT_NEAR(nvz, -ref.farClip, 0.5) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ClipSpaces, CameraRoundTripTest,
                         testing::Values(std::make_tuple(-1.0F, 1.0F), std::make_tuple(0.0F, 1.0F),
                                         std::make_tuple(0.0F, -1.0F), std::make_tuple(-1.0F, -1.0F)));

TEST_F(CameraTest, OrthographicScreenToWorldInvertsWorldToScreen) {
    window->width = 400;
    window->height = 400;
    IntrusivePtr<Camera> camera = makeCamera(CameraProjection::ORTHO, window);
    cameraNode->setPosition({5, 0, 20});
    camera->update(true);
    const Vec3 world{7.5F, -3.25F, 4.0F};
    const Vec3 screen = camera->worldToScreen(world);
    EXPECT_NEAR(screen.x, 200.0 + 2.5 / 10.0 * 200.0, 1e-3);
    const Vec3 back = camera->screenToWorld(screen);
    EXPECT_NEAR(back.x, world.x, 1e-3);
    EXPECT_NEAR(back.y, world.y, 1e-3);
    EXPECT_NEAR(back.z, world.z, 1e-2);
}

} // namespace
} // namespace ox::scene
