#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "SpineTestSupport.h"
#include "spine/ClippingAttachment.h"
#include "spine/MathUtil.h"
#include "SkelWriter.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"
#include "spine/SkeletonClipping.h"
#include "spine/Slot.h"
#include "spine/Triangulator.h"
#include "spine/VertexEffect.h"

namespace spine::test {
namespace {

using ClippingTest = SpineTest;

// A clip on the first slot that ends at the second.
constexpr const char *kClipSkeleton = R"({
  "skeleton": { "spine": "3.8.99" },
  "bones": [ { "name": "root" } ],
  "slots": [ { "name": "clip", "bone": "root", "attachment": "clip" }, { "name": "image", "bone": "root" },
             { "name": "after", "bone": "root" } ],
  "skins": [ { "name": "default", "attachments": { "clip": { "clip": {
    "type": "clipping", "end": "image", "vertexCount": 3, "vertices": [ 0, 0, 1, 0, 0, 1 ] } } } } ]
})";

struct Clip {
    explicit Clip(const std::vector<float> &polygon) : loaded(kClipSkeleton, 1, true) {
        skeleton = loaded.skeleton;
        skeleton->updateWorldTransform();
        slot = skeleton->findSlot("clip");
        attachment = static_cast<ClippingAttachment *>(slot->getAttachment());
        Vector<float> &vertices = attachment->getVertices();
        vertices.clear();
        for (float v : polygon) {
            vertices.add(v);
        }
        attachment->setWorldVerticesLength(polygon.size());
    }
    Loaded loaded;
    Skeleton *skeleton{nullptr};
    Slot *slot{nullptr};
    ClippingAttachment *attachment{nullptr};
};

float polygonArea(const std::vector<float> &p) {
    float twice = 0;
    for (size_t i = 0; i < p.size(); i += 2) {
        const size_t j = (i + 2) % p.size();
        twice += p[i] * p[j + 1] - p[j] * p[i + 1];
    }
    return std::abs(twice) / 2;
}

float trianglesArea(const Vector<float> &v, const Vector<unsigned short> &t) {
    float area = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const size_t a = t[i] * 2u, b = t[i + 1] * 2u, c = t[i + 2] * 2u;
        area += std::abs((v[b] - v[a]) * (v[c + 1] - v[a + 1]) - (v[c] - v[a]) * (v[b + 1] - v[a + 1])) / 2;
    }
    return area;
}

std::vector<float> reversed(const std::vector<float> &p) {
    std::vector<float> out;
    for (size_t i = p.size(); i >= 2; i -= 2) {
        out.push_back(p[i - 2]);
        out.push_back(p[i - 1]);
    }
    return out;
}

std::vector<float> star(float outer, float inner) {
    std::vector<float> p;
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 == 0 ? outer : inner, a = static_cast<float>(i) * MathUtil::Pi / 5;
        p.push_back(r * std::cos(a));
        p.push_back(r * std::sin(a));
    }
    return p;
}

const std::vector<float> kL = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};

// A quad of two triangles with uvs that are a linear map of the position, so every clipped
// corner's uv can be checked against its own position.
struct Quad {
    Quad(float x0, float y0, float x1, float y1) {
        const float corners[] = {x0, y0, x1, y0, x1, y1, x0, y1};
        for (size_t i = 0; i < 8; i += 2) {
            vertices.add(corners[i]);
            vertices.add(corners[i + 1]);
            uvs.add(u(corners[i]));
            uvs.add(v(corners[i + 1]));
        }
        const unsigned short indices[] = {0, 1, 2, 2, 3, 0};
        for (unsigned short i : indices) {
            triangles.add(i);
        }
    }
    static float u(float x) { return 0.25f + x / 200; }
    static float v(float y) { return 0.75f - y / 400; }
    Vector<float> vertices, uvs;
    Vector<unsigned short> triangles;
};

