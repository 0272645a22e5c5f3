#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/MathUtil.h"
#include "math/Quaternion.h"

namespace ox {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

::testing::AssertionResult matNear(const float *actual, const float *expected, int count, float tolerance) {
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "element " << i << ": " << actual[i] << " vs " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult matNear(const Mat4 &actual, const Mat4 &expected, float tolerance = 1e-5F) {
    return matNear(actual.m, expected.m, 16, tolerance);
}

bool sameBits(const Mat4 &a, const Mat4 &b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

Mat4 randomMatrix(std::mt19937 &rng) {
    std::uniform_real_distribution<float> dist(-4.0F, 4.0F);
    Mat4 r;
    for (float &v : r.m) {
        v = dist(rng);
    }
    return r;
}

TEST(Mat4, StorageIsColumnMajor) {
    EXPECT_TRUE(Mat4().isIdentity());
    const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], static_cast<float>(i + 1));
    }
    Mat4 t;
    Mat4::createTranslation(Vec3(1, 2, 3), &t);
    EXPECT_EQ(t.m[12], 1.0F);
    EXPECT_EQ(t.m[13], 2.0F);
    EXPECT_EQ(t.m[14], 3.0F);
    Vec3 v;
    m.getRightVector(&v);
    EXPECT_EQ(v, Vec3(1, 2, 3));
    m.getLeftVector(&v);
    EXPECT_EQ(v, Vec3(-1, -2, -3));
    m.getUpVector(&v);
    EXPECT_EQ(v, Vec3(5, 6, 7));
    m.getDownVector(&v);
    EXPECT_EQ(v, Vec3(-5, -6, -7));
    m.getBackVector(&v);
    EXPECT_EQ(v, Vec3(9, 10, 11));
    m.getForwardVector(&v);
    EXPECT_EQ(v, Vec3(-9, -10, -11));
}

TEST(Mat4, TransformsComposeOnTheRight) {
    Mat4 m;
    m.rotateZ(math::PI_DIV2);
    m.translate(1, 0, 0);
    EXPECT_NEAR(m.m[12], 0.0F, 1e-7F);
    EXPECT_FLOAT_EQ(m.m[13], 1.0F);
    EXPECT_EQ(m.m[14], 0.0F);

    // scale then rotate then translate, against the explicit product.
    const Quaternion q(Vec3(1, 2, 3), 0.7F);
    Mat4 built;
    built.translate(Vec3(4, 5, 6));
    built.rotate(q);
    built.scale(Vec3(2, 3, 4));
    Mat4 expected;
    Mat4::fromRTS(q, Vec3(4, 5, 6), Vec3(2, 3, 4), &expected);
    EXPECT_TRUE(matNear(built, expected));
    Mat4 rt;
    Mat4::fromRT(q, Vec3(4, 5, 6), &rt);
    Mat4 rtScaled;
    rt.scale(2, 3, 4, &rtScaled);
    EXPECT_TRUE(matNear(rtScaled, expected));

    // Axis rotations turn counter-clockwise in a right-handed frame.
    Mat4 r;
    Vec3 p;
    Mat4::createRotationX(math::PI_DIV2, &r);
    Vec3::transformMat4(Vec3::UNIT_Y, r, &p);
    EXPECT_NEAR(p.z, 1.0F, 1e-6F);
    Mat4::createRotationY(math::PI_DIV2, &r);
    Vec3::transformMat4(Vec3::UNIT_Z, r, &p);
    EXPECT_NEAR(p.x, 1.0F, 1e-6F);
    Mat4 axis;
    Mat4::createRotation(Vec3(0, 0, 2), math::PI_DIV2, &axis);
    Mat4::createRotationZ(math::PI_DIV2, &r);
    EXPECT_TRUE(matNear(axis, r, 1e-6F));
    Mat4 fromQ;
    Mat4::createRotation(Quaternion(Vec3::UNIT_Z, math::PI_DIV2), &fromQ);
    EXPECT_TRUE(matNear(fromQ, r, 1e-6F));
}

TEST(Mat4, NearZeroAxisLeavesRotationUntouched) {
    Mat4 dst(Mat4::ZERO);
    Mat4::createRotation(Vec3(1e-8F, 0, 0), 1.0F, &dst);
    EXPECT_TRUE(sameBits(dst, Mat4::ZERO));
    Mat4 m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);
    const Mat4 before = m;
    m.rotate(Vec3::ZERO, 1.0F);
    EXPECT_EQ(m, before);
}

