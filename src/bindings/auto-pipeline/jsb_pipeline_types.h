#pragma once

// The engine types the generated classic-pipeline module names in its declarations.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Value.h"
#include "gfx/base/GFXInfos.h"
#include "shading/layouts/DebugView.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineRecords.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/ReflectionProbeFlow.h"
#include "renderer/pipeline/classic/ReflectionProbeStage.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/classic/ShadowFlow.h"
#include "renderer/pipeline/classic/ShadowStage.h"
#include "renderer/pipeline/deferred/BloomStage.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/GbufferStage.h"
#include "renderer/pipeline/deferred/LightingStage.h"
#include "renderer/pipeline/deferred/MainFlow.h"
#include "renderer/pipeline/deferred/PostProcessStage.h"
#include "renderer/pipeline/forward/ForwardFlow.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "renderer/pipeline/forward/ForwardStage.h"

