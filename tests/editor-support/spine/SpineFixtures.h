#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SpineLoaders.h"
#include "spine/Atlas.h"
#include "spine/SkeletonJson.h"

namespace ox::spinetest {

// One 64×32 page with a 16×16 quad region on the left and a 32×32 cloth region on the right.
inline constexpr const char *kAtlas = R"(
page.png
size: 64,32
format: RGBA8888
filter: Linear,Nearest
repeat: xy
quad
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
cloth
  rotate: false
  xy: 32, 0
  size: 32, 32
  orig: 32, 32
  offset: 0, 0
  index: -1
)";

// Registers a skeleton the way the bindings do: page textures resolve to `texture` while the
// atlas is read, then the data is read and handed to the registry.
inline void registerAsset(const std::string &uuid, const char *json, middleware::Texture2D *texture,
                          OrvixkitTextureLoader &textureLoader, const std::vector<int32_t> &texturesIndex = {0},
                          std::vector<std::string> *paths = nullptr) {
    spAtlasPage_setCustomTextureLoader([=](const char *path) {
        if (paths != nullptr) {
            paths->emplace_back(path);
        }
        return texture;
    });
    auto *atlas = new spine::Atlas(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", &textureLoader);
    spAtlasPage_setCustomTextureLoader(nullptr);
    auto *loader = new OrvixkitAtlasAttachmentLoader(atlas);
    spine::SkeletonJson reader(loader);
    spine::SkeletonData *data = reader.readSkeletonData(json);
    ASSERT_NE(data, nullptr) << reader.getError().buffer();
    SkeletonDataMgr::getInstance()->setSkeletonData(uuid, data, atlas, loader, texturesIndex);
}

} // namespace ox::spinetest
