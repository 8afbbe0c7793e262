#include "game/scenes/CityBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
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
#include "engine/render/MeshBuilder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/render/Render.h"
#include "game/level/CheckPointScript.h"
#include "game/level/MapPooling.h"
#include "game/models/CityTextures.h"
#include "game/scenes/CityLook.h"
#include "game/scenes/TrafficBuilder.h"
#include "game/traffic/TrafficEngines.h"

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
struct BlockArea {
  float x0, z0, x1, z1;
  bool park;
};

struct District {
  std::vector<BlockArea> blocks;
  std::vector<Building> buildings;
  std::vector<Lamp> lamps;
  std::vector<Tree> trees;
  std::shared_ptr<const Mesh> ground, facades, poles, lampHeads, greenery;
  std::shared_ptr<const Material> groundMat, facadeMat, poleMat, lampMat, greeneryMat;
};

const glm::vec4 kFacadeColors[] = {
    Rgba(176, 168, 156), Rgba(120, 132, 150), Rgba(196, 120, 96), Rgba(92, 110, 124),
    Rgba(210, 196, 160), Rgba(140, 160, 140), Rgba(84, 88, 104),  Rgba(168, 92, 84),
};

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

// A flat rectangle [x0, x1] × [z0, z1] at height y painted with a band of the ground atlas: u
// across the band (along x when the band's strips run along z), cut into strips one band wide;
// v along the strips, one texture every kGroundTile metres from `v0` on.
void Banded(MeshBuilder& m, float x0, float z0, float x1, float z1, float y, const GroundBand& band, bool alongZ,
            float v0 = 0.0f) {
  const float acrossStart = alongZ ? x0 : z0, acrossEnd = alongZ ? x1 : z1;
  const float alongStart = alongZ ? z0 : x0, alongEnd = alongZ ? z1 : x1;
  const float va = v0, vb = v0 + (alongEnd - alongStart) / kGroundTile;
  for (float a = acrossStart; a < acrossEnd - 0.01f; a += band.across) {
    const float b = std::min(a + band.across, acrossEnd);
    const float ua = BandU(band, 0.0f), ub = BandU(band, (b - a) / band.across);
    if (alongZ)
      m.Quad({a, y, alongStart}, {b, y, alongStart}, {b, y, alongEnd}, {a, y, alongEnd}, {ua, va}, {ub, va}, {ub, vb},
             {ua, vb}, kUp);
    else
      m.Quad({alongStart, y, a}, {alongStart, y, b}, {alongEnd, y, b}, {alongEnd, y, a}, {ua, va}, {ub, va}, {ub, vb},
             {ua, vb}, kUp);
  }
}

// A street between two crossings, `from` and `to` along its axis, centred on `at` across it:
// a pedestrian crossing at each end and the marked carriageway between.
void Street(MeshBuilder& m, float at, float from, float to, bool alongZ) {
  constexpr float kZebra = 4.0f;
  const float h = kStreetWidth * 0.5f;
  auto piece = [&](float a, float b, const GroundBand& band) {
    if (alongZ) Banded(m, at - h, a, at + h, b, 0.0f, band, true);
    else Banded(m, a, at - h, b, at + h, 0.0f, band, false);
  };
  piece(from, from + kZebra, kZebraBand);
  piece(from + kZebra, to - kZebra, kStreetBand);
  piece(to - kZebra, to, kZebraBand);
}

