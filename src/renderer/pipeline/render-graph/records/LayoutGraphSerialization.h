#pragma once

// Reading and writing the layout graph's records through the archives. Each record's fields are
// read and written in declaration order; see LayoutGraphArchive.h for the refusals.

#include "renderer/pipeline/render-graph/records/LayoutGraphArchive.h"
#include "renderer/pipeline/render-graph/records/LayoutGraph.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render {

#define OX_LAYOUT_ARCHIVE_RECORD(Type)             \
    void load(InputArchive &archive, Type &record); \
    void save(OutputArchive &archive, const Type &record);

// Reads the whole blob into an empty graph; the vertices read before a refusal stay in it.
OX_LAYOUT_ARCHIVE_RECORD(LayoutGraphData)
OX_LAYOUT_ARCHIVE_RECORD(UniformData)
OX_LAYOUT_ARCHIVE_RECORD(UniformBlockData)
OX_LAYOUT_ARCHIVE_RECORD(NameLocalID)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorData)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorBlockData)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorSetLayoutData)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorSetData)
OX_LAYOUT_ARCHIVE_RECORD(PipelineLayoutData)
OX_LAYOUT_ARCHIVE_RECORD(ShaderBindingData)
OX_LAYOUT_ARCHIVE_RECORD(ShaderLayoutData)
OX_LAYOUT_ARCHIVE_RECORD(TechniqueData)
OX_LAYOUT_ARCHIVE_RECORD(EffectData)
OX_LAYOUT_ARCHIVE_RECORD(ShaderProgramData)
OX_LAYOUT_ARCHIVE_RECORD(RenderStageData)
OX_LAYOUT_ARCHIVE_RECORD(RenderPhaseData)
// The editor-side form: the same head and vertex records, each vertex with its descriptors and a
// one-byte stage or a phase's shader names; no tables follow.
OX_LAYOUT_ARCHIVE_RECORD(LayoutGraph)
OX_LAYOUT_ARCHIVE_RECORD(Descriptor)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorBlock)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorBlockIndex)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorGroupBlockIndex)
OX_LAYOUT_ARCHIVE_RECORD(DescriptorDB)
OX_LAYOUT_ARCHIVE_RECORD(RenderPhase)

#undef OX_LAYOUT_ARCHIVE_RECORD

} // namespace ox::render
