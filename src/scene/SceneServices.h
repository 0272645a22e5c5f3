#pragma once

namespace ox::scene {

// Installs the render-side factories the root and scenes reach through the render services:
// render scenes, render windows, cameras, and the ambient, fog and octree infos of the scene settings (other kinds
// stay empty); and points the models' reflection-probe lookup at the probe manager.
void installSceneServices();

} // namespace ox::scene
