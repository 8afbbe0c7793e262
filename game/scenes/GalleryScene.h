#pragma once

namespace flycar {

// Registers "Gallery": a small scene that shows what the renderer and the interface draw (sky,
// lit and merged meshes, a jet effect, an animated spinner, a panel, a label, a button that
// changes the sky, an on-screen joystick). The GUI smoke test renders it.
void RegisterGalleryScene();

}  // namespace flycar
