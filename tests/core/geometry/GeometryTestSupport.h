#pragma once

#include <gtest/gtest.h>

#include "math/Vec3.h"

namespace ox::geometry::test {

inline void expectNear(const Vec3 &actual, const Vec3 &expected, float tolerance = 1e-5F) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace ox::geometry::test
