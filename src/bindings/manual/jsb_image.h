#pragma once

namespace se {
class Object;
}

// jsb.loadImage, jsb.saveImageData and jsb.destroyImage: images decoded to RGBA8 pixels and
// pixels saved as PNG or JPEG, both on the worker pool.
void jsb_define_image_functions(se::Object *jsb); // NOLINT(readability-identifier-naming)
