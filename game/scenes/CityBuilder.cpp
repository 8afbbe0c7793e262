#include "game/scenes/CityBuilder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/CheckPointScript.h"
#include "game/level/MapPooling.h"

namespace flycar::city {
namespace {

constexpr float kHalfX = kPeriodX * 0.5f;
constexpr float kHalfZ = kPeriodZ * 0.5f;
constexpr float kSpacingX = kPeriodX / kStreets;
constexpr float kSpacingZ = kPeriodZ / kStreets;
constexpr float kSidewalk = 4.0f;
constexpr float kBuildingGap = 6.0f;

// A small deterministic hash, so every run builds the same city whatever the game's seed.
float Hash(std::uint32_t a, std::uint32_t b, std::uint32_t salt) {
  std::uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ salt * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0xFFFFFF);
}

glm::mat4 At(const glm::vec3& p) { return glm::translate(glm::mat4(1.0f), p); }

// One building of the district layout, in segment space.
struct Building {
  glm::vec3 center;  // centre of its footprint at street level
  glm::vec3 size;    // full size
};

// A street light standing at a corner, in segment space.
struct Lamp {
  glm::vec3 base;
};

// The district layout shared by every segment, and its meshes, built once.
struct District {
  std::vector<Building> buildings;
  std::vector<Lamp> lamps;
  std::shared_ptr<const Mesh> asphalt, sidewalks, markings, facades, windows, poles, lampHeads;
  std::shared_ptr<const Material> asphaltMat, sidewalkMat, markingMat, facadeMat, windowMat, poleMat, lampMat;
};

const glm::vec4 kFacadeColors[] = {
    Rgba(176, 168, 156), Rgba(120, 132, 150), Rgba(196, 120, 96), Rgba(92, 110, 124),
    Rgba(210, 196, 160), Rgba(140, 160, 140), Rgba(84, 88, 104),  Rgba(168, 92, 84),
};

const District& TheDistrict() {
  static const District district = [] {
    District d;
    std::vector<Mesh::Placed> sidewalks, markings, facades, windows, poles, heads;
    auto box = [](glm::vec3 size) { return Mesh::Box(size); };

    // Blocks between the streets, each with 2 × 2 buildings of varied height.
    for (int k = 0; k < kStreets; ++k)
      for (int m = 0; m < kStreets; ++m) {
        const float x0 = -kHalfX + k * kSpacingX + kStreetWidth * 0.5f;
        const float x1 = -kHalfX + (k + 1) * kSpacingX - kStreetWidth * 0.5f;
        const float z0 = -kHalfZ + m * kSpacingZ + kStreetWidth * 0.5f;
        const float z1 = -kHalfZ + (m + 1) * kSpacingZ - kStreetWidth * 0.5f;
        const glm::vec3 blockCenter((x0 + x1) * 0.5f, 0.1f, (z0 + z1) * 0.5f);
        sidewalks.push_back({box({x1 - x0, 0.2f, z1 - z0}), At(blockCenter), glm::vec4(1.0f)});
        const float w = (x1 - x0 - 2 * kSidewalk - kBuildingGap) * 0.5f;
        const float dpt = (z1 - z0 - 2 * kSidewalk - kBuildingGap) * 0.5f;
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j) {
            const std::uint32_t a = static_cast<std::uint32_t>(k * 2 + i), b = static_cast<std::uint32_t>(m * 2 + j);
            const float tall = Hash(a, b, 1);
            const float height = tall > 0.85f ? 70.0f + 50.0f * Hash(a, b, 2) : 12.0f + 40.0f * tall;
            const float shrink = 0.8f + 0.2f * Hash(a, b, 3);
            const glm::vec3 size(w * shrink, height, dpt * shrink);
            const glm::vec3 c(x0 + kSidewalk + w * (i + 0.5f) + kBuildingGap * i, 0.0f,
                              z0 + kSidewalk + dpt * (j + 0.5f) + kBuildingGap * j);
            d.buildings.push_back({c, size});
            const glm::vec4 color = kFacadeColors[static_cast<int>(Hash(a, b, 4) * 7.99f)];
            facades.push_back({box(size), At(c + glm::vec3(0, height * 0.5f, 0)), color});
            // Bands of lit windows on the floors, some floors dark.
            for (float y = 4.0f; y < height - 2.0f; y += 4.0f)
              if (Hash(a, b, 100 + static_cast<std::uint32_t>(y)) > 0.35f)
                windows.push_back({box({size.x + 0.3f, 1.3f, size.z + 0.3f}), At(c + glm::vec3(0, y, 0)),
                                   glm::vec4(1.0f)});
          }
      }

    // Dashed centre lines and a street light at each crossing.
    for (int k = 0; k < kStreets; ++k) {
      const float x = StreetX(k);
      for (float z = -kHalfZ; z < kHalfZ; z += 10.0f)
        markings.push_back({box({0.3f, 0.05f, 4.0f}), At({x, 0.03f, z}), glm::vec4(1.0f)});
    }
    for (int m = 0; m < kStreets; ++m) {
      const float z = StreetZ(m);
      for (float x = -kHalfX; x < kHalfX; x += 10.0f)
        markings.push_back({box({4.0f, 0.05f, 0.3f}), At({x, 0.03f, z}), glm::vec4(1.0f)});
    }
    auto pole = Mesh::Cylinder(0.15f, 7.0f, 8);
    auto head = Mesh::Box({1.4f, 0.35f, 0.6f});
    for (int k = 0; k < kStreets; ++k)
      for (int m = 0; m < kStreets; ++m) {
        const glm::vec3 base(StreetX(k) + kStreetWidth * 0.5f + 1.0f, 0.0f, StreetZ(m) + kStreetWidth * 0.5f + 1.0f);
        d.lamps.push_back({base});
        poles.push_back({pole, At(base + glm::vec3(0, 3.5f, 0)), glm::vec4(1.0f)});
        heads.push_back({head, At(base + glm::vec3(-0.6f, 7.0f, 0)), glm::vec4(1.0f)});
      }

    d.asphalt = Mesh::Plane(kPeriodX, kPeriodZ);
    d.sidewalks = Mesh::Merge(sidewalks);
    d.markings = Mesh::Merge(markings);
    d.facades = Mesh::Merge(facades);
    d.windows = Mesh::Merge(windows);
    d.poles = Mesh::Merge(poles);
    d.lampHeads = Mesh::Merge(heads);
    d.asphaltMat = Material::Make(Rgba(52, 54, 60));
    d.sidewalkMat = Material::Make(Rgba(150, 150, 146));
    d.markingMat = Material::Make(Rgba(250, 240, 200), glm::vec3(0.35f, 0.33f, 0.25f));
    d.facadeMat = Material::Make(colors::kWhite);
    d.windowMat = Material::Make(Rgba(255, 214, 140), glm::vec3(0.9f, 0.72f, 0.4f));
    d.poleMat = Material::Make(Rgba(70, 74, 80));
    d.lampMat = Material::Make(Rgba(255, 246, 210), glm::vec3(1.0f, 0.95f, 0.75f));
    return d;
  }();
  return district;
}

