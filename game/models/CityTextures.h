#pragma once
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace flycar::city {

// The city's pictures, painted at start-up from a seed: one ground atlas (streets, crossings,
// pavements, grass, kerbs) and one facade atlas (four window styles and the roofs) in a day and
// a night version. Each atlas is one material, so a district costs one draw for its ground and
// one for its buildings.

// The seed the city paints its textures with: every run looks the same.
inline constexpr std::uint32_t kLookSeed = 1;

// ---- ground atlas ----
// Vertical bands of the atlas, each tiling along v every kGroundTile metres; u runs across a
// band, which spans `across` metres of street, pavement or lawn.
struct GroundBand {
  int x0, x1;     // pixel columns [x0, x1)
  float across;   // metres the band spans across
};
inline constexpr int kGroundSize = 1024;  // pixels across the bands
// Pixels along v: 12.8 a metre along a street against 14.2 across it, where its lines are drawn.
inline constexpr int kGroundRows = kGroundSize / 2;
inline constexpr float kGroundTile = 40.0f;  // metres along v per texture height
inline constexpr GroundBand kStreetBand{0, 256, 18.0f};    // asphalt with lane markings
inline constexpr GroundBand kZebraBand{256, 384, 18.0f};   // pedestrian crossing stripes
inline constexpr GroundBand kPlainBand{384, 512, 18.0f};   // bare asphalt (crossings)
inline constexpr GroundBand kPavementBand{512, 640, 4.0f};  // paving slabs, tiles across too
inline constexpr GroundBand kGrassBand{640, 896, 8.0f};     // lawn, tiles across too
inline constexpr GroundBand kKerbBand{896, 960, 1.0f};      // kerb stone, plain
// Texture u of a point `t` (0..1) across a band, kept half a texel inside it.
float BandU(const GroundBand& band, float t);

// ---- facade atlas ----
// Window styles: a tile of 8 windows × 8 floors each, stacked along v, with the roofs below them.
struct FacadeStyle {
  float windowSpacing;  // metres between window centres (nominal; fitted per wall)
  float floorHeight;    // metres a floor
};
inline constexpr int kFacadeStyles = 4;
inline constexpr FacadeStyle kStyles[kFacadeStyles] = {
    {3.2f, 3.6f},  // offices: wide windows with a mullion
    {3.0f, 3.0f},  // flats: small windows with sills
    {2.8f, 3.8f},  // glass tower: curtain wall
    {3.4f, 4.2f},  // classic: framed windows between pilasters
};
inline constexpr int kFacadeCell = 64;  // pixels a window cell
inline constexpr int kFacadeTileCells = 8;
inline constexpr int kFacadeWidth = kFacadeCell * kFacadeTileCells;
inline constexpr int kFacadeHeight = kFacadeWidth * (kFacadeStyles + 1);
// v range [v0, v1] of a style's tile (v0 the top floor row) and of the roof.
glm::vec2 StyleV(int style);
glm::vec2 RoofV();
// A point of plain concrete in the facade atlas (ledges, plant rooms).
glm::vec2 ConcreteUv();
// The part of the roof band that holds the roof picture (u 0..kRoofU), the rest is concrete.
inline constexpr float kRoofU = 0.75f;

// The pictures themselves (a new texture each call; the city keeps one set).
std::shared_ptr<Texture> PaintGround(std::uint32_t seed);
// `halved`: the half-size picture alone (as the low preset keeps the facades), painted without
// holding the full one; the same pixels as the full picture's first mipmap level.
std::shared_ptr<Texture> PaintFacades(std::uint32_t seed, bool night, bool halved = false);
// A soft dark disc fading to clear at its rim (blob shadows).
std::shared_ptr<Texture> PaintBlob();

// The shared materials of the city, made on first use; their pictures are painted once a
// window exists (headless runs draw nothing and skip the painting).
struct CityMaterials {
  std::shared_ptr<Material> ground;     // ground atlas
  std::shared_ptr<Material> buildings;  // facade atlas: day texture lit, night texture glowing
  std::shared_ptr<const Texture> facadesDay, facadesNight;
};
const CityMaterials& Materials();
// Starts painting the facade atlas of the day or the night on workers, once a level knows which
// it shows, so it is ready by the time it is first drawn (else it is painted then).
void StartPaintingFacades(bool night);

// Day and night looks of materials that change at night (the buildings' windows, lamps, car
// lights). SetNight applies every registered look; the city's "CityLights" node calls it when
// the sky changes.
void RegisterNightLook(const std::shared_ptr<Material>& material, const Material& day, const Material& night);
void SetNight(bool night);
bool IsNight();

}  // namespace flycar::city
