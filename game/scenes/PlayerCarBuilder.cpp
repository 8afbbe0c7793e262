/*
 * Assembles the drivable player cars, their burnt wrecks and the showcase models from one set of
 * mesh helpers. All three kinds start from the same shell, and the drivable car then gains
 * physics, jets, wings and fans. Its build order matters: the controller comes first because the
 * car parts need it, and DriveMe comes before the jets, which are added to its list, and the fans,
 * which point back to it. Node names tie the wings and fans to the unfolding clip, whose first
 * keys repeat the poses set while building. Wrecks are only registered here, as templates built
 * later by name.
 */
#include "game/scenes/PlayerCarBuilder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/gtc/constants.hpp>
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
#include "engine/render/MeshBuilder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "game/models/CarModels.h"
#include "game/scenes/BlastTemplates.h"
#include "game/scenes/BlobShadow.h"
#include "game/scenes/CarPartsBuilder.h"
#include "game/vehicle/DriveMe.h"
#include "game/vehicle/CarSounds.h"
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

// Returns the new child so the caller can pose it further or hang a lamp on it.
Node& Part(Node& parent, std::string name, const std::shared_ptr<const Mesh>& mesh,
           const std::shared_ptr<const Material>& material, const glm::vec3& position) {
  Node& n = parent.CreateChild(std::move(name));
  n.SetLocalPosition(position);
  n.AddComponent<MeshRenderer>(mesh, material);
  return n;
}

// The car's shell from the car kit: the body with its cabin, glass and trim in one mesh, the
// head and tail lamps. Car `number` (1..3) picks the body style; a wreck is the same shell burnt.
void Shell(Node& car, int number, const glm::vec4& paint, bool burnt) {
  // Cached by car number alone: the paint of the first build for a number stays in the mesh for
  // every later car, wreck or showcase model of that number. Callers therefore have to agree on
  // one paint per number.
  static cars::CarMeshes meshes[3];
  static std::shared_ptr<const Mesh> heads[3], tails[3];
  // Numbers outside 1 to 3 fall back to the nearest slot, so 7 shares index 2 with car 3.
  const int i = std::clamp(number, 1, 3) - 1;
  if (!meshes[i].body) {
    meshes[i] = cars::Build(cars::PlayerStyle(number, paint));
    // Split the lamps into the front and the back pair.
    std::vector<Mesh::Vertex> front, back;
    std::vector<std::uint32_t> frontIdx, backIdx;
    const auto& v = meshes[i].lights->vertices();
    const auto& idx = meshes[i].lights->indices();
    // The t + 2 test, written without a subtraction, copes with an empty list and ignores an
    // incomplete last triangle: with 7 indices it stops after t = 3.
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      // The first corner decides for the whole triangle, so none is torn between the pairs. The
      // car's front is +z, and a corner at exactly 0 counts as back.
      const bool isFront = v[idx[t]].position.z > 0.0f;
      auto& out = isFront ? front : back;
      auto& outIdx = isFront ? frontIdx : backIdx;
      for (int k = 0; k < 3; ++k) {
        // The index is taken before the vertex is appended, so it equals that vertex's place in
        // the new list. Corners are copied and not shared: two triangles give indices 0 to 5.
        outIdx.push_back(static_cast<std::uint32_t>(out.size()));
        out.push_back(v[idx[t + static_cast<std::size_t>(k)]]);
      }
    }
    heads[i] = std::make_shared<Mesh>(std::move(front), std::move(frontIdx));
    tails[i] = std::make_shared<Mesh>(std::move(back), std::move(backIdx));
  }
  Part(car, "Body", meshes[i].body, burnt ? cars::BurntMaterial() : cars::BodyMaterial(), {0.0f, 0.0f, 0.0f});
  // A wreck has no lamps, so nothing glows on it.
  if (burnt) return;
  Part(car, "HeadLight", heads[i], cars::LightMaterial(), {0.0f, 0.0f, 0.0f});
  Part(car, "TailLight", tails[i], cars::LightMaterial(), {0.0f, 0.0f, 0.0f});
}

