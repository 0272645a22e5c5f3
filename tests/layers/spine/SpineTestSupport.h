#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>

#include "spine/AttachmentLoader.h"
#include "spine/Extension.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/Slot.h"
#include "spine/SpineString.h"

namespace spine::test {

// Tracks every block the runtime holds: a free of a block it does not hold (a double free)
// is counted, and each test checks that what it made is all given back.
class CountingExtension : public DefaultSpineExtension {
public:
    size_t live() const { return _live.size(); }
    size_t badFrees() const { return _badFrees; }
    size_t allocations() const { return _allocations; }

protected:
    void *_alloc(size_t size, const char *file, int line) override {
        return track(DefaultSpineExtension::_alloc(size, file, line));
    }
    void *_calloc(size_t size, const char *file, int line) override {
        return track(DefaultSpineExtension::_calloc(size, file, line));
    }
    void *_realloc(void *ptr, size_t size, const char *file, int line) override {
        if (ptr != nullptr && _live.erase(ptr) == 0) {
            ++_badFrees;
        }
        return track(DefaultSpineExtension::_realloc(ptr, size, file, line));
    }
    void _free(void *mem, const char *file, int line) override {
        if (mem == nullptr) {
            return;
        }
        if (_live.erase(mem) == 0) {
            ++_badFrees; // not freed for real: it may not be ours to free
            return;
        }
        DefaultSpineExtension::_free(mem, file, line);
    }

private:
    void *track(void *p) {
        if (p != nullptr) {
            _live.insert(p);
            ++_allocations;
        }
        return p;
    }
    std::unordered_set<void *> _live;
    size_t _badFrees{0};
    size_t _allocations{0};
};

CountingExtension &counting();

// Every runtime test: nothing it made outlives it, nothing is freed twice.
class SpineTest : public ::testing::Test {
protected:
    void SetUp() override {
        _liveAtStart = counting().live();
        _badAtStart = counting().badFrees();
    }
    void TearDown() override {
        EXPECT_EQ(counting().live(), _liveAtStart) << "runtime blocks leaked";
        EXPECT_EQ(counting().badFrees(), _badAtStart) << "runtime blocks freed twice or not ours";
    }

private:
    size_t _liveAtStart{0};
    size_t _badAtStart{0};
};

// Gives every region and mesh the same whitespace-stripped placement as the reference script
// (tools/spine-oracle): 50x40 of an original 60x50, offset (4, 6), at the top left of a
// 100x100 page.
class FixtureLoader : public AttachmentLoader {
public:
    RegionAttachment *newRegionAttachment(Skin &, const String &name, const String &) override;
    MeshAttachment *newMeshAttachment(Skin &, const String &name, const String &) override;
    BoundingBoxAttachment *newBoundingBoxAttachment(Skin &, const String &name) override;
    PathAttachment *newPathAttachment(Skin &, const String &name) override;
    PointAttachment *newPointAttachment(Skin &, const String &name) override;
    ClippingAttachment *newClippingAttachment(Skin &, const String &name) override;
    int made{0};
};

// How far our numbers may stray from the reference runtime's.
constexpr float kTolerance = 1e-3f;

// Polygons for clipping and bounds: a 10 by 10 square, and a U with two arms 10 wide rising from
// a base 10 high, with a notch between x 10 and 20.
inline const std::vector<float> kSquare = {0, 0, 10, 0, 10, 10, 0, 10};
inline const std::vector<float> kU = {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};

std::string readFixture(const std::string &name);

// Expected numbers of a reference file against ours, each within the tolerance.
void expectNearList(const rapidjson::Value &expected, const float *actual, size_t count, float tolerance,
                    const std::string &what);

// The world vertices of the slot's attachment as the reference script records them: the four
// corners of a region, x, y and rotation of a point, else the vertex attachment's vertices.
void slotWorldVertices(Slot &slot, Vector<float> &world);

// A skeleton read from a fixture file (or, with `isText`, from the JSON text itself), with
// the data it was made from; both null when the read failed.
struct Loaded {
    explicit Loaded(const std::string &file, float scale = 1, bool isText = false);
    ~Loaded();
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    FixtureLoader loader;
    SkeletonData *data{nullptr};
    Skeleton *skeleton{nullptr};
};

struct DataDeleter {
    void operator()(SkeletonData *d) const;
};
using DataPtr = std::unique_ptr<SkeletonData, DataDeleter>;

} // namespace spine::test
