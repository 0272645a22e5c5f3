#include "scene/ModelRaycast.h"

#include "core/assets/MeshRaycast.h"
#include "core/geometry/Intersect.h"
#include "core/geometry/Ray.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox::geometry {

float rayModel(const Ray &ray, scene::Model *model, IRayMeshOptions *options) {
    if (!model) return 0;
    if (const AABB *bounds = model->getWorldBounds(); bounds && rayAABB(ray, *bounds) == 0) return 0;
    Ray local = ray;
    if (model->node) {
        local = rayToLocal(ray, model->node->getWorldMatrix());
    }
    const auto &subModels = model->getSubModels();
    return rayEachSubMesh(subModels.size(), options, [&](size_t k, IRaySubMeshOptions &opt) {
        return subModels[k] ? raySubMesh(local, subModels[k]->getSubMesh(), &opt) : 0.0F;
    });
}

} // namespace ox::geometry