TEST_F(ClippingTest, ClippedAreaMatchesTheAnalyticArea) {
    const struct {
        const char *name;
        std::vector<float> polygon;
        float x0, y0, x1, y1; // the clipped quad
        float area;
    } cases[] = {
        {"square inside a large quad", kSquare, -100, -100, 100, 100, 100},
        {"square, quad over one corner", kSquare, 5, -5, 20, 4, 5 * 4},
        {"L, clockwise", reversed(kL), -100, -100, 100, 100, 300},
        {"L, counter-clockwise", kL, -100, -100, 100, 100, 300},
        {"L, quad over its inner corner", kL, 5, 5, 15, 15, 10 * 5 + 5 * 5},
        {"U", kU, -100, -100, 100, 100, 700},
        {"U, quad across the notch", kU, 5, 15, 25, 25, 5 * 10 * 2},
        {"star", star(10, 4), -100, -100, 100, 100, polygonArea(star(10, 4))},
        {"square, quad outside", kSquare, 20, 20, 30, 30, 0},
    };
    for (const auto &c : cases) {
        Clip clip(c.polygon);
        SkeletonClipping clipping;
        EXPECT_GT(clipping.clipStart(*clip.slot, clip.attachment), 0u) << c.name;
        ASSERT_TRUE(clipping.isClipping());
        Quad quad(c.x0, c.y0, c.x1, c.y1);
        clipping.clipTriangles(quad.vertices, quad.triangles, quad.uvs, 2);
        Vector<float> &vertices = clipping.getClippedVertices();
        Vector<unsigned short> &triangles = clipping.getClippedTriangles();
        Vector<float> &uvs = clipping.getClippedUVs();
        EXPECT_NEAR(trianglesArea(vertices, triangles), c.area, 1e-2f) << c.name;
        ASSERT_EQ(uvs.size(), vertices.size()) << c.name;
        for (size_t i = 0; i < triangles.size(); ++i) {
            ASSERT_LT(triangles[i] * 2u, vertices.size()) << c.name;
        }
        for (size_t i = 0; i < vertices.size(); i += 2) {
            EXPECT_NEAR(uvs[i], Quad::u(vertices[i]), 1e-4f) << c.name;
            EXPECT_NEAR(uvs[i + 1], Quad::v(vertices[i + 1]), 1e-4f) << c.name;
        }
        clipping.clipEnd();
    }
}

TEST_F(ClippingTest, PolygonFollowsTheBoneAndATriangleInsidePassesWhole) {
    Clip clip(kSquare);
    clip.skeleton->setX(100);
    clip.skeleton->updateWorldTransform();
    SkeletonClipping clipping;
    clipping.clipStart(*clip.slot, clip.attachment);
    const float vertices[] = {102, 2, 108, 2, 102, 8};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const unsigned short triangles[] = {0, 1, 2};
    clipping.clipTriangles(vertices, triangles, 3, uvs, 2);
    ASSERT_EQ(clipping.getClippedVertices().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(clipping.getClippedVertices()[i], vertices[i]);
        EXPECT_FLOAT_EQ(clipping.getClippedUVs()[i], uvs[i]);
    }
    EXPECT_EQ(clipping.getClippedTriangles().size(), 3u);
}

TEST_F(ClippingTest, OneClipAtATimeUntilItsEndSlot) {
    Clip clip(kSquare);
    SkeletonClipping clipping;
    EXPECT_EQ(clipping.clipStart(*clip.slot, clip.attachment), 1u) << "a square is one convex part";
    EXPECT_EQ(clipping.clipStart(*clip.slot, clip.attachment), 0u) << "already clipping";
    clipping.clipEnd(*clip.skeleton->findSlot("clip"));
    EXPECT_TRUE(clipping.isClipping()) << "not the end slot";
    clipping.clipEnd(*clip.skeleton->findSlot("image"));
    EXPECT_FALSE(clipping.isClipping());
    EXPECT_EQ(clipping.getClippedVertices().size(), 0u);
    clipping.clipEnd(); // again: nothing to end
}