TEST(Mat4, PerspectiveElements) {
    struct Case {
        const char *name;
        float clipDepthMin, clipSignY;
        int preRotation;
        float m0, m1, m4, m5, m10, m14;
    };
    const Case cases[] = {
        {"gl depth", -1, 1, 0, 0.5F, 0, 0, 1, -101.0F / 99.0F, -200.0F / 99.0F},
        {"zero-to-one depth", 0, 1, 0, 0.5F, 0, 0, 1, -100.0F / 99.0F, -100.0F / 99.0F},
        {"flipped y", -1, -1, 0, 0.5F, 0, 0, -1, -101.0F / 99.0F, -200.0F / 99.0F},
        {"rotated 90", -1, 1, 1, 0, 0.5F, -1, 0, -101.0F / 99.0F, -200.0F / 99.0F},
        {"rotated 180", -1, 1, 2, -0.5F, 0, 0, -1, -101.0F / 99.0F, -200.0F / 99.0F},
        {"rotated 270", -1, 1, 3, 0, -0.5F, 1, 0, -101.0F / 99.0F, -200.0F / 99.0F},
    };
    for (const Case &c : cases) {
        Mat4 m;
        Mat4::createPerspective(math::PI_DIV2, 2, 1, 100, true, c.clipDepthMin, c.clipSignY, c.preRotation, &m);
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(m.m[0], c.m0);
        EXPECT_FLOAT_EQ(m.m[1], c.m1);
        EXPECT_FLOAT_EQ(m.m[4], c.m4);
        EXPECT_FLOAT_EQ(m.m[5], c.m5);
        EXPECT_FLOAT_EQ(m.m[10], c.m10);
        EXPECT_EQ(m.m[11], -1.0F);
        EXPECT_FLOAT_EQ(m.m[14], c.m14);
        for (int i : {2, 3, 6, 7, 8, 9, 12, 13, 15}) {
            EXPECT_EQ(m.m[i], 0.0F) << i;
        }
    }
    // A horizontal angle scales y by the aspect instead.
    Mat4 h;
    Mat4::createPerspective(math::PI_DIV2, 2, 1, 100, false, -1, 1, 0, &h);
    EXPECT_FLOAT_EQ(h.m[0], 1.0F);
    EXPECT_FLOAT_EQ(h.m[5], 2.0F);
    // An orientation outside 0-3 is taken as none.
    Mat4 bad;
    Mat4::createPerspective(math::PI_DIV2, 2, 1, 100, true, -1, 1, 7, &bad);
    EXPECT_FLOAT_EQ(bad.m[0], 0.5F);
    EXPECT_FLOAT_EQ(bad.m[5], 1.0F);
}

TEST(Mat4, OrthographicElements) {
    Mat4 m;
    Mat4::createOrthographic(-2, 3, -1, 4, 0.5F, 50, &m);
    const Mat4 expected(0.4F, 0, 0, 0, 0, 0.4F, 0, 0, 0, 0, -2.0F / 49.5F, 0, -0.2F, -0.6F, -50.5F / 49.5F, 1);
    EXPECT_TRUE(matNear(m, expected, 1e-7F));
    Mat4 offCenter;
    Mat4::createOrthographicOffCenter(-2, 3, -1, 4, 0.5F, 50, &offCenter);
    EXPECT_EQ(offCenter, m);
    Mat4 general;
    Mat4::createOrthographicOffCenter(-2, 3, -1, 4, 0.5F, 50, -1, 1, 0, &general);
    EXPECT_TRUE(matNear(general, expected, 1e-6F));

    // Depth 0..1, y flipped and a quarter turn, checked through where the corners land.
    Mat4::createOrthographicOffCenter(-2, 3, -1, 4, 0.5F, 50, 0, -1, 1, &general);
    Vec3 p;
    // Right, top, near: flipped to y = -1, then turned so that x' = -y and y' = x.
    Vec3::transformMat4(Vec3(3, 4, -0.5F), general, &p);
    EXPECT_NEAR(p.x, 1.0F, 1e-6F);
    EXPECT_NEAR(p.y, 1.0F, 1e-6F);
    EXPECT_NEAR(p.z, 0.0F, 1e-6F);
    Vec3::transformMat4(Vec3(-2, -1, -50), general, &p);  // left, bottom, far
    EXPECT_NEAR(p.x, -1.0F, 1e-6F);
    EXPECT_NEAR(p.y, -1.0F, 1e-6F);
    EXPECT_NEAR(p.z, 1.0F, 1e-6F);
}