// A raised block of pavement (or a park: pavement round a lawn) with its kerb.
void Block(MeshBuilder& m, float x0, float z0, float x1, float z1, bool park) {
  constexpr float kTop = 0.2f;
  const float w = kSidewalk;
  Banded(m, x0, z0, x0 + w, z1, kTop, kPavementBand, true);
  Banded(m, x1 - w, z0, x1, z1, kTop, kPavementBand, true);
  Banded(m, x0 + w, z0, x1 - w, z0 + w, kTop, kPavementBand, false);
  Banded(m, x0 + w, z1 - w, x1 - w, z1, kTop, kPavementBand, false);
  Banded(m, x0 + w, z0 + w, x1 - w, z1 - w, kTop, park ? kGrassBand : kPavementBand, true);
  const glm::vec2 kerb(BandU(kKerbBand, 0.5f), 0.5f);
  const glm::vec3 inside((x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f);
  const glm::vec3 c[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 a = c[i], b = c[(i + 1) % 4];
    m.QuadFacing(a, b, b + glm::vec3(0, kTop, 0), a + glm::vec3(0, kTop, 0), inside, kerb, glm::vec4(1.0f));
  }
}

// A building's walls in one window style, its roof, roof ledge and plant room. The wall is cut
// into pieces of at most one texture tile of floors; each wall fits a whole number of windows.
void BuildingShell(MeshBuilder& m, const glm::vec3& c, const glm::vec3& size, int style, std::uint32_t a,
                   std::uint32_t b, const glm::vec4& tint) {
  const FacadeStyle& fs = kStyles[style];
  const glm::vec2 tileV = StyleV(style);
  const float tileFloors = static_cast<float>(kFacadeTileCells);
  const float floors = size.y / fs.floorHeight;
  const glm::vec3 h(size.x * 0.5f, 0.0f, size.z * 0.5f);
  // Corners at street level, going round; wall i runs from corner i to corner i + 1.
  const glm::vec3 corner[4] = {c + glm::vec3(-h.x, 0, -h.z), c + glm::vec3(h.x, 0, -h.z), c + glm::vec3(h.x, 0, h.z),
                               c + glm::vec3(-h.x, 0, h.z)};
  const glm::vec3 normals[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 p0 = corner[i], p1 = corner[(i + 1) % 4];
    const float width = glm::length(p1 - p0);
    const float windows = std::max(1.0f, std::round(width / fs.windowSpacing));
    const float u0 = std::floor(Hash(a, b, 20 + static_cast<std::uint32_t>(i)) * tileFloors) / tileFloors;
    const float u1 = u0 + windows / tileFloors;
    for (float f = 0.0f; f < floors - 0.01f; f += tileFloors) {
      const float n = std::min(tileFloors, floors - f);
      const float y0 = f * fs.floorHeight, y1 = (f + n) * fs.floorHeight;
      const float vb = tileV.y, vt = tileV.y - (tileV.y - tileV.x) * n / tileFloors;
      m.Quad(p0 + glm::vec3(0, y0, 0), p1 + glm::vec3(0, y0, 0), p1 + glm::vec3(0, y1, 0), p0 + glm::vec3(0, y1, 0),
             {u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}, normals[i], tint);
    }
  }
  const glm::vec2 roof = RoofV();
  const float ru = kRoofU - 0.002f;
  m.Quad(corner[0] + glm::vec3(0, size.y, 0), corner[1] + glm::vec3(0, size.y, 0),
         corner[2] + glm::vec3(0, size.y, 0), corner[3] + glm::vec3(0, size.y, 0), {0.002f, roof.x}, {ru, roof.x},
         {ru, roof.y}, {0.002f, roof.y}, kUp);
  const glm::vec4 ledge = tint * glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
  const float lw = 0.5f;  // the parapet round the roof
  m.Box(c + glm::vec3(0, size.y + 0.4f, -h.z + lw * 0.5f), {size.x + 0.4f, 0.8f, lw}, ConcreteUv(), ledge);
  m.Box(c + glm::vec3(0, size.y + 0.4f, h.z - lw * 0.5f), {size.x + 0.4f, 0.8f, lw}, ConcreteUv(), ledge);
  m.Box(c + glm::vec3(-h.x + lw * 0.5f, size.y + 0.4f, 0), {lw, 0.8f, size.z}, ConcreteUv(), ledge);
  m.Box(c + glm::vec3(h.x - lw * 0.5f, size.y + 0.4f, 0), {lw, 0.8f, size.z}, ConcreteUv(), ledge);
  m.Box(c + glm::vec3(size.x * 0.15f, size.y + 1.5f, -size.z * 0.1f), {size.x * 0.3f, 3.0f, size.z * 0.25f},
        ConcreteUv(), Rgba(150, 150, 155));
}

// Builds the district of one segment; the salt varies the buildings from segment to segment.
District MakeDistrict(std::uint32_t salt) {
  District d;
  MeshBuilder ground, facades;
  std::vector<Mesh::Placed> poles, heads, greenery;
  const auto trunk = Mesh::Cylinder(0.3f, 3.0f, 6);
  const auto crown = Mesh::Cylinder(2.2f, 3.5f, 8);

  // Streets between the crossings, and the crossings. Street k of the segment and the block
  // after it reach to the next segment's first street, so the pattern tiles.
  const float h = kStreetWidth * 0.5f;
  for (int k = 0; k < kStreets; ++k)
    for (int m = 0; m < kStreets; ++m) {
      const float x = StreetX(k), z = StreetZ(m);
      Street(ground, x, z + h, z + kSpacingZ - h, true);
      Street(ground, z, x + h, x + kSpacingX - h, false);
      Banded(ground, x - h, z - h, x + h, z + h, 0.0f, kPlainBand, true, Hash(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(m), salt));
    }

  // Blocks between the streets, each with 2 × 2 buildings of varied height. Block k lies
  // between street k and the next one (for the last, the next segment's first street).
  for (int k = 0; k < kStreets; ++k)
    for (int m = 0; m < kStreets; ++m) {
      const float x0 = StreetX(k) + kStreetWidth * 0.5f;
      const float x1 = StreetX(k) + kSpacingX - kStreetWidth * 0.5f;
      const float z0 = StreetZ(m) + kStreetWidth * 0.5f;
      const float z1 = StreetZ(m) + kSpacingZ - kStreetWidth * 0.5f;
      const float w = (x1 - x0 - 2 * kSidewalk - kBuildingGap) * 0.5f;
      const float dpt = (z1 - z0 - 2 * kSidewalk - kBuildingGap) * 0.5f;
      // Now and then a block is a park: a lawn with rows of trees.
      const bool park = Hash(salt * 31u + static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(m), 7) < 0.14f;
      Block(ground, x0, z0, x1, z1, park);
      d.blocks.push_back({x0, z0, x1, z1, park});
      if (park) {
        for (float tx = x0 + kSidewalk + 6.0f; tx < x1 - kSidewalk - 4.0f; tx += 12.0f)
          for (float tz = z0 + kSidewalk + 6.0f; tz < z1 - kSidewalk - 4.0f; tz += 12.0f) {
            const float th = Hash(static_cast<std::uint32_t>(tx * 3), static_cast<std::uint32_t>(tz * 3), salt);
            if (th < 0.3f) continue;
            const glm::vec3 base(tx + 3.0f * (th - 0.5f), 0.2f, tz);
            d.trees.push_back({base});
            greenery.push_back({trunk, At(base + glm::vec3(0, 1.5f, 0)), Rgba(110, 80, 50)});
            greenery.push_back({crown, At(base + glm::vec3(0, 4.5f, 0)),
                                th > 0.65f ? Rgba(60, 140, 70) : Rgba(90, 160, 60)});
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
          // Towers are glass or offices; lower buildings any style.
          const float pick = Hash(a, b, 5);
          const int style = height > 60.0f ? (pick < 0.6f ? 2 : 0) : static_cast<int>(pick * 3.99f);
          BuildingShell(facades, c, size, style, a, b, glm::mix(color, glm::vec4(1.0f), 0.35f));
        }
    }

  // A street light at each crossing.
  auto pole = Mesh::Cylinder(0.15f, 7.0f, 8);
  auto head = Mesh::Box({1.4f, 0.35f, 0.6f});
  for (int k = 0; k < kStreets; ++k)
    for (int m = 0; m < kStreets; ++m) {
      const glm::vec3 base(StreetX(k) + kStreetWidth * 0.5f + 1.0f, 0.0f, StreetZ(m) + kStreetWidth * 0.5f + 1.0f);
      d.lamps.push_back({base});
      poles.push_back({pole, At(base + glm::vec3(0, 3.5f, 0)), glm::vec4(1.0f)});
      heads.push_back({head, At(base + glm::vec3(-0.6f, 7.0f, 0)), glm::vec4(1.0f)});
    }

  d.ground = ground.Build();
  d.facades = facades.Build();
  d.poles = Mesh::Merge(poles);
  d.lampHeads = Mesh::Merge(heads);
  d.greenery = greenery.empty() ? nullptr : Mesh::Merge(greenery);
  return d;
}

// The district's materials: on the main thread, where the city's shared ones are made and given
// their pictures.
void Dress(District& d) {
  const CityMaterials& looks = Materials();
  d.groundMat = looks.ground;
  d.facadeMat = looks.buildings;
  d.greeneryMat = Material::Make(colors::kWhite);
  d.poleMat = Material::Make(Rgba(70, 74, 80));
  d.lampMat = Material::Make(Rgba(255, 246, 210), glm::vec3(1.0f, 0.95f, 0.75f));
}

// The districts of the segments, made once per run and shared by every load of the level. Each
// is a function of its index alone, so they are made side by side on workers, from as early as
// the run starts (PrepareDistricts): the same districts as made one after the other.
struct Districts {
  std::vector<std::unique_ptr<District>> made;
  std::vector<std::future<District>> making;
};

Districts& TheDistricts() {
  static Districts districts;
  return districts;
}

// Every district, made and dressed; waits for the ones still being made.
const std::vector<std::unique_ptr<District>>& AllDistricts() {
  Districts& all = TheDistricts();
  if (!all.made.empty()) return all.made;
  PrepareDistricts();
  for (auto& making : all.making) {
    all.made.push_back(std::make_unique<District>(making.get()));
    Dress(*all.made.back());
  }
  all.making.clear();
  return all.made;
}

const District& TheDistrict(int index) {
  const auto& all = AllDistricts();
  return *all[static_cast<std::size_t>(index) % all.size()];
}

void Draw(Node& parent, const char* name, const std::shared_ptr<const Mesh>& mesh,
          const std::shared_ptr<const Material>& material) {
  parent.CreateChild(name).AddComponent<MeshRenderer>(mesh, material);
}

}  // namespace

void PrepareDistricts() {
  Districts& all = TheDistricts();
  if (!all.made.empty() || !all.making.empty()) return;
  for (int i = 0; i < kSegmentsPerAxis * kSegmentsPerAxis; ++i)
    all.making.push_back(std::async(std::launch::async, [i] { return MakeDistrict(static_cast<std::uint32_t>(i)); }));
}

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
  // The ring stands across the street and the beam is see-through: both are seen from either side.
  static const auto ringMat = TwoSided(Material::Make(Rgba(255, 220, 60), glm::vec3(1.0f, 0.8f, 0.1f)));
  static const auto beamMat = TwoSided(Material::Make(glm::vec4(0.3f, 0.9f, 1.0f, 0.25f), glm::vec3(0.2f, 0.7f, 0.9f)));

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

Node& BuildSegment(World& world, const glm::vec3& center, int index, int trafficCars) {
  const District& d = TheDistrict(index);
  Node& segment = world.CreateNode("RoadSegment" + std::to_string(index));
  segment.SetTag("Road");
  segment.SetPosition(center);
  // The street surface: the first box collider of the segment, switched off while it jumps.
  auto& ground = segment.AddComponent<BoxCollider>(glm::vec3(kSegmentX, 1.0f, kSegmentZ));
  ground.SetCenter({0.0f, -0.5f, 0.0f});
  segment.AddComponent<MapPooling>();

  Draw(segment, "Ground", d.ground, d.groundMat);
  Draw(segment, "Facades", d.facades, d.facadeMat);
  Draw(segment, "Poles", d.poles, d.poleMat);
  Draw(segment, "LampHeads", d.lampHeads, d.lampMat);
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
  traffic::BuildSegmentTraffic(segment, index, trafficCars);
  return segment;
}

float GroundHeightAt(const glm::vec3& p) {
  // Streets lie on every multiple of the street spacing, across segments too.
  auto offStreet = [](float v, float spacing) { return std::abs(v - std::round(v / spacing) * spacing); };
  const float h = kStreetWidth * 0.5f;
  if (offStreet(p.x, kSpacingX) < h || offStreet(p.z, kSpacingZ) < h) return 0.0f;
  // The segment of the pattern the point falls in; blocks reach into the segments after
  // theirs, so the segments before it are asked too.
  const int cx = static_cast<int>(std::floor(p.x / kSegmentX + 0.5f));
  const int cz = static_cast<int>(std::floor(p.z / kSegmentZ + 0.5f));
  float ground = 0.2f;  // pavement
  for (int i = cx - 1; i <= cx; ++i)
    for (int j = cz - 1; j <= cz; ++j) {
      const int index = ((i % kSegmentsPerAxis + kSegmentsPerAxis + 1) % kSegmentsPerAxis) * kSegmentsPerAxis +
                        (j % kSegmentsPerAxis + kSegmentsPerAxis + 1) % kSegmentsPerAxis;
      const glm::vec3 local = p - glm::vec3(i * kSegmentX, 0.0f, j * kSegmentZ);
      for (const Building& b : TheDistrict(index).buildings)
        if (std::abs(local.x - b.center.x) <= b.size.x * 0.5f && std::abs(local.z - b.center.z) <= b.size.z * 0.5f)
          ground = std::max(ground, b.size.y);
    }
  return ground;
}

std::shared_ptr<Texture> PaintMap() {
  constexpr int kWidth = 512, kHeight = static_cast<int>(kWidth * kPeriodZ / kPeriodX);
  // Every district is made here, so the painting (on a worker in a windowed run, while the
  // level builds) only reads them.
  AllDistricts();
  auto paint = [] {
    const glm::vec2 origin = MapOrigin();
    RgbaCanvas map(kWidth, kHeight, glm::vec4(0.80f, 0.82f, 0.86f, 1.0f));  // the streets
    // Fills a rectangle of world x, z (in the first segment's frame shifted by `at`), wrapping
    // round the picture's edges as the city wraps round its period.
    auto fill = [&](const glm::vec2& at, float x0, float z0, float x1, float z1, const glm::vec4& color) {
      const int px0 = static_cast<int>(std::lround((at.x + x0 - origin.x) / kPeriodX * kWidth));
      const int px1 = static_cast<int>(std::lround((at.x + x1 - origin.x) / kPeriodX * kWidth));
      const int py0 = static_cast<int>(std::lround((1.0f - (at.y + z1 - origin.y) / kPeriodZ) * kHeight));
      const int py1 = static_cast<int>(std::lround((1.0f - (at.y + z0 - origin.y) / kPeriodZ) * kHeight));
      for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) map.Set(x, y, color);
    };
    for (int i = 0; i < kSegmentsPerAxis; ++i)
      for (int j = 0; j < kSegmentsPerAxis; ++j) {
        const District& d = TheDistrict(i * kSegmentsPerAxis + j);
        const glm::vec2 at((i - 1) * kSegmentX, (j - 1) * kSegmentZ);
        for (const BlockArea& b : d.blocks)
          fill(at, b.x0, b.z0, b.x1, b.z1, b.park ? glm::vec4(0.30f, 0.52f, 0.28f, 1.0f) : glm::vec4(0.34f, 0.37f, 0.42f, 1.0f));
        for (const Building& b : d.buildings) {
          const float tall = std::min(1.0f, b.size.y / 120.0f);
          fill(at, b.center.x - b.size.x * 0.5f, b.center.z - b.size.z * 0.5f, b.center.x + b.size.x * 0.5f,
               b.center.z + b.size.z * 0.5f, glm::vec4(glm::vec3(0.20f - 0.08f * tall, 0.22f - 0.08f * tall, 0.27f - 0.06f * tall), 1.0f));
        }
      }
    return std::move(map).TakePixels();
  };
  auto map = Texture::Painted(kWidth, kHeight, paint, "city map");
  map->SetRepeat(true);
  map->SetSingleLevel();  // the minimap shows it at about its own size or larger: no smaller levels
  if (Render::HasWindow()) map->StartPainting();  // shown in the level's first frame
  return map;
}

glm::vec2 MapOrigin() { return {-1.5f * kSegmentX, -1.5f * kSegmentZ}; }

void BuildCity(World& world, const GameOptions& options) {
  Materials();  // with a window, its pictures start painting now, while the segments build
  AllDistricts();
  world.CreateNode("CityLook").AddComponent<CityLook>();
  int index = 0;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) BuildSegment(world, {i * kSegmentX, 0.0f, j * kSegmentZ}, index++, options.trafficPerSegment);
  if (options.trafficPerSegment > 0) world.CreateNode("TrafficEngines").AddComponent<TrafficEngines>();
  if (options.showPaths) traffic::AddPathView(world);
}

}  // namespace flycar::city
