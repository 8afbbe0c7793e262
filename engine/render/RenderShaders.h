#pragma once
// The renderer's shader programs (private to engine/render).
namespace flycar::shaders {

// The mesh shader is built in variants, one per kind of material (textured or not, lit or not),
// fog on or off, and light and fog worked out per pixel or per vertex, each with only the
// inputs and the work its kind needs. A software rasteriser runs every line of a shader for
// every fragment, whichever way a uniform branch goes, so a plain lit colour must not pay for a
// texture fetch or the fog of a frame without.
constexpr int kTextured = 1, kLit = 2, kFogged = 4, kVertexShaded = 8, kMeshVariants = 16;

// Each drawn copy of a mesh carries the top three rows of its model matrix (locations 4..6).
unsigned BuildMeshProgram(int variant);
// The sky as one triangle over the screen, its view direction interpolated from the corners;
// with stars (a night sky) or without.
unsigned BuildSkyProgram(bool stars);
// Camera-facing particle quads with a soft round edge.
unsigned BuildParticleProgram();
// The 3D view's texture scaled up over the whole window.
unsigned BuildUpscaleProgram();

}  // namespace flycar::shaders
