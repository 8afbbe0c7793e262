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
#include "game/scenes/TrafficBuilder.h"

namespace flycar::city {
namespace {

constexpr float kHalfX = kSegmentX * 0.5f;
constexpr float kHalfZ = kSegmentZ * 0.5f;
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

// A street light or a tree standing on a sidewalk or a lawn, in segment space.
struct Lamp {
  glm::vec3 base;
};
using Tree = Lamp;

// The district layout shared by every segment, and its meshes, built once.
struct District {
  std::vector<Building> buildings;
  std::vector<Lamp> lamps;
  std::vector<Tree> trees;
  std::shared_ptr<const Mesh> asphalt, sidewalks, markings, facades, windows, poles, lampHeads, lawns, greenery;
  std::shared_ptr<const Material> asphaltMat, sidewalkMat, markingMat, facadeMat, windowMat, poleMat, lampMat,
      lawnMat, greeneryMat;
};

const glm::vec4 kFacadeColors[] = {
    Rgba(176, 168, 156), Rgba(120, 132, 150), Rgba(196, 120, 96), Rgba(92, 110, 124),
    Rgba(210, 196, 160), Rgba(140, 160, 140), Rgba(84, 88, 104),  Rgba(168, 92, 84),
};

// Builds the district of one segment; the salt varies the buildings from segment to segment.
District MakeDistrict(std::uint32_t salt) {
  {
    District d;
    std::vector<Mesh::Placed> sidewalks, markings, facades, windows, poles, heads, lawns, greenery;
    const auto trunk = Mesh::Cylinder(0.3f, 3.0f, 6);
    const auto crown = Mesh::Cylinder(2.2f, 3.5f, 8);
    auto box = [](glm::vec3 size) { return Mesh::Box(size); };

    // Blocks between the streets, each with 2 × 2 buildings of varied height. Block k lies
    // between street k and the next one (for the last, the next segment's first street).
    for (int k = 0; k < kStreets; ++k)
      for (int m = 0; m < kStreets; ++m) {
        const float x0 = StreetX(k) + kStreetWidth * 0.5f;
        const float x1 = StreetX(k) + kSpacingX - kStreetWidth * 0.5f;
        const float z0 = StreetZ(m) + kStreetWidth * 0.5f;
        const float z1 = StreetZ(m) + kSpacingZ - kStreetWidth * 0.5f;
        const glm::vec3 blockCenter((x0 + x1) * 0.5f, 0.1f, (z0 + z1) * 0.5f);
        sidewalks.push_back({box({x1 - x0, 0.2f, z1 - z0}), At(blockCenter), glm::vec4(1.0f)});
        const float w = (x1 - x0 - 2 * kSidewalk - kBuildingGap) * 0.5f;
        const float dpt = (z1 - z0 - 2 * kSidewalk - kBuildingGap) * 0.5f;
        // Now and then a block is a park: a lawn with rows of trees.
        if (Hash(salt * 31u + static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(m), 7) < 0.14f) {
          lawns.push_back({box({x1 - x0 - 2 * kSidewalk, 0.1f, z1 - z0 - 2 * kSidewalk}),
                           At(blockCenter + glm::vec3(0, 0.12f, 0)), glm::vec4(1.0f)});
          for (float tx = x0 + kSidewalk + 6.0f; tx < x1 - kSidewalk - 4.0f; tx += 12.0f)
            for (float tz = z0 + kSidewalk + 6.0f; tz < z1 - kSidewalk - 4.0f; tz += 12.0f) {
              const float h = Hash(static_cast<std::uint32_t>(tx * 3), static_cast<std::uint32_t>(tz * 3), salt);
              if (h < 0.3f) continue;
              const glm::vec3 base(tx + 3.0f * (h - 0.5f), 0.0f, tz);
              d.trees.push_back({base});
              greenery.push_back({trunk, At(base + glm::vec3(0, 1.5f, 0)), Rgba(110, 80, 50)});
              greenery.push_back({crown, At(base + glm::vec3(0, 4.5f, 0)),
                                  h > 0.65f ? Rgba(60, 140, 70) : Rgba(90, 160, 60)});
            }
          continue;
        }
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j) {
            const std::uint32_t a = static_cast<std::uint32_t>(salt * 7 + k * 2 + i);
            const std::uint32_t b = static_cast<std::uint32_t>(salt * 13 + m * 2 + j);
            const float tall = Hash(a, b, 1);
            const float height = tall > 0.85f ? 70.0f + 50.0f * Hash(a, b, 2) : 12.0f + 40.0f * tall;
            const float shrink = 0.8f + 0.2f * Hash(a, b, 3);
            const glm::vec3 size(w * shrink, height, dpt * shrink);
            const glm::vec3 c(x0 + kSidewalk + w * (i + 0.5f) + kBuildingGap * i, 0.0f,
                              z0 + kSidewalk + dpt * (j + 0.5f) + kBuildingGap * j);
            d.buildings.push_back({c, size});
            const glm::vec4 color = kFacadeColors[static_cast<int>(Hash(a, b, 4) * 7.99f)];
            facades.push_back({box(size), At(c + glm::vec3(0, height * 0.5f, 0)), color});
            // Roof ledge and a plant room on top.
            facades.push_back({box({size.x + 0.8f, 0.6f, size.z + 0.8f}), At(c + glm::vec3(0, height, 0)),
                               color * glm::vec4(0.7f, 0.7f, 0.7f, 1.0f)});
            facades.push_back({box({size.x * 0.3f, 3.0f, size.z * 0.25f}),
                               At(c + glm::vec3(size.x * 0.15f, height + 1.5f, -size.z * 0.1f)), Rgba(90, 92, 98)});
            // Bands of lit windows on the floors, some floors dark.
            for (float y = 3.5f; y < height - 2.0f; y += 4.5f)
              if (Hash(a, b, 100 + static_cast<std::uint32_t>(y)) > 0.5f)
                windows.push_back({box({size.x + 0.2f, 0.9f, size.z + 0.2f}), At(c + glm::vec3(0, y, 0)),
                                   glm::vec4(1.0f)});
          }
      }

    // Dashed centre lines and a street light at each crossing.
    for (int k = 0; k < kStreets; ++k) {
      const float x = StreetX(k);
      for (float z = -kHalfZ + 3.0f; z < kHalfZ; z += 10.0f)
        markings.push_back({box({0.3f, 0.05f, 4.0f}), At({x, 0.03f, z}), glm::vec4(1.0f)});
    }
    for (int m = 0; m < kStreets; ++m) {
      const float z = StreetZ(m);
      for (float x = -kHalfX + 3.0f; x < kHalfX; x += 10.0f)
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

    d.asphalt = Mesh::Plane(kSegmentX, kSegmentZ);
    d.sidewalks = Mesh::Merge(sidewalks);
    d.markings = Mesh::Merge(markings);
    d.facades = Mesh::Merge(facades);
    d.windows = Mesh::Merge(windows);
    d.poles = Mesh::Merge(poles);
    d.lampHeads = Mesh::Merge(heads);
    d.lawns = lawns.empty() ? nullptr : Mesh::Merge(lawns);
    d.greenery = greenery.empty() ? nullptr : Mesh::Merge(greenery);
    d.lawnMat = Material::Make(Rgba(80, 150, 70));
    d.greeneryMat = Material::Make(colors::kWhite);
    d.asphaltMat = Material::Make(Rgba(52, 54, 60));
    d.sidewalkMat = Material::Make(Rgba(150, 150, 146));
    d.markingMat = Material::Make(Rgba(250, 240, 200), glm::vec3(0.35f, 0.33f, 0.25f));
    d.facadeMat = Material::Make(colors::kWhite);
    d.windowMat = Material::Make(Rgba(230, 190, 120), glm::vec3(0.45f, 0.36f, 0.18f));
    d.poleMat = Material::Make(Rgba(70, 74, 80));
    d.lampMat = Material::Make(Rgba(255, 246, 210), glm::vec3(1.0f, 0.95f, 0.75f));
    return d;
  }
}

// The districts of the segments, built once per run and shared by every load of the level.
const District& TheDistrict(int index) {
  static std::vector<std::unique_ptr<District>> districts(kSegmentsPerAxis * kSegmentsPerAxis);
  auto& d = districts[static_cast<std::size_t>(index) % districts.size()];
  if (!d) d = std::make_unique<District>(MakeDistrict(static_cast<std::uint32_t>(index)));
  return *d;
}

void Draw(Node& parent, const char* name, const std::shared_ptr<const Mesh>& mesh,
          const std::shared_ptr<const Material>& material) {
  parent.CreateChild(name).AddComponent<MeshRenderer>(mesh, material);
}

}  // namespace

float StreetX(int k) { return (k - 1) * kSpacingX; }

float StreetZ(int m) { return (m - 1) * kSpacingZ; }

Node& BuildCheckpoint(Node& segment, const glm::vec3& localPosition, bool alongX) {
  // Two pillars and the beam across them, one mesh.
  static const auto frameMesh = [] {
    const auto pillar = Mesh::Box({1.2f, 9.0f, 1.2f});
    const auto beam = Mesh::Box({kStreetWidth + 2.4f, 1.2f, 1.2f});
    const float side = kStreetWidth * 0.5f + 0.6f;
    return Mesh::Merge({{pillar, At({-side, 4.5f, 0.0f}), glm::vec4(1.0f)},
                        {pillar, At({side, 4.5f, 0.0f}), glm::vec4(1.0f)},
                        {beam, At({0.0f, 9.0f, 0.0f}), glm::vec4(1.0f)}});
  }();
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
  Node& frame = cp.CreateChild("Frame");
  frame.AddComponent<MeshRenderer>(frameMesh, gateMat);
  Node& light = cp.CreateChild("LightBeam");
  light.SetLocalPosition({0.0f, 69.0f, 0.0f});
  light.AddComponent<MeshRenderer>(lightBeam, beamMat);
  Node& marker = cp.CreateChild("checkPointMarker");
  marker.SetTag("checkPoint");
  script.marker = marker;
  marker.SetLocalPosition({0.0f, 4.0f, 0.0f});
  marker.SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
  marker.AddComponent<MeshRenderer>(ring, ringMat);
  // Lying down with the ring, the box reaches from the street to above the car, and deeper
  // than the gate's trigger, so the car touches the marker before the pass hides the gate.
  auto& markerTrigger = marker.AddComponent<BoxCollider>(glm::vec3(kStreetWidth - 2.0f, 7.0f, 8.5f));
  markerTrigger.SetTrigger(true);
  return gate;
}

Node& BuildSegment(World& world, const glm::vec3& center, int index) {
  const District& d = TheDistrict(index);
  Node& segment = world.CreateNode("RoadSegment" + std::to_string(index));
  segment.SetTag("Road");
  segment.SetPosition(center);
  // The street surface: the first box collider of the segment, switched off while it jumps.
  auto& ground = segment.AddComponent<BoxCollider>(glm::vec3(kSegmentX, 1.0f, kSegmentZ));
  ground.SetCenter({0.0f, -0.5f, 0.0f});
  segment.AddComponent<MapPooling>();

  Draw(segment, "Asphalt", d.asphalt, d.asphaltMat);
  Draw(segment, "Sidewalks", d.sidewalks, d.sidewalkMat);
  Draw(segment, "Markings", d.markings, d.markingMat);
  Draw(segment, "Facades", d.facades, d.facadeMat);
  Draw(segment, "Windows", d.windows, d.windowMat);
  Draw(segment, "Poles", d.poles, d.poleMat);
  Draw(segment, "LampHeads", d.lampHeads, d.lampMat);
  if (d.lawns) Draw(segment, "Lawns", d.lawns, d.lawnMat);
  if (d.greenery) Draw(segment, "Trees", d.greenery, d.greeneryMat);

  Node& buildings = segment.CreateChild("Buildings");
  for (const Building& b : d.buildings) {
    Node& n = buildings.CreateChild("Building");
    n.SetTag("CITY");
    n.SetLocalPosition(b.center + glm::vec3(0.0f, b.size.y * 0.5f, 0.0f));
    n.AddComponent<BoxCollider>(b.size);
  }
  Node& park = segment.CreateChild("ParkTrees");
  for (const Tree& t : d.trees) {
    Node& n = park.CreateChild("Tree");
    n.SetTag("CITY");
    n.SetLocalPosition(t.base + glm::vec3(0.0f, 3.0f, 0.0f));
    n.AddComponent<BoxCollider>(glm::vec3(1.2f, 6.0f, 1.2f));
  }
  Node& furniture = segment.CreateChild("StreetLights");
  for (const Lamp& l : d.lamps) {
    Node& n = furniture.CreateChild("StreetLight");
    n.SetTag("CITY");
    n.SetLocalPosition(l.base + glm::vec3(0.0f, 3.5f, 0.0f));
    n.AddComponent<BoxCollider>(glm::vec3(0.4f, 7.0f, 0.4f));
  }

  // Two gates on the segment's middle streets, half way between the crossings.
  BuildCheckpoint(segment, {StreetX(1), 0.0f, StreetZ(1) + kSpacingZ * 0.5f}, false);
  BuildCheckpoint(segment, {StreetX(1) + kSpacingX * 0.5f, 0.0f, StreetZ(1)}, true);
  traffic::BuildSegmentTraffic(segment, index);
  return segment;
}

void BuildCity(World& world) {
  int index = 0;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) BuildSegment(world, {i * kSegmentX, 0.0f, j * kSegmentZ}, index++);
  traffic::AddPathView(world);
}

}  // namespace flycar::city