// Indices past the lists a caller hands over drop their triangle instead of reading beyond.
TEST_F(ClippingTest, OutOfRangeIndicesAndDegeneratePolygonsAreHarmless) {
    Clip clip(kSquare);
    SkeletonClipping clipping;
    clipping.clipStart(*clip.slot, clip.attachment);
    Quad quad(0, 0, 5, 5);
    quad.triangles.add(0);
    quad.triangles.add(1);
    quad.triangles.add(900);
    clipping.clipTriangles(quad.vertices, quad.triangles, quad.uvs, 2);
    EXPECT_NEAR(trianglesArea(clipping.getClippedVertices(), clipping.getClippedTriangles()), 25, 1e-3f);
    clipping.clipEnd();

    // Two points, and a script-set length far past the vertex list: nothing to clip with.
    Clip line({0, 0, 10, 10});
    line.attachment->setWorldVerticesLength(1u << 30);
    EXPECT_EQ(clipping.clipStart(*line.slot, line.attachment), 0u);
    clipping.clipTriangles(quad.vertices, quad.triangles, quad.uvs, 2);
    EXPECT_EQ(clipping.getClippedTriangles().size(), 0u);
    clipping.clipEnd();
}

// A concave comb of `count` vertices: teeth along the bottom, a flat top.
std::vector<float> comb(size_t count) {
    std::vector<float> p;
    const size_t teeth = count - 2;
    for (size_t i = 0; i < teeth; ++i) {
        p.push_back(static_cast<float>(i));
        p.push_back(i % 2 == 0 ? 0.0f : 5.0f);
    }
    p.insert(p.end(), {static_cast<float>(teeth), 10.0f, 0.0f, 10.0f});
    return p;
}

std::string errorText(const String &s) { return s.isNull() ? std::string() : std::string(s.buffer()); }

std::string clipSkeletonWith(const std::vector<float> &polygon) {
    std::string vertices;
    for (float v : polygon) {
        vertices += (vertices.empty() ? "" : ",") + std::to_string(v);
    }
    std::string text = kClipSkeleton;
    const std::string from = R"("vertexCount": 3, "vertices": [ 0, 0, 1, 0, 0, 1 ])";
    text.replace(text.find(from), from.size(),
                 "\"vertexCount\": " + std::to_string(polygon.size() / 2) + ", \"vertices\": [" + vertices + "]");
    return text;
}

// Clipping costs the square of the polygon's vertices each frame: files with larger polygons are
// refused, and one set larger from script does not clip (before, 32,000 vertices took seconds).
TEST_F(ClippingTest, PolygonsBeyondTheBoundAreRefusedAndDoNotClip) {
    const size_t most = SkeletonClipping::MaxPolygonVertices;
    const std::vector<float> huge = comb(32000);
    for (const size_t count : {most, most + 1, huge.size() / 2}) {
        const std::string text = clipSkeletonWith(count == huge.size() / 2 ? huge : comb(count));
        FixtureLoader loader;
        SkeletonJson json(&loader);
        DataPtr data(json.readSkeletonData(text.data(), text.size()));
        EXPECT_EQ(data != nullptr, count <= most) << count;
        if (count > most) {
            EXPECT_NE(errorText(json.getError()).find("clipping polygon has too many vertices"), std::string::npos)
                << errorText(json.getError());
        }
    }

    // The binary reader: a file written from data whose polygon grew past the bound.
    {
        Loaded small(clipSkeletonWith(kSquare), 1, true);
        ASSERT_NE(small.data, nullptr);
        auto *clip = static_cast<ClippingAttachment *>(small.data->getDefaultSkin()->getAttachment(0, String("clip")));
        ASSERT_NE(clip, nullptr);
        for (const size_t count : {most, most + 1}) {
            const std::vector<float> polygon = comb(count);
            clip->getVertices().clear();
            for (float v : polygon) {
                clip->getVertices().add(v);
            }
            clip->setWorldVerticesLength(polygon.size());
            const std::vector<uint8_t> skel = writeSkel(*small.data);
            FixtureLoader loader;
            SkeletonBinary binary(&loader);
            DataPtr read(binary.readSkeletonData(skel.data(), static_cast<int>(skel.size())));
            EXPECT_EQ(read != nullptr, count <= most) << count;
            if (count > most) {
                EXPECT_NE(errorText(binary.getError()).find("clipping polygon has too many vertices"), std::string::npos)
                    << errorText(binary.getError());
            }
        }
    }

    // Set from script after loading: the clip does not start, and the frame stays cheap.
    Clip clip(huge);
    SkeletonClipping clipping;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(clipping.clipStart(*clip.slot, clip.attachment), 0u);
        EXPECT_FALSE(clipping.isClipping());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // At the bound it still clips.
    Clip atBound(comb(most));
    EXPECT_GT(clipping.clipStart(*atBound.slot, atBound.attachment), 0u);
    clipping.clipEnd();
}

