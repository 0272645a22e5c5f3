#pragma once

// What the light-probe binding module adds to the shared conversions: the probe lists a
// Delaunay owns, the probe data as a script object, and the interpolation queries that hand
// their results back through the objects script passed.

#include <cstdint>
#include <vector>

#include "bindings/auto/jsb_auto_runtime.h"
#include "core/scene-graph/Scene.h"
#include "gi/light-probe/Delaunay.h"
#include "gi/light-probe/LightProbe.h"
#include "gi/light-probe/LightProbeInfo.h"

namespace ox::gi::bind {

// The probe list a script Delaunay is made over, converted as every list of records.
struct ProbeList {
    std::vector<Vertex> probes;
};
bool sevalue_to_native(const se::Value &from, ProbeList *to, se::Object *ctx = nullptr); // NOLINT

// A Delaunay that owns its probe list, held by one share: the list lives exactly as long as
// the tetrahedraliser that refers to it.
bool attachDelaunay(se::State &s, ProbeList &&list);

// A list converted into a new list that replaces the field only when the conversion succeeds.
bool replaceProbes(const se::Value &from, std::vector<Vertex> *to);
bool replaceCells(const se::Value &from, std::vector<Tetrahedron> *to);

// The probe data's script object, as the `_data` fields hand it out: without the class's
// script "_ctor" for a new object (`data` uses the pointer result, which runs it).
bool retHeldData(se::Value &to, LightProbesData *data);

// Binds the settings to a resource made by script, keeping the resource (and the scene) alive
// while bound: script may drop its own references at any time.
bool activate(se::State &s, LightProbeInfo *info, Scene *scene, LightProbes *resource);

} // namespace ox::gi::bind
