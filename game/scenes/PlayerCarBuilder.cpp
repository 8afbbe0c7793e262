#include "game/scenes/PlayerCarBuilder.h"

#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Animation.h"
#include "engine/render/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "game/scenes/BlastTemplates.h"
#include "game/scenes/CarPartsBuilder.h"
#include "game/vehicle/DriveMe.h"
#include "game/vehicle/EngineHum.h"
#include "game/vehicle/Fan.h"
#include "game/vehicle/FanRotate.h"
#include "plugins/vehicle/CarBuilder.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

using Prop = AnimationClip::Property;

// Paint colours of the three cars, also used by their wrecks.
const glm::vec4 kPaints[] = {Rgba(220, 40, 40), Rgba(40, 110, 230), Rgba(250, 190, 30)};

Node& Part(Node& parent, std::string name, const std::shared_ptr<const Mesh>& mesh,
           const std::shared_ptr<const Material>& material, const glm::vec3& position) {
  Node& n = parent.CreateChild(std::move(name));
  n.SetLocalPosition(position);
  n.AddComponent<MeshRenderer>(mesh, material);
  return n;
}

// The car's shell: body, cabin, windows, lights.
void Shell(Node& car, const glm::vec4& paint, bool burnt) {
  static const auto body = Mesh::Box({1.8f, 0.55f, 4.2f});
  static const auto nose = Mesh::Wedge({1.8f, 0.3f, 1.1f});
  static const auto cabin = Mesh::Box({1.5f, 0.5f, 2.0f});
  static const auto glass = Mesh::Box({1.52f, 0.32f, 1.7f});
  static const auto lamp = Mesh::Box({0.35f, 0.15f, 0.05f});
  static const auto glassMat = Material::Make(Rgba(40, 60, 80));
  static const auto headMat = Material::Make(Rgba(255, 250, 220), glm::vec3(1.0f, 0.95f, 0.8f));
  static const auto tailMat = Material::Make(Rgba(255, 30, 30), glm::vec3(0.8f, 0.05f, 0.05f));
  const auto paintMat = Material::Make(burnt ? paint * glm::vec4(0.18f, 0.16f, 0.15f, 1.0f) : paint);
  Part(car, "Body", body, paintMat, {0.0f, 0.72f, 0.0f});
  Part(car, "Nose", nose, paintMat, {0.0f, 1.14f, 1.55f});
  Part(car, "Cabin", cabin, paintMat, {0.0f, 1.25f, -0.3f});
  Part(car, "Glass", glass, burnt ? Material::Make(Rgba(20, 20, 20)) : glassMat, {0.0f, 1.28f, -0.25f});
  if (burnt) return;
  for (float side : {-0.6f, 0.6f}) {
    Part(car, "HeadLight", lamp, headMat, {side, 0.8f, 2.11f});
    Part(car, "TailLight", lamp, tailMat, {side, 0.8f, -2.11f});
  }
}

// A fan: a ring with two blades on a rotor; tagged "FAN" with a collider of its own.
Node& BuildFan(Node& car, DriveMe& drive, std::string name, const glm::vec3& folded, int imain) {
  static const auto ring = Mesh::Ring(0.45f, 0.6f, 20);
  static const auto blade = Mesh::Box({1.0f, 0.16f, 0.04f});
  static const auto ringMat = Material::Make(Rgba(60, 64, 72));
  static const auto bladeMat = Material::Make(Rgba(230, 230, 235));
  Node& fan = car.CreateChild(std::move(name));
  fan.SetTag("FAN");
  fan.SetLocalPosition(folded);
  fan.AddComponent<BoxCollider>(glm::vec3(1.2f, 0.25f, 1.2f));
  auto& breakable = fan.AddComponent<Fan>();
  breakable.DM = drive;
  breakable.Imain = imain;
  fan.AddComponent<MeshRenderer>(ring, ringMat);
  Node& rotor = fan.CreateChild("Rotor");
  rotor.SetLocalEulerAngles({-90.0f, 0.0f, 0.0f});  // spins about its own z, which points up
  Node& b1 = rotor.CreateChild("Blade");
  b1.AddComponent<MeshRenderer>(blade, bladeMat);
  Node& b2 = rotor.CreateChild("Blade");
  b2.SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
  b2.AddComponent<MeshRenderer>(blade, bladeMat);
  return fan;
}

}  // namespace