TEST(Mat4, LookAtAndBillboard) {
    Mat4 view;
    Mat4::createLookAt(Vec3(0, 0, 5), Vec3::ZERO, Vec3(0, 3, 0), &view);
    EXPECT_TRUE(matNear(view, Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1)));
    Mat4 fromFloats;
    Mat4::createLookAt(3, 4, 5, 1, 0, -2, 0, 1, 0, &fromFloats);
    Mat4::createLookAt(Vec3(3, 4, 5), Vec3(1, 0, -2), Vec3::UNIT_Y, &view);
    EXPECT_EQ(fromFloats, view);
    Vec3 target;
    Vec3::transformMat4(Vec3(1, 0, -2), view, &target);  // the target lies straight ahead
    EXPECT_NEAR(target.x, 0.0F, 1e-5F);
    EXPECT_NEAR(target.y, 0.0F, 1e-5F);
    EXPECT_FLOAT_EQ(target.z, -Vec3(3, 4, 5).distance(Vec3(1, 0, -2)));

    // The billboard's forward (-z) points at the eye.
    Mat4 board;
    Mat4::createBillboard(Vec3(1, 2, 3), Vec3(6, 2, 3), Vec3::UNIT_Y, &board);
    Vec3 back;
    board.getBackVector(&back);
    EXPECT_NEAR(back.x, -1.0F, 1e-6F);
    EXPECT_NEAR(back.z, 0.0F, 1e-6F);
    Vec3 t;
    board.getTranslation(&t);
    EXPECT_EQ(t, Vec3(1, 2, 3));
    // Eye on the object: without a forward vector only the translation is set; with one, the
    // board's forward is the eye's backward.
    Mat4::createBillboard(Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3::UNIT_Y, &board);
    Mat4 translation;
    Mat4::createTranslation(1, 2, 3, &translation);
    EXPECT_EQ(board, translation);
    Mat4::createBillboard(Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3::UNIT_Y, Vec3(1, 0, 0), &board);
    board.getBackVector(&back);
    EXPECT_NEAR(back.x, 1.0F, 1e-6F);
}

TEST(Mat4, InverseThreshold) {
    struct Case {
        float diagonal;
        bool inverts;
    };
    // Determinants 1e-40 and 1e-36 lie on either side of the 2e-37 cut.
    for (const Case c : {Case{1e-10F, false}, Case{1e-9F, true}}) {
        Mat4 m;
        Mat4::createScale(c.diagonal, c.diagonal, c.diagonal, &m);
        m.m[15] = c.diagonal;
        const Mat4 before = m;
        EXPECT_EQ(m.inverse(), c.inverts) << m.determinant();
        if (c.inverts) {
            EXPECT_FLOAT_EQ(m.m[0], 1e9F);
            EXPECT_FLOAT_EQ(m.m[15], 1e9F);
        } else {
            EXPECT_TRUE(sameBits(m, before));
            EXPECT_TRUE(sameBits(m.getInversed(), before));
        }
    }
    Mat4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 2, 1);
    EXPECT_EQ(singular.determinant(), 0.0F);
    EXPECT_FALSE(singular.inverse());
}

TEST(Mat4, InverseOfRandomMatrices) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const Mat4 m = randomMatrix(rng);
        if (std::fabs(m.determinant()) < 1.0F) {
            continue;  // poorly conditioned: the product check below would need a loose tolerance
        }
        Mat4 inv = m;
        ASSERT_TRUE(inv.inverse());
        EXPECT_TRUE(matNear(m * inv, Mat4::IDENTITY, 1e-4F)) << i;
        EXPECT_TRUE(matNear(inv * m, Mat4::IDENTITY, 1e-4F)) << i;
    }
    // An affine transform, the common case.
    Mat4 affine;
    Mat4::fromRTS(Quaternion(Vec3(0.3F, -1, 0.5F), 1.1F), Vec3(10, -20, 30), Vec3(0.5F, 2, 3), &affine);
    Mat4 inv = affine.getInversed();
    Vec3 p;
    Vec3::transformMat4(Vec3(1, 2, 3), affine, &p);
    Vec3::transformMat4(p, inv, &p);
    EXPECT_NEAR(p.x, 1.0F, 1e-4F);
    EXPECT_NEAR(p.y, 2.0F, 1e-4F);
    EXPECT_NEAR(p.z, 3.0F, 1e-4F);
}

