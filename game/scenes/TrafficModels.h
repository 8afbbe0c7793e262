#pragma once
#include <memory>

#include <glm/glm.hpp>

namespace flycar {

class Material;
class Mesh;
class Node;
class World;

// The five traffic car models "car_1" .. "car_5": a taxi, a city bus, a delivery van, a sports
// car and a pickup, each drawn as one body mesh shared by every car of that model, with four
// wheels of one mesh shared by every traffic car.
namespace traffic {

inline constexpr int kModels = 5;

// Collision layers of the traffic. Its zones only ever look for the player's car, so the
// activation zones ignore the cars and their stop zones, and the stop zones ignore the cars and
// each other; without this every car in a zone costs the physics contact points each step.
inline constexpr int kCarLayer = 8;
inline constexpr int kStopZoneLayer = 9;
inline constexpr int kActivationZoneLayer = 10;
// Sets those rules on the world's physics.
void IgnoreTrafficInZones(World& world);

// What a model is made of, in the car's frame (origin on the ground under its centre, +z
// forward).
struct Model {
  const char* name;       // "car_N"
  glm::vec3 size;         // overall box: width, height, length
  float mass;             // kg
  float wheelRadius;      // m
  float track;            // between left and right wheels
  float wheelBase;        // between front and rear wheels
  float comHeight;        // centre of mass above the ground
  float torque;           // drive torque per wheel (about 2 m/s² of acceleration)
  glm::vec4 paint;        // main colour, also of its wreck
};

// The model of number 1..5.
const Model& ModelOf(int number);
// The model's mesh (body, glass, lights; no wheels) and the material all models share.
std::shared_ptr<const Mesh> ModelMesh(int number);
// The same seen from afar: the big shapes alone.
std::shared_ptr<const Mesh> FarModelMesh(int number);
std::shared_ptr<const Material> ModelMaterial();
// The wheel of every model (tyre, hub and spokes, radius 1, its axle along x), drawn with
// ModelMaterial: all traffic wheels are copies of one mesh.
std::shared_ptr<const Mesh> WheelMesh();
// The wheel seen from afar: a plain six-sided tyre.
std::shared_ptr<const Mesh> FarWheelMesh();

// Builds a traffic car "car_N" under `parent` at a local placement: body, collider, four
// wheels with their wheel models ("WheelModel", turned by WheelAlignment), AICarDriving
// (driving the given path at the given top speed), its stop zone and its blob shadow.
Node& BuildTrafficCar(Node& parent, int number, const glm::vec3& localPosition, float yawDegrees);

}  // namespace traffic
}  // namespace flycar
