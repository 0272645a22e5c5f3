#include "shading/programs/RenderGraphPrograms.h"

namespace ox::render {

namespace {
RenderGraphProgramsSource &installedSource() {
    static RenderGraphProgramsSource source = nullptr;
    return source;
}
} // namespace

void setRenderGraphProgramsSource(RenderGraphProgramsSource source) { installedSource() = source; }

RenderGraphPrograms *activeRenderGraphPrograms() {
    RenderGraphProgramsSource source = installedSource();
    return source ? source() : nullptr;
}

} // namespace ox::render