TEST(Mat4, InverseTranspose) {
    Mat4 m;
    Mat4::fromRTS(Quaternion(Vec3::UNIT_Y, 0.5F), Vec3(7, 8, 9), Vec3(2, 4, 8), &m);
    Mat4 normal;
    Mat4::inverseTranspose(m, &normal);
    Mat4 expected = m.getInversed();
    expected.transpose();
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        EXPECT_NEAR(normal.m[i], expected.m[i], 1e-6F) << i;
    }
    for (int i : {3, 7, 11, 12, 13, 14}) {
        EXPECT_EQ(normal.m[i], 0.0F) << i;
    }
    EXPECT_EQ(normal.m[15], 1.0F);

    Mat4 untouched(Mat4::ZERO);
    Mat4::inverseTranspose(Mat4::ZERO, &untouched);
    untouched.m[0] = 5;
    Mat4::inverseTranspose(Mat4::ZERO, &untouched);
    EXPECT_EQ(untouched.m[0], 5.0F);
    EXPECT_EQ(untouched.m[15], 0.0F);
}

TEST(Mat4, DecomposeRebuildsTheMatrix) {
    const Quaternion q = Quaternion(Vec3(1, -2, 0.5F), 2.3F);
    Mat4 m;
    Mat4::fromRTS(q, Vec3(1, 2, 3), Vec3(2, -3, 4), &m);
    Vec3 s;
    Vec3 t;
    Quaternion r;
    ASSERT_TRUE(m.decompose(&s, &r, &t));
    // A mirroring always lands on x.
    EXPECT_FLOAT_EQ(s.x, -2.0F);
    EXPECT_FLOAT_EQ(s.y, 3.0F);
    EXPECT_FLOAT_EQ(s.z, 4.0F);
    EXPECT_EQ(t, Vec3(1, 2, 3));
    Mat4 rebuilt;
    Mat4::fromRTS(r, t, s, &rebuilt);
    EXPECT_TRUE(matNear(rebuilt, m, 1e-5F));

    // Every branch of the rotation extraction: rotations by about pi around each axis and a
    // small one (positive trace).
    for (const Vec3 &axis : {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z, Vec3(1, 1, 1)}) {
        for (float angle : {0.3F, 3.0F}) {
            Mat4 rotation;
            Mat4::fromRTS(Quaternion(axis, angle), Vec3(1, 1, 1), Vec3(1, 2, 3), &rotation);
            Quaternion out;
            ASSERT_TRUE(rotation.getRotation(&out));
            Mat4::fromRTS(out, Vec3(1, 1, 1), Vec3(1, 2, 3), &rebuilt);
            EXPECT_TRUE(matNear(rebuilt, rotation, 1e-5F)) << axis.x << axis.y << axis.z << " " << angle;
        }
    }

    // A zero scale gives the identity rotation and false; translation and scale still come out.
    Mat4 flat;
    Mat4::fromRTS(q, Vec3(4, 5, 6), Vec3(1, 0, 1), &flat);
    r.set(1, 2, 3, 4);
    ASSERT_FALSE(Mat4::toRTS(flat, &r, &t, &s));
    EXPECT_TRUE(r.isIdentity());
    EXPECT_EQ(t, Vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(s.x, 1.0F);
    EXPECT_EQ(s.y, 0.0F);
    EXPECT_TRUE(flat.getScale(&s));
    EXPECT_TRUE(flat.decompose(nullptr, nullptr, &t));
}

TEST(Mat4, IdentityTestIsBitwise) {
    Mat4 m;
    m.m[14] = -0.0F;
    EXPECT_FALSE(m.isIdentity());
    EXPECT_EQ(m, Mat4::IDENTITY);  // the value comparison still matches
}

TEST(Mat4, ApproxEquals) {
    struct Case {
        float a, b;
        bool equal;
    };
    const Case cases[] = {{100, 100.9F, true}, {100, 101.1F, false}, {0.001F, 0.009F, true},
                          {INF, INF, false},   {1, std::nanf(""), false}};
    for (const Case &c : cases) {
        Mat4 a;
        Mat4 b;
        a.m[7] = c.a;
        b.m[7] = c.b;
        EXPECT_EQ(a.approxEquals(b, 0.01F), c.equal) << c.a << " " << c.b;
        Mat3 a3;
        Mat3 b3;
        a3.m[4] = c.a;
        b3.m[4] = c.b;
        EXPECT_EQ(a3.approxEquals(b3, 0.01F), c.equal) << c.a << " " << c.b;
    }
}

TEST(Mat4, ElementWiseOperations) {
    const Mat4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Mat4 r = a;
    r.add(1.0F);
    EXPECT_EQ(r.m[0], 2.0F);
    r.subtract(a);
    EXPECT_EQ(r, Mat4(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
    r.multiply(3.0F);
    EXPECT_EQ(r.m[9], 3.0F);
    Mat4::add(a, a, &r);
    EXPECT_EQ(r.m[15], 32.0F);
    a.add(0.5F, &r);
    EXPECT_EQ(r.m[0], 1.5F);
    a.multiply(2.0F, &r);
    EXPECT_EQ(r.m[3], 8.0F);
    r = Mat4::ZERO;
    r.negate();
    EXPECT_TRUE(std::signbit(r.m[0]));  // the sign bit flips, so 0 becomes -0
    EXPECT_EQ(a.getNegated().m[5], -6.0F);
    const Mat4 t = a.getTransposed();
    EXPECT_EQ(t.m[1], 5.0F);
    EXPECT_EQ(t.m[4], 2.0F);
    Vec4 v(1, 0, 0, 1);
    a.transformVector(&v);
    EXPECT_EQ(v, Vec4(14, 16, 18, 20));
}

TEST(Mat4, ProductMayAliasEitherInput) {
    std::mt19937 rng(3);
    const Mat4 a = randomMatrix(rng);
    const Mat4 b = randomMatrix(rng);
    Mat4 expected;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a.m[k * 4 + r]) * b.m[c * 4 + k];
            }
            expected.m[c * 4 + r] = static_cast<float>(sum);
        }
    }
    Mat4 out;
    Mat4::multiply(a, b, &out);
    EXPECT_TRUE(matNear(out, expected, 1e-5F));
    Mat4 left = a;
    Mat4::multiply(left, b, &left);
    EXPECT_TRUE(sameBits(left, out));
    Mat4 right = b;
    Mat4::multiply(a, right, &right);
    EXPECT_TRUE(sameBits(right, out));
    Mat4 self = a;
    self.multiply(b);
    EXPECT_TRUE(sameBits(self, out));
    Mat4 square = a;
    Mat4::multiply(square, square, &square);
    EXPECT_TRUE(sameBits(square, a * a));
}

