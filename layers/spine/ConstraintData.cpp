#include "spine/ConstraintData.h"

namespace spine {

SPINE_RTTI_IMPL_NOPARENT(ConstraintData)
SPINE_RTTI_IMPL(IkConstraintData, ConstraintData)
SPINE_RTTI_IMPL(TransformConstraintData, ConstraintData)
SPINE_RTTI_IMPL(PathConstraintData, ConstraintData)

} // namespace spine