// A wing that folds out: tapered from its root to its tip, with a dark leading edge and a
// navigation lamp at the tip (red on the left, green on the right). Root at the body's side.
std::shared_ptr<const Mesh> WingMesh(bool left, const glm::vec4& paint) {
  MeshBuilder m;
  // The mesh is centred on its node, 2.2 wide, with the root on the side towards the body.
  // Unfolded at x = -2.0, the left wing therefore runs from -0.9 at the root to -3.1 at the tip.
  const float root = left ? 1.1f : -1.1f, tip = -root;
  const glm::vec3 inside(0.0f, 0.0f, 0.0f);
  // Corners 0 to 3 are the underside and 4 to 7 lie above them in the same order. The face at the
  // root is not built. The top drops from 0.05 at the root to 0.03 at the tip, so at 70 % of the
  // way to the tip it is 0.033 high; the stripe below sits there at 0.036, just clear of it, to
  // keep the two from flickering through each other.
  const glm::vec3 c[8] = {{root, -0.05f, 0.55f}, {root, -0.05f, -0.55f}, {tip, -0.03f, -0.5f}, {tip, -0.03f, 0.15f},
                          {root, 0.05f, 0.55f},  {root, 0.05f, -0.55f},  {tip, 0.03f, -0.5f},  {tip, 0.03f, 0.15f}};
  const glm::vec2 uv(0.5f);
  const glm::vec4 edge(0.15f, 0.15f, 0.17f, 1.0f);
  m.QuadFacing(c[4], c[5], c[6], c[7], inside, uv, paint);                                  // top
  m.QuadFacing(c[0], c[1], c[2], c[3], inside, uv, paint * glm::vec4(0.7f, 0.7f, 0.7f, 1)); // underside
  m.QuadFacing(c[0], c[3], c[7], c[4], inside, uv, edge);                                   // leading edge
  m.QuadFacing(c[1], c[2], c[6], c[5], inside, uv, paint * glm::vec4(0.8f, 0.8f, 0.8f, 1)); // trailing edge
  m.QuadFacing(c[2], c[3], c[7], c[6], inside, uv, edge);                                   // tip
  // A stripe along the top near the tip.
  m.Quad({tip * 0.7f, 0.036f, -0.42f}, {tip * 0.8f, 0.034f, -0.45f}, {tip * 0.8f, 0.034f, 0.2f},
         {tip * 0.7f, 0.036f, 0.25f}, uv, uv, uv, uv, {0, 1, 0}, glm::vec4(0.95f, 0.95f, 0.95f, 1.0f));
  return m.Build();
}

std::shared_ptr<const Mesh> WingLampMesh(bool left) {
  MeshBuilder m;
  // Uses the wing mesh's own coordinates, so the lamp's node needs no offset under the wing and
  // follows it through the unfolding.
  const float tip = left ? -1.1f : 1.1f;
  m.Box({tip, 0.0f, -0.15f}, {0.06f, 0.08f, 0.22f}, glm::vec2(0.5f), left ? Rgba(255, 40, 40) : Rgba(40, 255, 90));
  return m.Build();
}

