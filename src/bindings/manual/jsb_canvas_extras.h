#pragma once

namespace se {
class Object;
}

// Adds to the prototype of the canvas context's script class the methods that take the canvas
// state with each call (fillRect, fillText, strokeText, measureText, each with a trailing
// attribute object) and _setCanvasBufferUpdatedCallback. The receivers' native object must be an
// ox::ICanvasRenderingContext2D.
bool jsb_register_canvas_context_extras(se::Object *prototype); // NOLINT(readability-identifier-naming)