// The vector kernels sum in the same order as the portable ones, so both paths agree bit for
// bit on products and transforms; the block inverse agrees within rounding.
TEST(MathUtil, VectorAndPortableKernelsAgree) {
#if OX_MATH_SSE
    std::mt19937 rng(11);
    for (int i = 0; i < 100; ++i) {
        const Mat4 a = randomMatrix(rng);
        const Mat4 b = randomMatrix(rng);
        Mat4 viaSse;
        Mat4 viaScalar;
        MathUtil::multiplyMatrix(a.m, b.m, viaSse.m);
        math::scalar::multiply(a.m, b.m, viaScalar.m);
        ASSERT_TRUE(sameBits(viaSse, viaScalar)) << i;

        MathUtil::transposeMatrix(a.m, viaSse.m);
        math::scalar::transpose(a.m, viaScalar.m);
        ASSERT_TRUE(sameBits(viaSse, viaScalar)) << i;

        float v[4];
        float w[4];
        MathUtil::transformVec4(a.m, b.m, v);
        math::scalar::transformVec4(a.m, b.m[0], b.m[1], b.m[2], b.m[3], w);
        ASSERT_EQ(std::memcmp(v, w, sizeof(v)), 0) << i;

        Vec3 p;
        Vec3 q;
        Vec3::transformMat4(Vec3(b.m), a, &p);
        q.transformMat4C(Vec3(b.m), a);
        ASSERT_EQ(p, q) << i;

        const float detScalar = math::scalar::determinant(a.m);
        EXPECT_NEAR(a.determinant(), detScalar, 1e-3F * std::fmax(1.0F, std::fabs(detScalar))) << i;
        if (std::fabs(detScalar) > 1.0F) {
            Mat4 invSse = a;
            ASSERT_TRUE(invSse.inverse());
            ASSERT_TRUE(math::scalar::inverse(a.m, viaScalar.m));
            EXPECT_TRUE(invSse.approxEquals(viaScalar, 1e-4F)) << i;
        }
    }
    // The four-lane entry points.
    const __m128 id[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0),
                          _mm_setr_ps(1, 2, 3, 1)};
    __m128 sq[4];
    MathUtil::multiplyMatrix(id, id, sq);
    __m128 moved;
    MathUtil::transformVec4(sq, _mm_setr_ps(0, 0, 0, 1), moved);
    alignas(16) float out[4];
    _mm_store_ps(out, moved);
    EXPECT_EQ(out[0], 2.0F);
    EXPECT_EQ(out[2], 6.0F);