void Draw(Node& parent, const char* name, const std::shared_ptr<const Mesh>& mesh,
          const std::shared_ptr<const Material>& material) {
  parent.CreateChild(name).AddComponent<MeshRenderer>(mesh, material);
}

}  // namespace

float StreetX(int k) { return -kHalfX + k * kSpacingX; }

float StreetZ(int m) { return -kHalfZ + m * kSpacingZ; }

Node& BuildCheckpoint(Node& segment, const glm::vec3& localPosition, bool alongX) {
  static const auto pillar = Mesh::Box({1.2f, 9.0f, 1.2f});
  static const auto beam = Mesh::Box({kStreetWidth, 1.2f, 1.2f});
  static const auto ring = Mesh::Ring(2.2f, 3.0f, 24);
  static const auto lightBeam = Mesh::Cylinder(1.2f, 120.0f, 10);
  static const auto gateMat = Material::Make(Rgba(40, 230, 255), glm::vec3(0.1f, 0.8f, 1.0f));
  static const auto ringMat = Material::Make(Rgba(255, 220, 60), glm::vec3(1.0f, 0.8f, 0.1f));
  static const auto beamMat = Material::Make(glm::vec4(0.3f, 0.9f, 1.0f, 0.25f), glm::vec3(0.2f, 0.7f, 0.9f));

  Node& gate = segment.CreateChild("CheckPoint");
  gate.SetLocalPosition(localPosition);
  if (alongX) gate.SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
  auto& trigger = gate.AddComponent<BoxCollider>(glm::vec3(kStreetWidth, 10.0f, 3.0f));
  trigger.SetTrigger(true);
  trigger.SetCenter({0.0f, 5.0f, 0.0f});
  auto& script = gate.AddComponent<CheckPointScript>();

  Node& cp = gate.CreateChild("CP");
  script.CP = cp;
  for (float side : {-1.0f, 1.0f}) {
    Node& p = cp.CreateChild("Pillar");
    p.SetLocalPosition({side * (kStreetWidth * 0.5f + 0.6f), 4.5f, 0.0f});
    p.AddComponent<MeshRenderer>(pillar, gateMat);
  }
  Node& top = cp.CreateChild("Beam");
  top.SetLocalPosition({0.0f, 9.0f, 0.0f});
  top.AddComponent<MeshRenderer>(beam, gateMat);
  Node& light = cp.CreateChild("LightBeam");
  light.SetLocalPosition({0.0f, 69.0f, 0.0f});
  light.AddComponent<MeshRenderer>(lightBeam, beamMat);
  Node& marker = cp.CreateChild("checkPointMarker");
  marker.SetTag("checkPoint");
  marker.SetLocalPosition({0.0f, 4.0f, 0.0f});
  marker.SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
  marker.AddComponent<MeshRenderer>(ring, ringMat);
  auto& markerTrigger = marker.AddComponent<BoxCollider>(glm::vec3(5.0f, 1.0f, 5.0f));
  markerTrigger.SetTrigger(true);
  return gate;
}

