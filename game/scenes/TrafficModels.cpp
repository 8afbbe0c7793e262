#include "game/scenes/TrafficModels.h"

#include <array>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"
#include "engine/render/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/scenes/BlobShadow.h"
#include "game/traffic/AICarDriving.h"
#include "game/traffic/AITrigger.h"
#include "game/vehicle/WheelAlignment.h"

namespace flycar::traffic {
namespace {

// Suspension travel of every traffic car, and how far the wheels sit below their tops at rest.
constexpr float kSuspension = 0.3f;
constexpr float kRestDrop = 0.22f;
// Beyond these distances a car is drawn with its big shapes alone and its wheels with six sides:
// a few pixels across, the detail would not show.
constexpr float kFarModel = 70.0f;
constexpr float kFarWheel = 40.0f;

const Model kModelsTable[kModels] = {
    // name     size (w, h, l)         mass   r     track wheelBase com   torque paint
    {"car_1", {1.8f, 1.65f, 4.4f}, 1300.0f, 0.33f, 1.55f, 2.6f, 0.40f, 215.0f, Rgba(250, 196, 20)},
    {"car_2", {2.5f, 3.15f, 10.5f}, 9000.0f, 0.50f, 2.10f, 6.0f, 0.90f, 2250.0f, Rgba(200, 38, 44)},
    {"car_3", {2.2f, 2.75f, 5.6f}, 2800.0f, 0.40f, 1.85f, 3.4f, 0.60f, 560.0f, Rgba(240, 240, 236)},
    {"car_4", {1.95f, 1.1f, 4.5f}, 1250.0f, 0.33f, 1.65f, 2.7f, 0.30f, 260.0f, Rgba(255, 110, 10)},
    {"car_5", {1.95f, 1.95f, 5.2f}, 2000.0f, 0.40f, 1.65f, 3.2f, 0.45f, 400.0f, Rgba(40, 112, 72)},
};

glm::mat4 At(const glm::vec3& p) { return glm::translate(glm::mat4(1.0f), p); }

// Parts list of one model's mesh.
class Kit {
 public:
  void Box(const glm::vec3& size, const glm::vec3& center, const glm::vec4& color) {
    parts_.push_back({Mesh::Box(size), At(center), color});
  }
  // A box tipped about x by `pitch` degrees (windscreens).
  void Tilted(const glm::vec3& size, const glm::vec3& center, float pitch, const glm::vec4& color) {
    parts_.push_back({Mesh::Box(size), glm::rotate(At(center), glm::radians(pitch), glm::vec3(1, 0, 0)), color});
  }
  void Wedge(const glm::vec3& size, const glm::vec3& center, const glm::vec4& color) {
    parts_.push_back({Mesh::Wedge(size), At(center), color});
  }
  // Head lights at the front, tail lights at the back, at a height and half-spacing.
  void Lights(const Model& m, float y, float x) {
    const float z = m.size.z * 0.5f;
    for (float s : {-x, x}) {
      Box({0.4f, 0.18f, 0.06f}, {s, y, z + 0.01f}, Rgba(255, 250, 225));
      Box({0.36f, 0.16f, 0.06f}, {s, y, -z - 0.01f}, Rgba(230, 20, 20));
    }
  }
  std::shared_ptr<const Mesh> Build() const { return Mesh::Merge(parts_); }
  // The model seen from afar: its big shapes alone (body, cabin, glass), no trim or lamps.
  std::shared_ptr<const Mesh> BuildFar() const {
    constexpr float kBigShape = 0.4f;  // cubic metres
    std::vector<Mesh::Placed> big;
    for (const auto& part : parts_) {
      const glm::vec3 size = part.mesh->bounds().Transformed(part.transform).Extents() * 2.0f;
      if (size.x * size.y * size.z >= kBigShape) big.push_back(part);
    }
    return Mesh::Merge(big);
  }

