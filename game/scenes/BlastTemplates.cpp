/*
 * Builds explosion objects from plain nodes: each builder takes a root and hangs meshes, rigid
 * bodies, particles and a sound under it. The bomb blast and the car wrecks share the same helpers
 * for thrown pieces, smoke and the bang. Meshes and materials that are alike in each blast are
 * function statics made on first use, while those that depend on a car's shape or paint are made
 * per call. Wrecks are built inside the registered callbacks, so registering them builds no nodes.
 */
#include "game/scenes/BlastTemplates.h"

#include <cmath>
#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Animation.h"
#include "engine/render/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "game/scenes/TrafficModels.h"
#include "game/traffic/Blast.h"
#include "game/traffic/DestroyBom.h"

namespace flycar::blast {
namespace {

// A piece thrown up by the blast: a light body, so the push of 5 N·s sends it flying.
Node& Piece(Node& root, const char* name, const std::shared_ptr<const Mesh>& mesh,
            const std::shared_ptr<const Material>& material, const glm::vec3& size, const glm::vec3& position,
            const glm::vec3& euler, float mass) {
  // The collider takes its extents from size and not from the mesh, so the caller has to pass a
  // box that matches the mesh before rotation. Each piece carries its own DestroyBom besides the
  // one on the root.
  Node& n = root.CreateChild(name);
  n.SetLocalPosition(position);
  n.SetLocalEulerAngles(euler);
  n.AddComponent<MeshRenderer>(mesh, material);
  n.AddComponent<BoxCollider>(size);
  n.AddComponent<RigidBody>().SetMass(mass);
  n.AddComponent<Blast>();
  n.AddComponent<DestroyBom>();
  return n;
}

// Sets only the place, the direction and the automatic start; the caller shapes the effect through
// the returned reference.
ParticleEffect& Effect(Node& root, const char* name, const glm::vec3& position) {
  Node& n = root.CreateChild(name);
  n.SetLocalPosition(position);
  n.SetLocalEulerAngles({-90.0f, 0.0f, 0.0f});  // emits upwards
  auto& fx = n.AddComponent<ParticleEffect>();
  fx.playOnAwake = true;
  return fx;
}

// Puffs grow from 1.2 to 4 while their alpha falls from 0.9 to 0, so they thin out instead of
// popping away.
void Smoke(Node& root, float height) {
  auto& fx = Effect(root, "Smoke", {0.0f, height, 0.0f});
  fx.emissionRate = 45.0f;
  fx.lifetime = 1.8f;
  fx.speed = 3.5f;
  fx.spreadAngle = 25.0f;
  fx.startSize = 1.2f;
  fx.endSize = 4.0f;
  fx.startColor = glm::vec4(0.42f, 0.4f, 0.38f, 0.9f);
  fx.endColor = glm::vec4(0.25f, 0.25f, 0.25f, 0.0f);
}

// The bang, heard from where the blast is (the object lasts 2 s, the sound a little less).
void Bang(Node& root) {
  // Synthesised once, at the first blast, and shared by the later ones.
  static const std::shared_ptr<const AudioClip> explosion = Synth::Explosion();
  auto& bang = root.CreateChild("Bang").AddComponent<AudioSource>();
  bang.clip = explosion;
  bang.spatial = true;
  bang.minDistance = 15.0f;
  bang.maxDistance = 300.0f;
  bang.playOnAwake = true;
}

}  // namespace

void BuildBombBlast(Node& root) {
  root.AddComponent<DestroyBom>();
  Bang(root);
  // The flash: a glowing core inside an orange shell of fire, swelling and gone within a second.
  static const auto ball = Mesh::Merge({{Mesh::Box({1.0f, 1.0f, 1.0f}), glm::mat4(1.0f), glm::vec4(1.0f)},
                                        {Mesh::Box({1.0f, 1.0f, 1.0f}),
                                         glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(1, 1, 0)),
                                         glm::vec4(1.0f)},
                                        {Mesh::Box({1.0f, 1.0f, 1.0f}),
                                         glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0, 1, 1)),
                                         glm::vec4(1.0f)}});
  // Core and shell use the same mesh and differ in material and scale. Both are unlit, so the
  // flash keeps its colour whatever the light of the scene.
  static const auto coreMat = [] {
    auto m = Material::Make(Rgba(255, 244, 190), glm::vec3(1.0f, 0.9f, 0.6f));
    m->lit = false;
    return m;
  }();
  // The alpha of 0.55 lets the smaller core show through the shell around it.
  static const auto shellMat = [] {
    auto m = Material::Make(glm::vec4(1.0f, 0.42f, 0.08f, 0.55f), glm::vec3(0.9f, 0.3f, 0.05f));
    m->lit = false;
    return m;
  }();
  AnimationClip swell;
  swell.name = "Flash";
  // The part name is both the child's name and the target of its track, so the two must stay
  // equal. Its first letter also picks material and size: a part not starting with C is treated as
  // shell.
  for (const char* part : {"Core", "Shell"}) {
    Node& n = root.CreateChild(part);
    n.SetLocalPosition({0.0f, 1.3f, 0.0f});
    // Keeps the part invisible until the clip's first key gives it a size.
    n.SetLocalScale(glm::vec3(0.0f));
    n.AddComponent<MeshRenderer>(ball, part[0] == 'C' ? coreMat : shellMat);
    // Multiplies each key, so both parts swell in step: at 0.15 s the core peaks at 2.2 and the
    // shell at 2.2 * 1.8 = 3.96, and both are back to 0 at 0.7 s.
    const float k = part[0] == 'C' ? 1.0f : 1.8f;
    swell.AddTrack(part, AnimationClip::Property::LocalScale,
                   {{0.0f, glm::vec3(0.3f * k)}, {0.15f, glm::vec3(2.2f * k)}, {0.45f, glm::vec3(1.6f * k)},
                    {0.7f, glm::vec3(0.0f)}});
  }
  // Sits on the root because the tracks name the root's children. The name played must equal the
  // clip's own name, set above.
  auto& animation = root.AddComponent<Animation>();
  animation.AddClip(std::move(swell));
  animation.playAutomatically = "Flash";

  auto& fire = Effect(root, "Fireball", {0.0f, 1.0f, 0.0f});
  fire.emissionRate = 320.0f;
  fire.lifetime = 0.7f;
  fire.speed = 7.0f;
  fire.spreadAngle = 80.0f;
  fire.startSize = 2.2f;
  fire.endSize = 0.4f;
  fire.maxParticles = 400;
  fire.startColor = glm::vec4(1.0f, 0.9f, 0.35f, 1.0f);
  fire.endColor = glm::vec4(0.85f, 0.15f, 0.0f, 0.0f);
  Smoke(root, 1.6f);

  // Debris: dark chunks, tight together so they also push each other apart.
  static const auto chunk = Mesh::Box({0.35f, 0.2f, 0.3f});
  static const auto chunkMat = Material::Make(Rgba(50, 45, 40));
  // A ring of radius 0.45 in steps of 45 degrees, with heights cycling through 0.9, 1.15 and 1.4
  // and masses from 0.3 to 0.45. Chunk 4 sits at 180 degrees, so x = -0.45, y = 1.15, z = 0, with
  // mass 0.3. The same push gives the lighter chunks more speed, which spreads them.
  for (int i = 0; i < 8; ++i) {
    const float a = glm::radians(45.0f * static_cast<float>(i));
    Piece(root, "Debris", chunk, chunkMat, {0.35f, 0.2f, 0.3f},
          {0.45f * std::cos(a), 0.9f + 0.25f * static_cast<float>(i % 3), 0.45f * std::sin(a)},
          {15.0f * static_cast<float>(i), 40.0f * static_cast<float>(i), 0.0f}, 0.3f + 0.05f * static_cast<float>(i % 4));
  }
}

