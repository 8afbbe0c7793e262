#include "game/scenes/CarPartsBuilder.h"

#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"
#include "engine/render/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "game/vehicle/Anim.h"
#include "game/vehicle/ChildDestroy.h"
#include "game/vehicle/HeadParent.h"
#include "game/vehicle/WheelAlignment.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

// One breakable part: where it sits on the car, its shape and look, and its loose copy's mass.
struct PartSpec {
  const char* name;
  glm::vec3 position;
  glm::vec3 size;
  bool painted;       // in the car's colour, else the trim colour
  float mass;         // of the loose copy, kg
};

const PartSpec kParts[] = {
    {"BumperFront", {0.0f, 0.5f, 2.2f}, {1.9f, 0.24f, 0.26f}, false, 8.0f},
    {"MirrorL", {-1.0f, 1.22f, 0.55f}, {0.22f, 0.13f, 0.1f}, true, 1.0f},
    {"FogLightL", {-0.72f, 0.42f, 2.34f}, {0.26f, 0.12f, 0.05f}, false, 0.5f},
    {"BumperRear", {0.0f, 0.5f, -2.2f}, {1.9f, 0.24f, 0.26f}, false, 8.0f},
    {"MirrorR", {1.0f, 1.22f, 0.55f}, {0.22f, 0.13f, 0.1f}, true, 1.0f},
    {"FogLightR", {0.72f, 0.42f, 2.34f}, {0.26f, 0.12f, 0.05f}, false, 0.5f},
    {"Spoiler", {0.0f, 1.08f, -2.25f}, {1.5f, 0.05f, 0.22f}, false, 4.0f},
};
constexpr float kSpareRadius = 0.3f;
constexpr float kDoorMass = 8.0f;

std::shared_ptr<const Material> Trim() {
  static const auto m = Material::Make(Rgba(40, 42, 46));
  return m;
}
std::shared_ptr<const Material> FogLamp() {
  static const auto m = Material::Make(Rgba(255, 248, 200), glm::vec3(0.9f, 0.85f, 0.6f));
  return m;
}
std::shared_ptr<const Material> Rubber() {
  static const auto m = Material::Make(Rgba(24, 24, 26));
  return m;
}

std::shared_ptr<const Material> LookOf(const PartSpec& p, const std::shared_ptr<const Material>& paint) {
  if (std::string(p.name).starts_with("FogLight")) return FogLamp();
  return p.painted ? paint : Trim();
}

// The spare tyre, standing on the boot: a tipped cylinder with its outline box.
std::shared_ptr<const Mesh> SpareMesh() {
  static const std::shared_ptr<const Mesh> m = [] {
    return Mesh::Merge({{Mesh::Cylinder(kSpareRadius, 0.2f, 14),
                         glm::mat4(glm::mat3(EulerToQuat({90.0f, 0.0f, 0.0f}))), glm::vec4(1.0f)}});
  }();
  return m;
}
const glm::vec3 kSpareBox(kSpareRadius * 2.0f, kSpareRadius * 2.0f, 0.2f);

// Registers the loose copy of a part once (a template per car, so it keeps the car's colour).
void RegisterLoose(const std::string& name, std::shared_ptr<const Mesh> mesh, std::shared_ptr<const Material> material,
                   glm::vec3 size, float mass) {
  if (Templates::IsRegistered(name)) return;
  Templates::Register(name, [mesh, material, size, mass](Node& root) {
    root.AddComponent<MeshRenderer>(mesh, material);
    root.AddComponent<BoxCollider>(size);
    root.AddComponent<RigidBody>().SetMass(mass);
  });
}

// A door: its own body hinged at its front edge to the car's body.
Node& Door(Node& car, RigidBody& body, const char* name, float side, const std::shared_ptr<const Material>& paint) {
  static const glm::vec3 size(0.07f, 0.5f, 1.15f);
  static const auto mesh = Mesh::Box(size);
  Node& door = car.CreateChild(name);
  door.SetLocalPosition({side * 0.94f, 0.82f, 0.15f});
  door.AddComponent<MeshRenderer>(mesh, paint);
  door.AddComponent<BoxCollider>(size);
  // No gravity of its own: a flying car switches its gravity off, and doors that kept theirs
  // would drag it down through the hinges.
  auto& doorBody = door.AddComponent<RigidBody>();
  doorBody.SetMass(kDoorMass);
  doorBody.SetUseGravity(false);
  auto& hinge = door.AddComponent<Joint>();
  hinge.SetAnchor({0.0f, 0.0f, size.z * 0.5f});
  hinge.SetConnectedBody(&body);
  return door;
}

