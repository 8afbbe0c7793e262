#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/render/Mesh.h"

namespace flycar {

// The six planes of a view-projection's frustum (a·x + b·y + c·z + d >= 0 inside), made once a
// frame so testing many boxes costs a few dot products each.
struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& viewProjection);
  // Whether a world box lies at least partly inside.
  bool CanSee(const Bounds& worldBounds) const;
};

// Whether a mesh copy in the world box `box` is worth drawing as seen from `eye`, on a screen
// where one metre at one metre's distance spans `pixelsPerMetre` pixels. Not when the box spans
// less than kMinPixels (a speck that would only flicker as it moves); nor, with fog ending at
// `fogEnd` metres (0: no fog), when the box lies wholly past the fog's end: there the fog is at
// its full density and the copy would be drawn in the fog colour alone.
inline constexpr float kMinPixels = 2.0f;
bool WorthDrawing(const Bounds& box, const glm::vec3& eye, float pixelsPerMetre, float fogEnd);

// A perspective camera looking along its node's forward axis (+z), left-handed projection.
// The first enabled camera on an active node renders the view ("Main Camera" by convention).
class Camera : public Component {
 public:
  FLYCAR_COMPONENT(Camera)

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;      // metres
  float farClip = 1000.0f;    // metres

  // The camera that renders: the first enabled Camera on an active node, or null.
  static Camera* Main();

  // View and projection matrices for a viewport aspect ratio (width / height).
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix(float aspect) const;
  // Screen pixel (origin bottom-left) of a world point, z = distance along the view; z < 0 behind.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world, float screenWidth, float screenHeight) const;

  // Whether a world box lies at least partly inside the view (frustum culling).
  bool CanSee(const Bounds& worldBounds, float aspect) const;

  void DumpState(nlohmann::json& out) const override;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace flycar
