#pragma once

#include "layers/dragonbones/JsonReader.h"

namespace dragonBones {

class DragonBonesData;

// False, with a log line, for a scale that is not a finite number above 0.
bool isUsableDataScale(float scale);

// Reads a parsed export tree into data. Null `loaded` reads a JSON export; a binary export hands
// over its data with the packed arrays loaded, which the tree's meshes and polygons point into.
// Returns the data, or null with every object (loaded included) returned to its pool.
DragonBonesData *readExportTree(const json::Value &root, float scale, DragonBonesData *loaded);

} // namespace dragonBones
