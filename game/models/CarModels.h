#pragma once
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace flycar::cars {

// A kit for car models built in code: a bevelled lower body lofted through stations along the
// car, a cabin of glass with a painted roof on top, lamps, and the small parts (grille, vents,
// stripes). Everything of one car's body is one mesh with vertex colours, its lamps another, so
// a car costs two draws; all cars share the two materials. Car frame: +z forward, y up, the
// ground at y = 0.

// A cross-section of the lower body at one place along the car.
struct BodyStation {
  float z;          // along the car
  float bottom;     // sill height
  float top;        // beltline (top of bonnet, wings and boot)
  float halfWidth;  // at its widest
};

// A cross-section of the cabin: a trapezoid from the beltline to the roof.
struct CabinStation {
  float z;
  float bottom, top;          // top == bottom where the glass meets the body
  float halfBottom, halfTop;  // half widths at the belt and at the roof
};

struct BodyStyle {
  std::vector<BodyStation> body;   // front to back
  std::vector<CabinStation> cabin; // front to back; faces between the two middle ones are roof
  float bevel = 0.08f;             // of the body's edges
  glm::vec4 paint{1.0f};
  glm::vec4 trim{0.08f, 0.08f, 0.09f, 1.0f};   // grille, sills, vents
  glm::vec4 glass{0.12f, 0.17f, 0.24f, 1.0f};
  bool stripes = false;            // two racing stripes over bonnet and roof
  bool rearVents = false;          // dark intakes on the rear deck
};

struct CarMeshes {
  std::shared_ptr<const Mesh> body;    // paint, glass and trim
  std::shared_ptr<const Mesh> lights;  // head and tail lamps
};
CarMeshes Build(const BodyStyle& style);

// The body of one of the three player cars (1..3): a coupé, a tall hatchback, a wedge.
BodyStyle PlayerStyle(int number, const glm::vec4& paint);

// A wheel with its axle along x: a black tyre with a tread and sidewalls, a light rim with
// spokes, centred on the origin.
std::shared_ptr<const Mesh> WheelMesh(float radius, float width);

// The materials every car shares: the body (vertex colours, lit), the lamps (they glow at night)
// and a dark, burnt variant of the body for wrecks.
std::shared_ptr<const Material> BodyMaterial();
std::shared_ptr<const Material> LightMaterial();
std::shared_ptr<const Material> BurntMaterial();

}  // namespace flycar::cars