#else
    GTEST_SKIP() << "built without SSE";
#endif
}

TEST(MathUtil, ScalarHelpers) {
    EXPECT_FALSE(MathUtil::isNeon32Enabled());
    EXPECT_FALSE(MathUtil::isNeon64Enabled());
    EXPECT_FLOAT_EQ(MathUtil::lerp(2, 4, 0.25F), 2.5F);
    float x = 0;
    MathUtil::smooth(&x, 10, 1, 4);
    EXPECT_FLOAT_EQ(x, 2.0F);
    MathUtil::smooth(&x, 10, 0, 4);
    EXPECT_FLOAT_EQ(x, 2.0F);
    x = 0;
    MathUtil::smooth(&x, 10, 1, 1, 9);  // rising: the up time applies
    EXPECT_FLOAT_EQ(x, 5.0F);
    MathUtil::smooth(&x, 0, 1, 1, 9);  // falling: the down time applies
    EXPECT_FLOAT_EQ(x, 4.5F);
    std::size_t seed = 0;
    MathUtil::combineHash(seed, 1);
    EXPECT_EQ(seed, 0x9e3779baU);
    MathUtil::combineHash(seed, 2);
    EXPECT_EQ(seed, 0x9e3779baU ^ (2U + 0x9e3779b9U + (0x9e3779baULL << 6) + (0x9e3779baU >> 2)));
    float c[3];
    const float a[3] = {1, 0, 0};
    const float b[3] = {0, 1, 0};
    MathUtil::crossVec3(a, b, c);
    EXPECT_EQ(c[2], 1.0F);
}