Node& BuildSegment(World& world, const glm::vec3& center, int index) {
  const District& d = TheDistrict();
  Node& segment = world.CreateNode("RoadSegment" + std::to_string(index));
  segment.SetTag("Road");
  segment.SetPosition(center);
  // The street surface: the first box collider of the segment, switched off while it jumps.
  auto& ground = segment.AddComponent<BoxCollider>(glm::vec3(kPeriodX, 1.0f, kPeriodZ));
  ground.SetCenter({0.0f, -0.5f, 0.0f});
  segment.AddComponent<MapPooling>();

  Draw(segment, "Asphalt", d.asphalt, d.asphaltMat);
  Draw(segment, "Sidewalks", d.sidewalks, d.sidewalkMat);
  Draw(segment, "Markings", d.markings, d.markingMat);
  Draw(segment, "Facades", d.facades, d.facadeMat);
  Draw(segment, "Windows", d.windows, d.windowMat);
  Draw(segment, "Poles", d.poles, d.poleMat);
  Draw(segment, "LampHeads", d.lampHeads, d.lampMat);

  Node& buildings = segment.CreateChild("Buildings");
  for (const Building& b : d.buildings) {
    Node& n = buildings.CreateChild("Building");
    n.SetTag("CITY");
    n.SetLocalPosition(b.center + glm::vec3(0.0f, b.size.y * 0.5f, 0.0f));
    n.AddComponent<BoxCollider>(b.size);
  }
  Node& furniture = segment.CreateChild("StreetLights");
  for (const Lamp& l : d.lamps) {
    Node& n = furniture.CreateChild("StreetLight");
    n.SetTag("CITY");
    n.SetLocalPosition(l.base + glm::vec3(0.0f, 3.5f, 0.0f));
    n.AddComponent<BoxCollider>(glm::vec3(0.4f, 7.0f, 0.4f));
  }

  // Gates on the streets through the middle of the segment, between the crossings.
  const float midX = StreetX(kStreets / 2), midZ = StreetZ(kStreets / 2);
  for (int m : {1, 3, 4, 6}) BuildCheckpoint(segment, {midX, 0.0f, StreetZ(m) + kSpacingZ * 0.5f}, false);
  for (int k : {1, 4, 6}) BuildCheckpoint(segment, {StreetX(k) + kSpacingX * 0.5f, 0.0f, midZ}, true);
  return segment;
}

void BuildCity(World& world, int rings) {
  const int half = rings / 2;
  int index = 0;
  for (int i = -half; i <= half; ++i)
    for (int j = -half; j <= half; ++j)
      BuildSegment(world, {i * kPeriodX, 0.0f, j * kPeriodZ}, index++);
}

}  // namespace flycar::city
