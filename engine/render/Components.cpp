// Camera, light and mesh renderer: placement maths and registration with the renderer.
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"

namespace flycar {

// Walks the cameras in the order the render system holds them and returns the first usable one.
// Null covers three cases: no current world, no render system in it, or no camera that is active
// and enabled, so callers must test the result.
Camera* Camera::Main() {
  auto* w = World::CurrentOrNull();
  auto* s = w ? w->GetSystem<RenderSystem>() : nullptr;
  if (!s) return nullptr;
  for (Camera* c : s->cameras())
    if (c->IsActiveAndEnabled()) return c;
  return nullptr;
}

// The view comes from the node's position and its forward and up directions; the node's scale is
// not read.
glm::mat4 Camera::ViewMatrix() const {
  const Node& n = node();
  const glm::vec3 p = n.position();
  return glm::lookAtLH(p, p + n.Forward(), n.Up());
}

// An aspect of zero or less, or NaN, falls back to 1. Depth maps to -1..1 (the NO variant), and
// the near plane in Frustum depends on that range.
glm::mat4 Camera::ProjectionMatrix(float aspect) const {
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect > 0.0f ? aspect : 1.0f, nearClip, farClip);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world, float w, float h) const {
  const glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix(w / h) * view;
  // With w near zero the point lies in the camera's own plane and the divide would blow up, so x
  // and y are given as 0.
  if (std::abs(clip.w) < 1e-6f) return glm::vec3(0.0f, 0.0f, view.z);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // Maps -1..1 to pixels: x = 0.5 on an 800 pixel wide screen gives (0.25 + 0.5) * 800 = 600.
  return glm::vec3((ndc.x * 0.5f + 0.5f) * w, (ndc.y * 0.5f + 0.5f) * h, view.z);
}

Frustum::Frustum(const glm::mat4& viewProjection) {
  // glm stores columns, so the transpose makes t[i] the i-th row. A point is inside when -w <= x
  // <= w, and likewise for y and z, which gives row 3 plus or minus each other row as the planes.
  const glm::mat4 t = glm::transpose(viewProjection);
  const glm::vec4 p[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  // Dividing by the normal's length makes a plane's value at a point a distance in world units.
  for (int i = 0; i < 6; ++i) planes[i] = p[i] / glm::length(glm::vec3(p[i]));
}

bool Frustum::CanSee(const Bounds& b) const {
  const glm::vec3 c = b.Center(), e = b.Extents();
  for (const glm::vec4& p : planes) {
    // r is how far the box reaches along the plane's normal. The box is rejected only when its
    // centre is further outside than that, so a box touching a plane counts as seen. A box near a
    // corner of the frustum can pass although it is outside.
    const float r = e.x * std::abs(p.x) + e.y * std::abs(p.y) + e.z * std::abs(p.z);
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  }
  return true;
}

bool WorthDrawing(const Bounds& box, const glm::vec3& eye, float pixelsPerMetre, float fogEnd) {
  // The clamp finds the box's point nearest the eye; from inside the box the distance is 0, which
  // passes both tests below.
  const glm::vec3 toNearest = glm::clamp(eye, box.min, box.max) - eye;
  const float distance = glm::length(toNearest);
  const float size = glm::length(box.max - box.min);
  // Compared without dividing, so distance 0 is harmless. With 1000 pixels per metre, a box of 0.1
  // m diagonal spans 100 / distance pixels and is dropped beyond 50 m.
  if (size * pixelsPerMetre < kMinPixels * distance) return false;
  return fogEnd <= 0.0f || distance <= fogEnd;
}

// Builds a new frustum on each call; to test many boxes, make one Frustum and reuse it.
bool Camera::CanSee(const Bounds& b, float aspect) const {
  return Frustum(ProjectionMatrix(aspect) * ViewMatrix()).CanSee(b);
}

void Camera::DumpState(nlohmann::json& out) const { out["fieldOfView"] = fieldOfView; }
void Camera::OnEnable() { RenderSystem::Ensure(world()).Add(this); }
void Camera::OnDisable() {
  if (auto* s = world().GetSystem<RenderSystem>()) s->Remove(this);
}

Light* Light::Main() {
  auto* w = World::CurrentOrNull();
  auto* s = w ? w->GetSystem<RenderSystem>() : nullptr;
  if (!s) return nullptr;
  // Same choice as Camera::Main: the first active and enabled light in the system's order.
  for (Light* l : s->lights())
    if (l->IsActiveAndEnabled()) return l;
  return nullptr;
}

glm::vec3 Light::Direction() const { return node().Forward(); }
void Light::OnEnable() { RenderSystem::Ensure(world()).Add(this); }
void Light::OnDisable() {
  if (auto* s = world().GetSystem<RenderSystem>()) s->Remove(this);
}

// Without a mesh the result is a box of no size at the node's position.
Bounds MeshRenderer::WorldBounds() const {
  if (!mesh) {
    const glm::vec3 p = node().position();
    return Bounds{p, p};
  }
  return mesh->bounds().Transformed(node().LocalToWorld());
}

// Chooses by the distance to the node's position, not to the mesh's box, and compares squares to
// spare a root. With farDistance 100 and detailScale 0.5 the switch comes beyond 50 m. A
// farDistance of 0 or less turns the switch off.
const Mesh* MeshRenderer::MeshSeenFrom(const glm::vec3& eye, float detailScale) const {
  if (farDistance <= 0.0f) return mesh.get();
  const float far = farDistance * detailScale;
  const glm::vec3 d = node().position() - eye;
  return glm::dot(d, d) > far * far ? farMesh.get() : mesh.get();
}

void MeshRenderer::OnEnable() { RenderSystem::Ensure(world()).Add(this); }
void MeshRenderer::OnDisable() {
  if (auto* s = world().GetSystem<RenderSystem>()) s->Remove(this);
}

// Counts the near mesh only. The count is still right after the mesh has freed its CPU copy.
void MeshRenderer::DumpState(nlohmann::json& out) const {
  out["triangles"] = mesh ? mesh->TriangleCount() : 0;
  out["static"] = isStatic;
}

}  // namespace flycar