TEST_F(ClippingTest, TriangulatorSplitsConcavePolygonsIntoConvexParts) {
    for (const std::vector<float> &polygon : {reversed(kL), reversed(kU), reversed(star(10, 4))}) {
        Vector<float> vertices;
        for (float v : polygon) {
            vertices.add(v);
        }
        Triangulator triangulator;
        Vector<int> &triangles = triangulator.triangulate(vertices);
        EXPECT_EQ(triangles.size(), (polygon.size() / 2 - 2) * 3);
        Vector<Vector<float> *> &parts = triangulator.decompose(vertices, triangles);
        float area = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            const Vector<float> &part = *parts[p];
            std::vector<float> points(part.buffer(), part.buffer() + part.size());
            area += polygonArea(points);
            // Convex: every corner turns the same way.
            const size_t n = points.size() / 2;
            for (size_t i = 0; i < n; ++i) {
                const size_t a = i * 2, b = (i + 1) % n * 2, c = (i + 2) % n * 2;
                const float cross = (points[b] - points[a]) * (points[c + 1] - points[b + 1]) -
                                    (points[b + 1] - points[a + 1]) * (points[c] - points[b]);
                EXPECT_LE(cross, 1e-3f) << "part " << p;
            }
        }
        EXPECT_NEAR(area, polygonArea(polygon), 1e-2f);
        EXPECT_LT(parts.size(), polygon.size() / 2 - 2) << "some triangles merge";
    }
}

TEST_F(ClippingTest, SwirlLeavesPointsBeyondTheRadiusAndTurnsTheCentreMost) {
    Clip clip(kSquare); // any skeleton: the swirl centres on its position
    clip.skeleton->setPosition(10, 20);
    PowOutInterpolation interpolation(2);
    SwirlVertexEffect swirl(50, interpolation);
    swirl.setCenterX(5);
    swirl.setAngle(90);
    EXPECT_NEAR(swirl.getAngle(), MathUtil::Pi / 2, 1e-6f);
    swirl.begin(*clip.skeleton);
    EXPECT_FLOAT_EQ(swirl.getWorldX(), 15);
    EXPECT_FLOAT_EQ(swirl.getWorldY(), 20);
    const float beyond[][2] = {{65, 20}, {15, 70.5f}, {-100, -100}, {15 + 36, 20 + 36}};
    for (const auto &p : beyond) {
        float x = p[0], y = p[1];
        swirl.transform(x, y);
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
    }
    // Halfway out, the pow-out curve gives 1 - 0.5^2 = 0.75 of the angle.
    float x = 15 + 25, y = 20;
    swirl.transform(x, y);
    const float turn = 0.75f * MathUtil::Pi / 2;
    EXPECT_NEAR(x, 15 + 25 * std::cos(turn), 1e-3f);
    EXPECT_NEAR(y, 20 + 25 * std::sin(turn), 1e-3f);
    swirl.end();
}

TEST_F(ClippingTest, JitterStaysWithinItsBoundsOnEachAxis) {
    JitterVertexEffect jitter(2, 0.5f);
    Clip clip(kSquare);
    jitter.begin(*clip.skeleton);
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 20000; ++i) {
        float x = 100, y = -50;
        jitter.transform(x, y);
        minX = std::min(minX, x - 100);
        maxX = std::max(maxX, x - 100);
        minY = std::min(minY, y + 50);
        maxY = std::max(maxY, y + 50);
    }
    jitter.end();
    EXPECT_GE(minX, -2);
    EXPECT_LE(maxX, 2);
    EXPECT_GE(minY, -0.5f);
    EXPECT_LE(maxY, 0.5f);
    // It does move both ways on both axes, and uses most of each range.
    EXPECT_LT(minX, -1);
    EXPECT_GT(maxX, 1);
    EXPECT_LT(minY, -0.25f);
    EXPECT_GT(maxY, 0.25f);
}

} // namespace
} // namespace spine::test