// Adds the pieces only: the root's DestroyBom, the sound and the smoke are left to the caller.
// Panel sizes and places are mostly fractions of the car's size, with +z as the front.
void AddFlyingPieces(Node& root, const WreckShape& s) {
  // Made per call, not static, because it depends on the car's paint; the factors darken the
  // colour and leave alpha as it is.
  const auto paint = Material::Make(s.paint * glm::vec4(0.45f, 0.42f, 0.4f, 1.0f));
  static const auto tyreMat = Material::Make(Rgba(22, 22, 24));
  const float w = s.size.x, h = s.size.y, l = s.size.z;
  struct Panel {
    const char* name;
    glm::vec3 size, position, euler;
    float mass;
  };
  // Panels overlap their neighbours a little: pushed apart as they separate, they fly outwards.
  const Panel panels[] = {
      {"Hood", {w * 0.9f, 0.06f, l * 0.28f}, {0.0f, h * 0.55f, l * 0.33f}, {-8.0f, 0.0f, 0.0f}, 0.6f},
      {"Roof", {w * 0.85f, 0.06f, l * 0.35f}, {0.0f, h + 0.05f, -l * 0.05f}, {0.0f, 10.0f, 4.0f}, 0.5f},
      {"SideL", {0.06f, h * 0.45f, l * 0.6f}, {-w * 0.5f - 0.02f, h * 0.55f, 0.0f}, {0.0f, 0.0f, -12.0f}, 0.8f},
      {"SideR", {0.06f, h * 0.45f, l * 0.6f}, {w * 0.5f + 0.02f, h * 0.55f, 0.0f}, {0.0f, 0.0f, 12.0f}, 0.8f},
      {"Boot", {w * 0.85f, 0.06f, l * 0.2f}, {0.0f, h * 0.6f, -l * 0.4f}, {10.0f, 0.0f, 0.0f}, 0.7f},
  };
  for (const Panel& p : panels) Piece(root, p.name, Mesh::Box(p.size), paint, p.size, p.position, p.euler, p.mass);
  // Tyres: the upright cylinder tipped onto its side; the box is its outline.
  const auto tyre = Mesh::Cylinder(s.wheelRadius, 0.3f, 14);
  // Given in the cylinder's own upright frame, with the 0.3 width along y; the 90 degree roll of
  // the piece tips mesh and box together.
  const glm::vec3 outline(s.wheelRadius * 2.0f, 0.3f, s.wheelRadius * 2.0f);
  for (int i = 0; i < 4; ++i) {
    // Odd i is the right side and i below 2 the front axle, so 0 to 3 run front left, front right,
    // rear left, rear right. With a track of 1.5 the wheels stand at x = -0.9 and 0.9.
    const float x = (i % 2 ? 0.5f : -0.5f) * (s.track + 0.3f), z = (i < 2 ? 0.5f : -0.5f) * s.wheelBase;
    Piece(root, "Wheel", tyre, tyreMat, outline, {x, s.wheelRadius + 0.05f, z}, {0.0f, 0.0f, 90.0f}, 0.9f);
  }
}

void RegisterTrafficBlastTemplates() {
  for (int number = 1; number <= traffic::kModels; ++number) {
    // The number is captured by value, since the callback can run long after the loop variable is
    // gone.
    Templates::Register("car_" + std::to_string(number) + "Blast", [number](Node& root) {
      const traffic::Model& m = traffic::ModelOf(number);
      root.AddComponent<DestroyBom>();
      Bang(root);
      // The burnt hull: the model's own mesh, darkened.
      static const auto burnt = Material::Make(glm::vec4(0.2f, 0.18f, 0.17f, 1.0f));
      root.CreateChild("Hull").AddComponent<MeshRenderer>(traffic::ModelMesh(number), burnt);
      // The values are matched to WreckShape by position: three of them are plain floats, so
      // swapping two would still compile and give a misshapen wreck.
      AddFlyingPieces(root, {m.size, m.wheelRadius, m.track, m.wheelBase, m.paint});
      Smoke(root, m.size.y);
    });
  }
}

}  // namespace flycar::blast
