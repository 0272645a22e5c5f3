#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SpineTestSupport.h"
#include "spine/Bone.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBounds.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Slot.h"

namespace spine::test {
namespace {

using SkeletonBoundsTest = SpineTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A polygon as update() leaves it: every stored coordinate in use.
struct TestPolygon {
    explicit TestPolygon(const std::vector<float> &points) {
        for (float v : points) {
            polygon._vertices.add(v);
        }
        polygon._count = static_cast<int>(points.size());
    }
    Polygon polygon;
};

// A triangle pointing to +x, its apex at (10, 5).
const std::vector<float> kArrow = {0, 0, 10, 5, 0, 10};
// A five-pointed star drawn in one stroke: its centre pentagon is crossed twice, so even-odd leaves it out.
const std::vector<float> kPentagram = {0, 10, 5.878f, -8.09f, -9.511f, 3.09f, 9.511f, 3.09f, -5.878f, -8.09f};

TEST_F(SkeletonBoundsTest, PointInPolygonTable) {
    struct Case {
        const char *name;
        const std::vector<float> &polygon;
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {"square centre", kSquare, 5, 5, true},
        {"square left of", kSquare, -1, 5, false},
        {"square above", kSquare, 5, 10.5f, false},
        {"square far right", kSquare, 1e6f, 5, false},
        {"U left arm", kU, 5, 20, true},
        {"U right arm", kU, 25, 20, true},
        {"U notch", kU, 15, 20, false},
        {"U just above the notch floor", kU, 15, 10.5f, false},
        {"U base under the notch", kU, 15, 5, true},
        {"U right of it, ray along the notch floor", kU, 40, 10, false},
        {"U right arm, ray along the notch floor", kU, 25, 10, true},
        {"U left arm, ray along the notch floor", kU, 5, 10, true},
        {"arrow inside", kArrow, 5, 5, true},
        {"arrow beyond the apex, ray through it", kArrow, 20, 5, false},
        {"arrow behind its back", kArrow, -5, 5, false},
        {"pentagram tip", kPentagram, 0, 8, true},
        {"pentagram centre (crossed twice)", kPentagram, 0, 0, false},
        {"pentagram outside", kPentagram, 8, 8, false},
    };
    SkeletonBounds bounds;
    for (const Case &c : cases) {
        TestPolygon p(c.polygon);
        EXPECT_EQ(bounds.containsPoint(&p.polygon, c.x, c.y), c.inside) << c.name;
    }
}

// An independent test for simple polygons: the winding number (non-zero equals even-odd when
// the outline does not cross itself).
bool windingContains(const std::vector<float> &v, double x, double y) {
    int winding = 0;
    const size_t n = v.size();
    for (size_t i = 0; i < n; i += 2) {
        const double ax = v[i], ay = v[i + 1], bx = v[(i + 2) % n], by = v[(i + 3) % n];
        const double side = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        if (ay <= y && by > y && side > 0) {
            ++winding;
        } else if (ay > y && by <= y && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}

TEST_F(SkeletonBoundsTest, PointInPolygonAgreesWithWindingNumberOnAGrid) {
    // A concave, oddly angled outline; grid points sit off every edge.
    const std::vector<float> zigzag = {-40, -30, 35, -38, 12, -5, 41, 30, -3, 12, -22, 37, -9, -2};
    SkeletonBounds bounds;
    for (const std::vector<float> *shape : {&kU, &kArrow, &zigzag}) {
        TestPolygon p(*shape);
        int inside = 0;
        for (int gx = -50; gx <= 50; ++gx) {
            for (int gy = -50; gy <= 50; ++gy) {
                const float x = gx + 0.37f, y = gy + 0.61f;
                const bool expected = windingContains(*shape, x, y);
                inside += expected ? 1 : 0;
                ASSERT_EQ(bounds.containsPoint(&p.polygon, x, y), expected) << x << ", " << y;
            }
        }
        EXPECT_GT(inside, 20); // the grid really reaches into the shape
    }
}

TEST_F(SkeletonBoundsTest, PolygonsSharingAnEdgeNeverBothClaimAPointOnIt) {
    TestPolygon left({0, 0, 10, 0, 10, 10, 0, 10});
    TestPolygon right({10, 0, 20, 0, 20, 10, 10, 10});
    TestPolygon below({0, -10, 10, -10, 10, 0, 0, 0});
    SkeletonBounds bounds;
    for (float t = 0.5f; t < 10; t += 1) {
        EXPECT_NE(bounds.containsPoint(&left.polygon, 10, t), bounds.containsPoint(&right.polygon, 10, t)) << t;
        EXPECT_NE(bounds.containsPoint(&left.polygon, t, 0), bounds.containsPoint(&below.polygon, t, 0)) << t;
    }
}

TEST_F(SkeletonBoundsTest, SegmentAgainstPolygonTable) {
    struct Case {
        const char *name;
        const std::vector<float> &polygon;
        float x1, y1, x2, y2;
        bool meets;
    };
    const Case cases[] = {
        {"square crossed", kSquare, -5, 5, 15, 5, true},
        {"square entered", kSquare, -5, 5, 5, 5, true},
        {"square missed", kSquare, -5, -5, -1, 20, false},
        {"square wholly inside crosses no edge", kSquare, 2, 2, 8, 8, false},
        {"square corner touched from outside", kSquare, 10, 10, 15, 15, true},
        {"square corner grazed by a diagonal", kSquare, 5, 15, 15, 5, true},
        {"square corner just missed", kSquare, 5.1f, 15, 15, 5.1f, false},
        {"square edge run along", kSquare, 2, 0, 8, 0, true},
        {"square edge's line beyond it", kSquare, 11, 0, 15, 0, false},
        {"square point segment on an edge", kSquare, 10, 5, 10, 5, true},
        {"square point segment inside", kSquare, 5, 5, 5, 5, false},
        {"U across the notch", kU, 5, 20, 25, 20, true},
        {"U within the notch", kU, 12, 15, 18, 25, false},
        {"U down into the notch floor", kU, 15, 25, 15, 5, true},
        {"U above, parallel to the top", kU, -5, 31, 35, 31, false},
        {"arrow apex touched", kArrow, 10, 5, 20, 5, true},
        {"arrow apex missed", kArrow, 10.01f, 5, 20, 5, false},
    };
    SkeletonBounds bounds;
    for (const Case &c : cases) {
        TestPolygon p(c.polygon);
        EXPECT_EQ(bounds.intersectsSegment(&p.polygon, c.x1, c.y1, c.x2, c.y2), c.meets) << c.name;
        EXPECT_EQ(bounds.intersectsSegment(&p.polygon, c.x2, c.y2, c.x1, c.y1), c.meets) << c.name << " reversed";
    }
}

TEST_F(SkeletonBoundsTest, HostilePolygonsAndNumbersGiveNoHit) {
    SkeletonBounds bounds;
    EXPECT_FALSE(bounds.containsPoint(nullptr, 0, 0));
    EXPECT_FALSE(bounds.intersectsSegment(nullptr, 0, 0, 1, 1));

    struct Case {
        const char *name;
        int count; // written over the stored count, as script can
        bool containsCentre;
        bool crossesMiddle;
    };
    const Case cases[] = {
        {"empty", 0, false, false},
        {"negative", -8, false, false},
        {"past the stored vertices", 1 << 30, true, true},
        {"odd: the half point is dropped", 7, false, true}, // a triangle 0,0 10,0 10,10
        {"one point", 2, false, false},
        {"int max", std::numeric_limits<int>::max(), true, true},
    };
    for (const Case &c : cases) {
        TestPolygon p(kSquare);
        p.polygon._count = c.count;
        EXPECT_EQ(bounds.containsPoint(&p.polygon, 2, 8), c.containsCentre) << c.name;
        EXPECT_EQ(bounds.intersectsSegment(&p.polygon, -5, 5, 15, 5), c.crossesMiddle) << c.name;
    }

    TestPolygon square(kSquare);
    const float odd[][4] = {{kNaN, 5, 15, 5}, {-5, kNaN, 15, 5}, {kNaN, kNaN, kNaN, kNaN}, {-kInf, 5, kInf, 5}};
    for (const auto &s : odd) {
        EXPECT_FALSE(bounds.containsPoint(&square.polygon, s[0], s[1]));
        bounds.intersectsSegment(&square.polygon, s[0], s[1], s[2], s[3]); // any answer, no fault
    }
    EXPECT_FALSE(bounds.intersectsSegment(&square.polygon, kNaN, 5, 15, 5));
    TestPolygon poisoned({0, 0, kNaN, 0, 10, kInf, 0, 10});
    bounds.containsPoint(&poisoned.polygon, 5, 5);
    bounds.intersectsSegment(&poisoned.polygon, -5, 5, 15, 5);
}

// Two overlapping boxes in slot order, the second on a bone moved by (100, 0).
constexpr const char *kTwoBoxes = R"({
  "bones": [ { "name": "root" }, { "name": "moved", "parent": "root", "x": 100 } ],
  "slots": [
    { "name": "first", "bone": "root", "attachment": "near" },
    { "name": "second", "bone": "moved", "attachment": "far" }
  ],
  "skins": [ { "name": "default", "attachments": {
    "first": { "near": { "type": "boundingbox", "vertexCount": 4, "vertices": [ 0, 0, 120, 0, 120, 10, 0, 10 ] } },
    "second": { "far": { "type": "boundingbox", "vertexCount": 3, "vertices": [ 0, 0, 50, 0, 0, 50 ] } }
  } } ]
})";

struct TwoBoxes {
    TwoBoxes() {
        SkeletonJson json(&loader);
        data = json.readSkeletonData(kTwoBoxes, std::char_traits<char>::length(kTwoBoxes));
        if (data != nullptr) {
            skeleton = new Skeleton(data);
            skeleton->updateWorldTransform();
        }
    }
    ~TwoBoxes() {
        delete skeleton;
        delete data;
    }
    FixtureLoader loader;
    SkeletonData *data{nullptr};
    Skeleton *skeleton{nullptr};
};

std::string nameOf(BoundingBoxAttachment *box) {
    return box == nullptr ? "null" : box->getName().buffer();
}

TEST_F(SkeletonBoundsTest, SkeletonFormsNameTheFirstBoxInSlotOrder) {
    SkeletonBounds bounds;
    EXPECT_EQ(bounds.containsPoint(0, 0), nullptr);
    EXPECT_EQ(bounds.intersectsSegment(-1, -1, 1, 1), nullptr);
    EXPECT_EQ(bounds.getWidth(), 0);
    EXPECT_EQ(bounds.getHeight(), 0);

    TwoBoxes two;
    ASSERT_NE(two.skeleton, nullptr);
    bounds.update(*two.skeleton, true);
    EXPECT_EQ(bounds.getWidth(), 150);
    EXPECT_EQ(bounds.getHeight(), 50);
    struct Case {
        float x, y;
        const char *contains;
    };
    const Case points[] = {{50, 5, "near"}, {110, 5, "near"}, {110, 20, "far"}, {50, 20, "null"}, {160, 5, "null"}};
    for (const Case &c : points) {
        EXPECT_EQ(nameOf(bounds.containsPoint(c.x, c.y)), c.contains) << c.x << ", " << c.y;
    }
    struct Segment {
        float x1, y1, x2, y2;
        const char *meets;
    };
    const Segment segments[] = {
        {110, -5, 110, 30, "near"}, {105, 30, 140, 30, "far"}, {10, 20, 90, 40, "null"}, {20, 2, 30, 8, "null"}};
    for (const Segment &s : segments) {
        EXPECT_EQ(nameOf(bounds.intersectsSegment(s.x1, s.y1, s.x2, s.y2)), s.meets) << s.x1 << ", " << s.y1;
    }

    // An inactive bone's box takes no part.
    two.skeleton->findSlot("first")->getBone().setActive(false);
    bounds.update(*two.skeleton, true);
    EXPECT_EQ(nameOf(bounds.containsPoint(110, 5)), "far");
}

TEST_F(SkeletonBoundsTest, BoxesItHandsOutOutliveTheSkeleton) {
    SkeletonBounds bounds;
    BoundingBoxAttachment *far = nullptr;
    {
        TwoBoxes two;
        ASSERT_NE(two.skeleton, nullptr);
        bounds.update(*two.skeleton, true);
        far = bounds.containsPoint(110, 20);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(far->getRefCount(), 3); // its skin entry, its slot and the bounds
        two.skeleton->findSlot("second")->getBone().setActive(false);
        bounds.update(*two.skeleton, true);
        EXPECT_EQ(far->getRefCount(), 2); // left out: the bounds let go
        two.skeleton->findSlot("second")->getBone().setActive(true);
        bounds.update(*two.skeleton, true);
    }
    EXPECT_EQ(far->getRefCount(), 1);
    EXPECT_EQ(nameOf(far), "far");
    EXPECT_EQ(bounds.containsPoint(110, 20), far);
}

} // namespace
} // namespace spine::test
