#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Ptr.h"
#include "editor-support/spine/SpineLoaders.h"
#include "editor-support/spine/VertexEffectDelegate.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/VertexEffect.h"

namespace ox {
namespace {

TEST(VertexEffectDelegate, KindsAndTheirGetters) {
    IntrusivePtr<VertexEffectDelegate> delegate = new VertexEffectDelegate();
    EXPECT_EQ(delegate->getEffectType(), "none");
    EXPECT_EQ(delegate->getVertexEffect(), nullptr);

    spine::SwirlVertexEffect *swirl = delegate->initSwirlWithPow(100, 2);
    EXPECT_EQ(delegate->getEffectType(), "swirl");
    EXPECT_EQ(delegate->getSwirlVertexEffect(), swirl);
    EXPECT_EQ(delegate->getJitterVertexEffect(), nullptr);

    spine::JitterVertexEffect *jitter = delegate->initJitter(3, 4);
    EXPECT_EQ(delegate->getEffectType(), "jitter");
    EXPECT_EQ(delegate->getJitterVertexEffect(), jitter);
    EXPECT_EQ(delegate->getSwirlVertexEffect(), nullptr);
    EXPECT_EQ(jitter->getJitterX(), 3);
    EXPECT_EQ(jitter->getJitterY(), 4);

    delegate->clear();
    EXPECT_EQ(delegate->getEffectType(), "none");
    EXPECT_EQ(delegate->getVertexEffect(), nullptr);
    EXPECT_EQ(delegate->getJitterVertexEffect(), nullptr);
}

TEST(VertexEffectDelegate, ReplacingAnEffectFreesTheOldOne) {
    std::vector<void *> freed;
    setSpineObjectDisposeCallback([&](void *address) { freed.push_back(address); });
    {
        IntrusivePtr<VertexEffectDelegate> delegate = new VertexEffectDelegate();
        void *swirl = delegate->initSwirlWithPowOut(50, 3);
        void *jitter = delegate->initJitter(1, 1);
        EXPECT_NE(std::find(freed.begin(), freed.end(), swirl), freed.end());
        EXPECT_EQ(std::find(freed.begin(), freed.end(), jitter), freed.end());
        delegate = nullptr;
        EXPECT_NE(std::find(freed.begin(), freed.end(), jitter), freed.end());
    }
    setSpineObjectDisposeCallback(nullptr);
}

// A point halfway to the rim turns by the easing at one half: 0.5 of the angle for the power
// easing, 0.75 for power-out (both of power 2).
TEST(VertexEffectDelegate, SwirlUsesTheEasingItWasMadeWith) {
    struct Case {
        const char *name;
        bool powOut;
        float turnedDegrees;
    };
    const Case cases[] = {{"pow", false, 45.0F}, {"powOut", true, 67.5F}};
    auto *data = new spine::SkeletonData();
    auto *skeleton = new spine::Skeleton(data);
    skeleton->setX(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<VertexEffectDelegate> delegate = new VertexEffectDelegate();
        spine::SwirlVertexEffect *swirl =
            c.powOut ? delegate->initSwirlWithPowOut(100, 2) : delegate->initSwirlWithPow(100, 2);
        swirl->setAngle(90);
        spine::VertexEffect *effect = delegate->getVertexEffect();
        effect->begin(*skeleton);
        float x = 60, y = 0;
        effect->transform(x, y);
        effect->end();
        const float radians = c.turnedDegrees * 3.14159265F / 180.0F;
        EXPECT_NEAR(x, 10 + 50 * std::cos(radians), 1e-3);
        EXPECT_NEAR(y, 50 * std::sin(radians), 1e-3);
    }
    delete skeleton;
    delete data;
}

} // namespace
} // namespace ox