// A fan: a ducted rotor with two blades, a glowing ring inside its duct; tagged "FAN" with a
// collider of its own.
Node& BuildFan(Node& car, DriveMe& drive, std::string name, const glm::vec3& folded, int imain) {
  static const auto duct = [] {
    MeshBuilder m;
    constexpr int kSegments = 20;
    constexpr float kOuter = 0.62f, kInner = 0.52f, kHalf = 0.1f;
    const glm::vec4 metal(0.24f, 0.26f, 0.3f, 1.0f), lip(0.55f, 0.58f, 0.62f, 1.0f);
    // The angle starts at +z and runs round the y axis. With 20 segments each spans 18 degrees,
    // and the last ends at the full turn, which closes the duct.
    auto at = [](float r, float a, float y) { return glm::vec3(r * std::sin(a), y, r * std::cos(a)); };
    for (int i = 0; i < kSegments; ++i) {
      const float a0 = glm::two_pi<float>() * i / kSegments, a1 = glm::two_pi<float>() * (i + 1) / kSegments;
      const glm::vec2 uv(0.5f);
      m.QuadFacing(at(kOuter, a0, -kHalf), at(kOuter, a1, -kHalf), at(kOuter, a1, kHalf), at(kOuter, a0, kHalf),
                   glm::vec3(0.0f), uv, metal);
      // The inner wall faces the middle: "inside" is a point outside the duct on its side.
      const glm::vec3 beyond = at(kOuter * 3.0f, (a0 + a1) * 0.5f, 0.0f);
      m.QuadFacing(at(kInner, a0, -kHalf), at(kInner, a1, -kHalf), at(kInner, a1, kHalf), at(kInner, a0, kHalf), beyond,
                   uv, metal * glm::vec4(0.6f, 0.6f, 0.6f, 1.0f));
      // The reference point is put on the far side of each lip to turn it outwards: for y = 0.1 it
      // lies at -0.4, so the upper lip faces up, and the lower one faces down.
      for (float y : {-kHalf, kHalf})
        m.QuadFacing(at(kInner, a0, y), at(kOuter, a0, y), at(kOuter, a1, y), at(kInner, a1, y), glm::vec3(0.0f, -y * 4, 0.0f),
                     uv, lip);
    }
    return m.Build();
  }();
  static const auto glow = Mesh::Ring(0.5f, 0.53f, 20);
  // The blade is 1.0 long inside a duct 1.04 wide, which leaves 0.02 free at each end. A longer
  // blade would cut through the wall.
  static const auto blade = Mesh::Box({1.0f, 0.16f, 0.04f});
  static const auto ductMat = Material::Make(colors::kWhite);
  static const auto glowMat = TwoSided(Material::Make(Rgba(60, 220, 255), glm::vec3(0.2f, 0.8f, 1.0f)));  // seen from above and below
  static const auto bladeMat = Material::Make(Rgba(230, 230, 235));
  Node& fan = car.CreateChild(std::move(name));
  fan.SetTag("FAN");
  fan.SetLocalPosition(folded);
  fan.AddComponent<BoxCollider>(glm::vec3(1.2f, 0.25f, 1.2f));
  auto& breakable = fan.AddComponent<Fan>();
  breakable.DM = drive;
  breakable.Imain = imain;
  fan.AddComponent<MeshRenderer>(duct, ductMat);
  Node& ring = fan.CreateChild("Glow");
  // The duct's upper lip lies at y = 0.1; the extra 0.001 keeps the ring visible where it overlaps
  // the lip.
  ring.SetLocalPosition({0.0f, 0.101f, 0.0f});
  ring.AddComponent<MeshRenderer>(glow, glowMat);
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
  // Keeps the physics from putting a standing car to rest, so its body goes on being simulated.
  if (auto* body = car.GetComponent<RigidBody>()) body->SetSleepingAllowed(false);
  Shell(car, number, paint, false);
  BlobShadow::AddTo(car, {3.3f, 6.2f});

  // Wheel models that steer and roll, doors, breakable parts.
  BuildCarParts(car, controller, number, paint);

  auto& drive = car.AddComponent<DriveMe>();
  car.AddComponent<EngineHum>();  // heard from where the car is
  car.AddComponent<CarSounds>();
  drive.planeimg = hud.flyButtonImage;
  drive.BoosterImg = hud.boosterButtonImage;
  drive.joystick = hud.joystick;
  drive.JoyObject = hud.knob;

  // Jets at the tail, blowing backwards.
  for (float side : {-0.55f, 0.55f}) {
    Node& jet = car.CreateChild(side < 0 ? "JetL" : "JetR");
    jet.SetLocalPosition({side, 0.7f, -2.2f});
    // Half a turn about y points the effect's +z at the tail.
    jet.SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    auto& fx = jet.AddComponent<ParticleEffect>();
    // At 90 particles a second living 0.35 s, about 31 are alive per jet, and at speed 9 they
    // reach roughly 3 units behind the car.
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
  const auto wingMat = cars::BodyMaterial();
  const glm::vec4 wingPaint = paint * glm::vec4(0.9f, 0.9f, 0.9f, 1.0f);
  // This pose and the ones of the right wing and the fans are repeated as the first keys of the
  // clip below. Change both together, or the part jumps when the clip starts.
  Node& wingL = Part(car, "WingL", WingMesh(true, wingPaint), wingMat, {-0.95f, 1.0f, -0.2f});
  wingL.SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
  wingL.CreateChild("NavLight").AddComponent<MeshRenderer>(WingLampMesh(true), cars::LightMaterial());
  Node& wingR = Part(car, "WingR", WingMesh(false, wingPaint), wingMat, {0.95f, 1.0f, -0.2f});
  wingR.SetLocalEulerAngles({0.0f, 0.0f, 270.0f});
  wingR.CreateChild("NavLight").AddComponent<MeshRenderer>(WingLampMesh(false), cars::LightMaterial());
  BuildFan(car, drive, "FanL", {-0.5f, 1.15f, 0.6f}, 0);
  BuildFan(car, drive, "FanR", {0.5f, 1.15f, 0.6f}, 0);
  Node& mainFan = BuildFan(car, drive, "FanMain", {0.0f, 1.15f, -1.6f}, 1);
  // Despite its name, drive.FanR holds the spinner of the main fan and not of the node "FanR". It
  // starts disabled, so the rotor stands still until it is enabled. The lookup is used unchecked
  // and relies on BuildFan naming its child "Rotor".
  auto& spinner = mainFan.Child("Rotor")->AddComponent<FanRotate>();
  spinner.SetEnabled(false);
  drive.FanR = spinner;

  // "Take 001": wings swing out flat, side fans move to the wing tips, the main fan rises.
  AnimationClip unfold;
  unfold.name = "Take 001";
  unfold.AddTrack("WingL", Prop::LocalEuler, {{0.0f, {0, 0, 90}}, {0.8f, {0, 0, 0}}});
  // The node has to move outwards while it turns, because the wing pivots about its middle: ending
  // at -2.0 brings the root, 1.1 further in, to the body's side.
  unfold.AddTrack("WingL", Prop::LocalPosition, {{0.0f, {-0.95f, 1.0f, -0.2f}}, {0.8f, {-2.0f, 0.95f, -0.2f}}});
  // Ends at 360, the same pose as 0. Running from 270 down to 0 would swing the wing three
  // quarters of a turn the other way.
  unfold.AddTrack("WingR", Prop::LocalEuler, {{0.0f, {0, 0, 270}}, {0.8f, {0, 0, 360}}});
  unfold.AddTrack("WingR", Prop::LocalPosition, {{0.0f, {0.95f, 1.0f, -0.2f}}, {0.8f, {2.0f, 0.95f, -0.2f}}});
  // Side fans take 1.0 s against the wings' 0.8 s, so they settle after the wing is flat. At x =
  // -2.6 the fan is over the outer half of the wing, which spans -0.9 to -3.1.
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
    // The number and paint are captured by value because the builder runs after this loop has
    // ended. The template name is the car's node name plus "Blast", so "fly_car_2" pairs with
    // "fly_car_2Blast".
    Templates::Register("fly_car_" + std::to_string(number) + "Blast", [number, paint](Node& root) {
      Shell(root, number, paint, true);
      blast::AddFlyingPieces(root, {{1.8f, 1.5f, 4.2f}, 0.35f, 1.6f, 2.6f, paint});
      Node& smoke = root.CreateChild("Smoke");
      smoke.SetLocalPosition({0.0f, 1.4f, 0.0f});
      // Turns the effect's +z upwards, so the smoke rises.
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
  // Needs a number of 1 or more: 1 gives index 0, but 0 would give -1, outside the array.
  const glm::vec4 paint = kPaints[(number - 1) % 3];
  Shell(car, number, paint, false);
  static const auto wheel = cars::WheelMesh(0.35f, 0.28f);
  for (float x : {-0.8f, 0.8f})
    for (float z : {-1.3f, 1.3f}) Part(car, "WheelModel", wheel, cars::BodyMaterial(), {x, 0.35f, z});
  // Shown with the wings out, as the car looks in flight.
  const glm::vec4 wingPaint = paint * glm::vec4(0.9f, 0.9f, 0.9f, 1.0f);
  // Position and zero rotation match the last keys of the unfolding clip, so a change to the
  // flight pose there belongs here too.
  Part(car, "WingL", WingMesh(true, wingPaint), cars::BodyMaterial(), {-2.0f, 0.95f, -0.2f})
      .CreateChild("NavLight")
      .AddComponent<MeshRenderer>(WingLampMesh(true), cars::LightMaterial());
  Part(car, "WingR", WingMesh(false, wingPaint), cars::BodyMaterial(), {2.0f, 0.95f, -0.2f})
      .CreateChild("NavLight")
      .AddComponent<MeshRenderer>(WingLampMesh(false), cars::LightMaterial());
  return car;
}

}  // namespace flycar