 private:
  std::vector<Mesh::Placed> parts_;
};

const glm::vec4 kGlass = Rgba(38, 52, 70);
const glm::vec4 kBlack = Rgba(26, 26, 28);
const glm::vec4 kWhite = Rgba(245, 245, 242);

Kit MakeKit(int number) {
  const Model& m = ModelOf(number);
  Kit k;
  const glm::vec4 p = m.paint;
  switch (number) {
    case 1: {  // taxi: yellow saloon, black-and-white check band, lit roof sign
      k.Box({1.8f, 0.6f, 4.4f}, {0, 0.65f, 0}, p);
      k.Box({1.6f, 0.55f, 2.2f}, {0, 1.22f, -0.25f}, p);
      k.Box({1.62f, 0.36f, 2.0f}, {0, 1.24f, -0.25f}, kGlass);
      for (int i = 0; i < 12; ++i)
        k.Box({1.82f, 0.1f, 0.3f}, {0, 0.78f + (i % 2) * 0.1f, -1.65f + i * 0.3f}, i % 2 ? kBlack : kWhite);
      k.Box({0.7f, 0.2f, 0.3f}, {0, 1.6f, -0.2f}, Rgba(255, 240, 160));
      k.Box({0.72f, 0.05f, 0.32f}, {0, 1.5f, -0.2f}, kBlack);
      k.Lights(m, 0.75f, 0.6f);
      break;
    }
    case 2: {  // bus: long red body, a band of windows, white roof, yellow destination sign
      k.Box({2.5f, 2.6f, 10.5f}, {0, 1.75f, 0}, p);
      k.Box({2.52f, 0.95f, 9.4f}, {0, 2.2f, -0.3f}, kGlass);
      k.Box({2.52f, 1.6f, 0.2f}, {0, 2.0f, 5.2f}, kGlass);
      k.Box({2.3f, 0.12f, 10.0f}, {0, 3.1f, 0}, kWhite);
      k.Box({1.6f, 0.3f, 0.05f}, {0, 2.85f, 5.31f}, Rgba(255, 210, 40));
      k.Box({2.54f, 0.25f, 10.52f}, {0, 0.7f, 0}, kWhite);
      for (float z : {-4.0f, 0.5f}) k.Box({0.05f, 1.9f, 1.1f}, {1.26f, 1.45f, z}, kGlass);  // doors, right side
      k.Lights(m, 0.8f, 0.9f);
      break;
    }
    case 3: {  // delivery van: white cab and tall cargo box with a blue band and an orange logo
      k.Box({2.0f, 1.3f, 1.7f}, {0, 1.05f, 1.95f}, p);
      k.Tilted({1.9f, 0.7f, 0.1f}, {0, 1.45f, 2.78f}, -20.0f, kGlass);
      k.Box({2.02f, 0.5f, 0.9f}, {0, 1.35f, 2.0f}, kGlass);
      k.Box({2.2f, 2.3f, 3.8f}, {0, 1.6f, -0.9f}, p);
      k.Box({2.22f, 0.45f, 3.82f}, {0, 1.7f, -0.9f}, Rgba(30, 80, 200));
      for (float x : {-1.115f, 1.115f}) k.Box({0.02f, 0.8f, 0.8f}, {x, 2.35f, -0.9f}, Rgba(255, 140, 20));
      k.Box({2.0f, 0.3f, 5.6f}, {0, 0.55f, 0}, Rgba(80, 84, 90));
      k.Lights(m, 0.75f, 0.75f);
      break;
    }
    case 4: {  // sports car: low orange wedge, black glass, white stripes, rear wing
      k.Box({1.95f, 0.45f, 4.5f}, {0, 0.5f, 0}, p);
      k.Box({1.5f, 0.36f, 1.7f}, {0, 0.9f, -0.35f}, kGlass);
      k.Wedge({1.9f, 0.22f, 1.3f}, {0, 0.83f, 1.3f}, p);
      for (float x : {-0.2f, 0.2f}) k.Box({0.16f, 0.02f, 4.52f}, {x, 0.735f, 0}, kWhite);
      k.Box({1.9f, 0.07f, 0.4f}, {0, 1.05f, -2.05f}, kBlack);
      for (float x : {-0.6f, 0.6f}) k.Box({0.08f, 0.3f, 0.1f}, {x, 0.88f, -2.05f}, kBlack);
      k.Lights(m, 0.55f, 0.7f);
      break;
    }
    default: {  // pickup: green cab with a light bar, open bed with its tailgate
      k.Box({1.95f, 0.65f, 5.2f}, {0, 0.75f, 0}, p);
      k.Box({1.85f, 0.8f, 2.0f}, {0, 1.47f, 0.9f}, p);
      k.Box({1.87f, 0.45f, 1.8f}, {0, 1.5f, 0.9f}, kGlass);
      k.Box({1.0f, 0.12f, 0.2f}, {0, 1.93f, 1.4f}, Rgba(255, 170, 30));
      for (float x : {-0.93f, 0.93f}) k.Box({0.09f, 0.4f, 2.4f}, {x, 1.27f, -1.3f}, p);
      k.Box({1.95f, 0.4f, 0.09f}, {0, 1.27f, -2.55f}, p);
      k.Box({1.78f, 0.05f, 2.35f}, {0, 1.08f, -1.3f}, Rgba(60, 50, 40));
      k.Box({2.0f, 0.2f, 0.25f}, {0, 0.55f, 2.62f}, Rgba(150, 150, 155));
      k.Lights(m, 0.85f, 0.7f);
      break;
    }
  }
  return k;
}

std::size_t ModelIndex(int number) { return static_cast<std::size_t>((number - 1 + kModels * 100) % kModels); }

}  // namespace

const Model& ModelOf(int number) { return kModelsTable[(number - 1 + kModels * 100) % kModels]; }

std::shared_ptr<const Mesh> ModelMesh(int number) {
  static std::array<std::shared_ptr<const Mesh>, kModels> meshes;
  auto& mesh = meshes[ModelIndex(number)];
  if (!mesh) mesh = MakeKit(number).Build();
  return mesh;
}

std::shared_ptr<const Mesh> FarModelMesh(int number) {
  static std::array<std::shared_ptr<const Mesh>, kModels> meshes;
  auto& mesh = meshes[ModelIndex(number)];
  if (!mesh) mesh = MakeKit(number).BuildFar();
  return mesh;
}

std::shared_ptr<const Mesh> WheelMesh() {
  static const std::shared_ptr<const Mesh> mesh = [] {
    // The upright cylinders tipped onto their sides; two crossed spokes through the hub, out on
    // both faces, show the wheel rolling. Few sides: hundreds of these are drawn.
    const glm::mat4 side = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
    std::vector<Mesh::Placed> parts = {{Mesh::Cylinder(1.0f, 0.3f, 12), side, Rgba(22, 22, 24)},
                                       {Mesh::Cylinder(0.55f, 0.32f, 8), side, Rgba(170, 172, 178)}};
    const auto spoke = Mesh::Box({0.35f, 0.9f, 0.16f});
    for (float turn : {0.0f, 90.0f})
      parts.push_back({spoke, glm::rotate(glm::mat4(1.0f), glm::radians(turn), glm::vec3(1, 0, 0)), Rgba(60, 62, 68)});
    return Mesh::Merge(parts);
  }();
  return mesh;
}

std::shared_ptr<const Mesh> FarWheelMesh() {
  static const std::shared_ptr<const Mesh> mesh = [] {
    const glm::mat4 side = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
    return Mesh::Merge({{Mesh::Cylinder(1.0f, 0.3f, 6), side, Rgba(22, 22, 24)}});
  }();
  return mesh;
}

std::shared_ptr<const Material> ModelMaterial() {
  static const std::shared_ptr<const Material> material = Material::Make(colors::kWhite);
  return material;
}

void IgnoreTrafficInZones(World& world) {
  PhysicsWorld& physics = PhysicsWorld::Install(world);
  physics.SetLayersCollide(kActivationZoneLayer, kCarLayer, false);
  physics.SetLayersCollide(kActivationZoneLayer, kStopZoneLayer, false);
  physics.SetLayersCollide(kStopZoneLayer, kCarLayer, false);
  physics.SetLayersCollide(kStopZoneLayer, kStopZoneLayer, false);
}

Node& BuildTrafficCar(Node& parent, int number, const glm::vec3& localPosition, float yawDegrees) {
  const Model& m = ModelOf(number);
  Node& car = parent.CreateChild(m.name);
  car.SetLayer(kCarLayer);
  car.SetLocalPosition(localPosition);
  car.SetLocalEulerAngles({0.0f, yawDegrees, 0.0f});

  auto& body = car.AddComponent<RigidBody>();
  body.SetMass(m.mass);
  body.SetCenterOfMass({0.0f, m.comHeight, 0.0f});
  auto& shell = car.AddComponent<BoxCollider>(glm::vec3(m.size.x, m.size.y - 0.35f, m.size.z));
  shell.SetCenter({0.0f, 0.35f + (m.size.y - 0.35f) * 0.5f, 0.0f});
  auto& look = car.AddComponent<MeshRenderer>(ModelMesh(number), ModelMaterial());
  look.farMesh = FarModelMesh(number);
  look.farDistance = kFarModel;

  Node& com = car.CreateChild("COM");
  com.SetLocalPosition({0.0f, m.comHeight, 0.0f});

  auto& driver = car.AddComponent<AICarDriving>();
  driver.COM = com;
  driver.maxTorque = m.torque;
  driver.deaccelarationSpeed = m.torque;
  const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  for (int i = 0; i < 4; ++i) {
    Node& n = car.CreateChild(names[i]);
    const float x = (i % 2 ? 0.5f : -0.5f) * m.track, z = (i < 2 ? 0.5f : -0.5f) * m.wheelBase;
    n.SetLocalPosition({x, m.wheelRadius + kRestDrop, z});
    auto& wheel = n.AddComponent<Wheel>();
    wheel.SetRadius(m.wheelRadius);
    wheel.SetSuspensionDistance(kSuspension);
    driver.WC[static_cast<std::size_t>(i)] = Ref<Wheel>(wheel);
    // The wheel model, at the wheel's centre at rest, steered and rolled by its wheel.
    Node& model = n.CreateChild("WheelModel");
    model.SetLocalPosition({0.0f, -kRestDrop, 0.0f});
    model.SetLocalScale({1.0f, m.wheelRadius, m.wheelRadius});
    auto& wheelLook = model.AddComponent<MeshRenderer>(WheelMesh(), ModelMaterial());
    wheelLook.farMesh = FarWheelMesh();
    wheelLook.farDistance = kFarWheel;
    model.AddComponent<WheelAlignment>().correspondingCollider = Ref<Wheel>(wheel);
  }
  BlobShadow::AddTo(car, {m.size.x + 0.5f, m.size.z + 0.7f});

  // The stop zone: a box over the lane just ahead of the bumper.
  Node& zone = car.CreateChild("StopZone");
  zone.SetLayer(kStopZoneLayer);
  constexpr float kZoneLength = 7.0f;
  zone.SetLocalPosition({0.0f, 1.3f, m.size.z * 0.5f + kZoneLength * 0.5f});
  zone.AddComponent<BoxCollider>(glm::vec3(m.size.x + 0.6f, 2.0f, kZoneLength)).SetTrigger(true);
  zone.AddComponent<AITrigger>();
  return car;
}

}  // namespace flycar::traffic