// The spare tyre on the boot: its loose copy hovers for a second with a puff, then drops.
void AddSpareTyre(Node& car) {
  Node& spare = car.CreateChild("SpareTyre");
  spare.SetLocalPosition({0.0f, 1.25f, -1.95f});
  spare.AddComponent<MeshRenderer>(SpareMesh(), Rubber());
  spare.AddComponent<ChildDestroy>().MyPrefab = "LooseTyre";
  if (Templates::IsRegistered("LooseTyre")) return;
  Templates::Register("LooseTyre", [](Node& root) {
    root.AddComponent<MeshRenderer>(SpareMesh(), Rubber());
    root.AddComponent<BoxCollider>(kSpareBox);
    // Hovering without gravity, but not kinematic: a car that runs into it pushes it away
    // instead of stopping dead against it.
    auto& body = root.AddComponent<RigidBody>();
    body.SetMass(12.0f);
    body.SetUseGravity(false);
    root.AddComponent<Anim>();
  });
}

}  // namespace

void BuildCarParts(Node& car, const VehicleController& controller, int number, const glm::vec4& paint) {
  const auto paintMat = Material::Make(paint);
  const std::string prefix = "fly_car_" + std::to_string(number) + "_";

  // Wheel models: the tyre lies on its side inside the model node that WheelAlignment turns.
  static const auto tyre = Mesh::Cylinder(0.35f, 0.28f, 14);
  static const auto hub = Mesh::Cylinder(0.17f, 0.3f, 10);
  static const auto hubMat = Material::Make(Rgba(170, 172, 178));
  for (const WheelUnit* unit : {&controller.frontLeft, &controller.frontRight, &controller.rearLeft, &controller.rearRight})
    if (unit->wheel) {
      Node& model = unit->wheel->node().CreateChild("WheelModel");
      model.SetLocalPosition({0.0f, -0.3f, 0.0f});
      model.AddComponent<WheelAlignment>().correspondingCollider = unit->wheel;
      Node& t = model.CreateChild("Tyre");
      t.SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
      t.AddComponent<MeshRenderer>(tyre, Rubber());
      t.CreateChild("Hub").AddComponent<MeshRenderer>(hub, hubMat);
    }

  // Doors held by HeadParent until the first hard contact.
  auto& head = car.AddComponent<HeadParent>();
  if (auto* body = car.GetComponent<RigidBody>()) {
    head.DoorLeft = Door(car, *body, "DoorLeft", -1.0f, paintMat);
    head.DoorRight = Door(car, *body, "DoorRight", 1.0f, paintMat);
  }

  // Breakable parts, each with a loose copy to replace it. They have no colliders of their own:
  // a hard contact on the body breaks the next part still on the car, in this order (the front
  // bumper, the spare tyre, then the rest), and the body's one collider keeps an impact one
  // contact (one crash) for the car.
  for (const PartSpec& p : kParts) {
    static std::shared_ptr<const Mesh> meshes[std::size(kParts)];
    const auto i = static_cast<std::size_t>(&p - kParts);
    if (!meshes[i]) meshes[i] = Mesh::Box(p.size);
    const auto look = LookOf(p, paintMat);
    Node& n = car.CreateChild(p.name);
    n.SetLocalPosition(p.position);
    n.AddComponent<MeshRenderer>(meshes[i], look);
    auto& breakable = n.AddComponent<ChildDestroy>();
    breakable.MyPrefab = prefix + p.name;
    RegisterLoose(breakable.MyPrefab, meshes[i], look, p.size, p.mass);
    if (i == 0) AddSpareTyre(car);
  }
}

void RegisterTirePopTemplate() {
  Templates::Register("TirePop", [](Node& root) {
    Node& puff = root.CreateChild("Puff");
    puff.SetLocalEulerAngles({-90.0f, 0.0f, 0.0f});
    auto& fx = puff.AddComponent<ParticleEffect>();
    fx.playOnAwake = true;
    fx.emissionRate = 14.0f;
    fx.lifetime = 1.4f;
    fx.speed = 1.6f;
    fx.spreadAngle = 35.0f;
    fx.startSize = 0.3f;
    fx.endSize = 1.3f;
    fx.startColor = glm::vec4(0.75f, 0.74f, 0.72f, 0.7f);
    fx.endColor = glm::vec4(0.6f, 0.6f, 0.6f, 0.0f);
  });
}

}  // namespace flycar