DriveMe& BuildPlayerCar(World& world, int number, const glm::vec4& paint, const glm::vec3& position,
                        const CarHud& hud) {
  Node& car = world.CreateNode("fly_car_" + std::to_string(number));
  car.SetTag("Player");
  car.SetPosition(position);
  VehicleController& controller = BuildCar(car);
  if (auto* body = car.GetComponent<RigidBody>()) body->SetSleepingAllowed(false);
  Shell(car, paint, false);

  // Wheel models that steer and roll, doors, breakable parts.
  BuildCarParts(car, controller, number, paint);

  auto& drive = car.AddComponent<DriveMe>();
  car.AddComponent<EngineHum>();  // heard from where the car is
  drive.planeimg = hud.flyButtonImage;
  drive.BoosterImg = hud.boosterButtonImage;
  drive.joystick = hud.joystick;
  drive.JoyObject = hud.knob;

  // Jets at the tail, blowing backwards.
  for (float side : {-0.55f, 0.55f}) {
    Node& jet = car.CreateChild(side < 0 ? "JetL" : "JetR");
    jet.SetLocalPosition({side, 0.7f, -2.2f});
    jet.SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    auto& fx = jet.AddComponent<ParticleEffect>();
    fx.emissionRate = 90.0f;
    fx.lifetime = 0.35f;
    fx.speed = 9.0f;
    fx.startSize = 0.45f;
    fx.endSize = 0.1f;
    fx.startColor = glm::vec4(0.5f, 0.8f, 1.0f, 1.0f);
    fx.endColor = glm::vec4(1.0f, 0.4f, 0.1f, 0.0f);
    drive.booster.push_back(fx);
  }

  // Wings folded against the body; fans folded on its top.
  static const auto wing = Mesh::Box({2.2f, 0.08f, 1.1f});
  const auto wingMat = Material::Make(paint * glm::vec4(0.85f, 0.85f, 0.85f, 1.0f));
  Part(car, "WingL", wing, wingMat, {-0.95f, 1.0f, -0.2f}).SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
  Part(car, "WingR", wing, wingMat, {0.95f, 1.0f, -0.2f}).SetLocalEulerAngles({0.0f, 0.0f, 270.0f});
  BuildFan(car, drive, "FanL", {-0.5f, 1.15f, 0.6f}, 0);
  BuildFan(car, drive, "FanR", {0.5f, 1.15f, 0.6f}, 0);
  Node& mainFan = BuildFan(car, drive, "FanMain", {0.0f, 1.15f, -1.6f}, 1);
  auto& spinner = mainFan.Child("Rotor")->AddComponent<FanRotate>();
  spinner.SetEnabled(false);
  drive.FanR = spinner;

  // "Take 001": wings swing out flat, side fans move to the wing tips, the main fan rises.
  AnimationClip unfold;
  unfold.name = "Take 001";
  unfold.AddTrack("WingL", Prop::LocalEuler, {{0.0f, {0, 0, 90}}, {0.8f, {0, 0, 0}}});
  unfold.AddTrack("WingL", Prop::LocalPosition, {{0.0f, {-0.95f, 1.0f, -0.2f}}, {0.8f, {-2.0f, 0.95f, -0.2f}}});
  unfold.AddTrack("WingR", Prop::LocalEuler, {{0.0f, {0, 0, 270}}, {0.8f, {0, 0, 360}}});
  unfold.AddTrack("WingR", Prop::LocalPosition, {{0.0f, {0.95f, 1.0f, -0.2f}}, {0.8f, {2.0f, 0.95f, -0.2f}}});
  unfold.AddTrack("FanL", Prop::LocalPosition, {{0.0f, {-0.5f, 1.15f, 0.6f}}, {1.0f, {-2.6f, 1.05f, 0.2f}}});
  unfold.AddTrack("FanR", Prop::LocalPosition, {{0.0f, {0.5f, 1.15f, 0.6f}}, {1.0f, {2.6f, 1.05f, 0.2f}}});
  unfold.AddTrack("FanMain", Prop::LocalPosition, {{0.0f, {0.0f, 1.15f, -1.6f}}, {1.0f, {0.0f, 1.7f, -1.9f}}});
  car.AddComponent<Animation>().AddClip(std::move(unfold));

  car.SetActive(false);
  return drive;
}

void RegisterBlastTemplates() {
  for (int number = 1; number <= 3; ++number) {
    const glm::vec4 paint = kPaints[number - 1];
    Templates::Register("fly_car_" + std::to_string(number) + "Blast", [paint](Node& root) {
      Shell(root, paint, true);
      blast::AddFlyingPieces(root, {{1.8f, 1.5f, 4.2f}, 0.35f, 1.6f, 2.6f, paint});
      Node& smoke = root.CreateChild("Smoke");
      smoke.SetLocalPosition({0.0f, 1.4f, 0.0f});
      smoke.SetLocalEulerAngles({-90.0f, 0.0f, 0.0f});
      auto& fx = smoke.AddComponent<ParticleEffect>();
      fx.playOnAwake = true;
      fx.emissionRate = 25.0f;
      fx.lifetime = 2.5f;
      fx.speed = 2.5f;
      fx.spreadAngle = 20.0f;
      fx.startSize = 0.6f;
      fx.endSize = 2.5f;
      fx.startColor = glm::vec4(0.2f, 0.2f, 0.2f, 0.8f);
      fx.endColor = glm::vec4(0.1f, 0.1f, 0.1f, 0.0f);
    });
  }
  Templates::Register("Bomb_Blast", blast::BuildBombBlast);
  blast::RegisterTrafficBlastTemplates();
  RegisterTirePopTemplate();
}

Node& BuildShowcaseCar(Node& parent, std::string name, int number) {
  Node& car = parent.CreateChild(std::move(name));
  Shell(car, kPaints[(number - 1) % 3], false);
  static const auto tyre = Mesh::Cylinder(0.35f, 0.28f, 14);
  static const auto tyreMat = Material::Make(Rgba(24, 24, 26));
  for (float x : {-0.8f, 0.8f})
    for (float z : {-1.3f, 1.3f}) Part(car, "WheelModel", tyre, tyreMat, {x, 0.35f, z}).SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
  static const auto wing = Mesh::Box({2.2f, 0.08f, 1.1f});
  const auto wingMat = Material::Make(kPaints[(number - 1) % 3] * glm::vec4(0.85f, 0.85f, 0.85f, 1.0f));
  // Shown with the wings out, as the car looks in flight.
  Part(car, "WingL", wing, wingMat, {-2.0f, 0.95f, -0.2f});
  Part(car, "WingR", wing, wingMat, {2.0f, 0.95f, -0.2f});
  return car;
}

}  // namespace flycar
