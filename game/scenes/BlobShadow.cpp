/*
 * Draws a dark blob on the ground below a car as its shadow. AddTo hangs the node under the car,
 * Awake gives it the shared mesh and material, and LateUpdate places, hides and scales it from the
 * car's current transform.
 */
#include "game/scenes/BlobShadow.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/models/CityTextures.h"

namespace flycar {
namespace {
constexpr float kLift = 0.05f;  // above the ground, clear of its depth
}

BlobShadow& BlobShadow::AddTo(Node& car, const glm::vec2& footprint) {
  Node& n = car.CreateChild("BlobShadow");
  auto& shadow = n.AddComponent<BlobShadow>();
  // Set after the component is added, which is early enough because only LateUpdate reads it.
  shadow.size = footprint;
  return shadow;
}

void BlobShadow::Awake() {
  static const auto mesh = Mesh::Plane(1.0f, 1.0f);
  static const auto material = [] {
    auto m = Material::Make(glm::vec4(1.0f, 1.0f, 1.0f, 0.72f));
    // PaintBlob makes a new texture on each call, so it is called once, inside the static.
    m->texture = city::PaintBlob();
    m->lit = false;
    return m;
  }();
  renderer_ = node().AddComponent<MeshRenderer>(mesh, material);
}

void BlobShadow::LateUpdate() {
  Node* car = node().parent();
  if (!car) return;
  const glm::vec3 p = car->position();
  const float ground = groundHeight ? groundHeight(p) : 0.0f;
  height_ = std::max(0.0f, p.y - ground);
  // Lies flat, turned with the car's heading only.
  const glm::vec3 f = car->Forward();
  const float yaw = std::atan2(f.x, f.z);
  node().SetPositionAndRotation({p.x, ground + kLift, p.z}, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
  // With a fadeHeight of 60, a car 30 m up gives k = 0.5 and a blob at 0.775 of its footprint;
  // from 57 m it is hidden. fadeHeight must not be zero.
  const float k = 1.0f - std::clamp(height_ / fadeHeight, 0.0f, 1.0f);
  if (renderer_) renderer_->SetEnabled(k > 0.05f);
  // Scale in the car's space: undo the car's own scale so the footprint stays in metres.
  const glm::vec3 carScale = car->lossyScale();
  const float grow = 0.55f + 0.45f * k;
  // A car scaled by 2 gets half the local scale, and the 1e-3 floor avoids dividing by zero.
  node().SetLocalScale({size.x * grow / std::max(carScale.x, 1e-3f), 1.0f, size.y * grow / std::max(carScale.z, 1e-3f)});
}

void BlobShadow::DumpState(nlohmann::json& out) const { out["heightAboveGround"] = height_; }

}  // namespace flycar
