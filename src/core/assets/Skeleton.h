#pragma once
// The joints of a skinned mesh: one node path below the skinning root and one bind pose per
// joint, with the inverse bind poses and a content hash computed once and cached.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/assets/Asset.h"
#include "math/Mat4.h"

namespace ox {

class Skeleton final : public Asset {
public:
    Skeleton() = default;
    ~Skeleton() override = default;

    const std::vector<std::string> &getJoints() const { return _joints; }
    void setJoints(const std::vector<std::string> &joints) { _joints = joints; }
    const std::vector<Mat4> &getBindposes() const { return _bindposes; }
    // Neither cache is touched.
    void setBindposes(const std::vector<Mat4> &bindposes) { _bindposes = bindposes; }
    const std::vector<Mat4> &getInverseBindposes();
    uint32_t getHash();
    void setHash(uint32_t hash) { _hash = hash; }
    bool validate() const override { return !_joints.empty() && !_bindposes.empty(); }

private:
    std::vector<std::string> _joints;
    std::vector<Mat4> _bindposes;
    std::optional<std::vector<Mat4>> _invBindposes;
    uint32_t _hash{0};
};

} // namespace ox