TEST(Vec3Transform, PerspectiveDivide) {
    struct Case {
        const char *name;
        float row3[4];  // m3, m7, m11, m15
        Vec3 expected;
    };
    const Mat4 base(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1);
    const Case cases[] = {
        {"affine", {0, 0, 0, 1}, {3, 7, 13}},
        {"w zero stays undivided", {0, 0, 0, 0}, {3, 7, 13}},
        {"w tiny stays undivided", {0, 0, 0, 1e-7F}, {3, 7, 13}},
        {"w two halves", {0, 0, 0, 2}, {1.5F, 3.5F, 6.5F}},
        {"w from the point", {0, 0, 1, 0}, {1, 7.0F / 3.0F, 13.0F / 3.0F}},
        {"w nan stays undivided", {std::nanf(""), 0, 0, 0}, {3, 7, 13}},
    };
    for (const Case &c : cases) {
        Mat4 m = base;
        m.m[3] = c.row3[0];
        m.m[7] = c.row3[1];
        m.m[11] = c.row3[2];
        m.m[15] = c.row3[3];
        Vec3 out;
        Vec3::transformMat4(Vec3(1, 2, 3), m, &out);
        EXPECT_FLOAT_EQ(out.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(out.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(out.z, c.expected.z) << c.name;
        Vec3 member;
        member.transformMat4(Vec3(1, 2, 3), m);
        EXPECT_EQ(member, out) << c.name;
        member.transformMat4Neon(Vec3(1, 2, 3), m);
        EXPECT_EQ(member, out) << c.name;
    }
    Mat4 inf = base;
    inf.m[15] = INF;
    Vec3 out;
    Vec3::transformMat4(Vec3(1, 2, 3), inf, &out);
    EXPECT_EQ(out, Vec3(0, 0, 0));

    // Directions skip the translation and divide only by a non-zero w.
    Vec3::transformMat4Normal(Vec3(1, 2, 3), base, &out);
    EXPECT_EQ(out, Vec3(2, 6, 12));
    Mat4 projective = base;
    projective.m[11] = 0.5F;
    Vec3::transformMat4Normal(Vec3(1, 2, 3), projective, &out);
    EXPECT_EQ(out, Vec3(4.0F / 3.0F, 4, 8));

    Vec3 m3;
    m3.transformMat3(Vec3(1, 2, 3), Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(m3, Vec3(30, 36, 42));
}

TEST(Mat3, InverseAndAdjoint) {
    Mat3 m(2, 0, 1, 1, 3, 0, 0, 1, 4);
    const float det = m.determinant();
    EXPECT_FLOAT_EQ(det, 25.0F);
    Mat3 adj;
    Mat3::adjoint(m, &adj);
    Mat3 product;
    Mat3::multiply(adj, m, &product);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(product.m[i], (i % 4 == 0) ? det : 0.0F) << i;
    }
    Mat3 inv = m;
    inv.inverse();
    Mat3::multiply(m, inv, &product);
    EXPECT_TRUE(product.approxEquals(Mat3::IDENTITY, 1e-6F));

    Mat3 singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    singular.inverse();
    for (float v : singular.m) {
        EXPECT_EQ(v, 0.0F);
    }
}

TEST(Mat3, TwoDimensionalTransforms) {
    Mat3 m;
    Mat3::translate(m, Vec2(5, 6), &m);
    Mat3::rotate(m, math::PI_DIV2, &m);
    Mat3::scale(m, Vec2(2, 3), &m);
    // T * R * S applied to (1, 1): scale to (2, 3), turn to (-3, 2), move to (2, 8).
    Vec3 p;
    p.transformMat3(Vec3(1, 1, 1), m);
    EXPECT_NEAR(p.x, 2.0F, 1e-5F);
    EXPECT_NEAR(p.y, 8.0F, 1e-5F);
    Mat3 t;
    Mat3 r;
    Mat3 s;
    Mat3::fromTranslation(Vec2(5, 6), &t);
    Mat3::fromRotation(math::PI_DIV2, &r);
    Mat3::fromScaling(Vec2(2, 3), &s);
    Mat3::multiply(t, r, &t);
    Mat3::multiply(t, s, &t);
    EXPECT_TRUE(t.approxEquals(m, 1e-6F));
    Mat3 sum;
    Mat3::add(t, t, &sum);
    Mat3::subtract(sum, t, &sum);
    EXPECT_TRUE(sum.approxEquals(t, 1e-6F));
    Mat3 tr;
    Mat3::transpose(Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9), &tr);
    EXPECT_EQ(tr.m[1], 4.0F);
    Mat3 from4;
    Mat3::fromMat4(Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), &from4);
    EXPECT_EQ(from4.m[3], 5.0F);
    EXPECT_EQ(from4.m[8], 11.0F);
}

TEST(Mat3, ViewUpFrames) {
    Mat3 m(Mat3::ZERO);
    Mat3::fromViewUp(Vec3(0, 2, 0), Vec3(0, 1, 0), &m);  // parallel to up
    EXPECT_TRUE(m.approxEquals(Mat3::IDENTITY, 0));
    m = Mat3::ZERO;
    Mat3::fromViewUp(Vec3(0, 0, 1e-8F), &m);  // too short
    EXPECT_TRUE(m.approxEquals(Mat3::IDENTITY, 0));
    Mat3::fromViewUp(Vec3(1, 0, 0), &m);
    EXPECT_TRUE(m.approxEquals(Mat3(0, 0, -1, 0, 1, 0, 1, 0, 0), 1e-6F));
    // fromQuat agrees with the Mat4 rotation.
    const Quaternion q(Vec3(1, 2, 3), 1.2F);
    Mat4 r4;
    Mat4::createRotation(q, &r4);
    Mat3 r3;
    Mat3::fromQuat(q, &r3);
    Mat3 upper;
    Mat3::fromMat4(r4, &upper);
    EXPECT_TRUE(r3.approxEquals(upper, 0));
}

} // namespace
} // namespace ox
