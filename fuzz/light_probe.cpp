// Probe sets from bytes (free floats, planes, lines, duplicates, small grids) through the
// tetrahedralisation, then walks and blends from arbitrary cell indices over meshes that may
// also have been edited as script can edit them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "gi/light-probe/LightProbe.h"

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t pos{0};
    bool more() const { return pos < size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    float real() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    int32_t index() { return static_cast<int32_t>(static_cast<int8_t>(byte())) * (byte() % 4 + 1); }
};

ox::Vec3 point(Reader &r, uint8_t mode, const ox::Vec3 &previous) {
    switch (mode % 6) {
        case 0: return {r.real(), r.real(), r.real()};                           // anything, NaN and huge included
        case 1: return {float(r.byte() % 8), float(r.byte() % 8), 0.0F};         // one plane
        case 2: {                                                                 // a tilted plane
            const float x = float(r.byte() % 16), y = float(r.byte() % 16);
            return {x, y, 0.5F * x - 0.25F * y + 3.0F};
        }
        case 3: { const float t = float(r.byte()); return {t, 2 * t, -t}; }       // one line
        case 4: return r.byte() % 2 ? previous : ox::Vec3(float(r.byte() % 4), float(r.byte() % 4), float(r.byte() % 4));
        default: return {float(r.byte() % 3), float(r.byte() % 3), float(r.byte() % 3)}; // small grid, cospherical
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r{data, size};
    const uint8_t mode = r.byte();
    const size_t count = r.byte() % 64;
    ox::gi::LightProbesData probes;
    std::vector<ox::Vec3> points;
    ox::Vec3 previous;
    for (size_t i = 0; i < count && r.more(); ++i) {
        previous = point(r, (mode & 0x80) ? r.byte() : mode, previous);
        points.push_back(previous);
    }
    probes.updateProbes(points);
    probes.updateTetrahedrons();
    ox::fuzz::verdict(!probes.tetrahedrons.empty());
    for (size_t i = 0; i < probes.probes.size(); ++i) {
        if (r.byte() % 4 != 0) probes.probes[i].coefficients.assign(r.byte() % 12, ox::Vec3(1, 2, 3));
    }
    // Script may rewrite cells: probe and neighbour indices anywhere.
    if (!probes.tetrahedrons.empty() && (mode & 0x40)) {
        for (int edits = r.byte() % 8; edits > 0; --edits) {
            auto &cell = probes.tetrahedrons[static_cast<size_t>(r.byte()) % probes.tetrahedrons.size()];
            cell.neighbours[r.byte() % 4] = r.index();
            if (r.byte() % 2) cell.vertex2 = r.index();
        }
    }
    int32_t cell = r.index();
    std::vector<ox::Vec3> coefficients;
    while (r.more()) {
        ox::Vec4 weights;
        const ox::Vec3 at(r.real(), r.real(), r.real());
        cell = probes.getInterpolationWeights(at, r.byte() % 3 ? cell : r.index(), weights);
        probes.getInterpolationSHCoefficients(r.byte() % 3 ? cell : r.index(), weights, coefficients);
    }
    return 0;
}
