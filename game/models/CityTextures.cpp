#include "game/models/CityTextures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "engine/render/ProceduralTexture.h"
#include "engine/render/Render.h"

namespace flycar::city {
namespace {

using noise::Fractal;
using noise::Hash;

glm::vec4 Rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }

// The ground's noise is read on the grid of kGroundSize rows, so its grain keeps its size in metres.
constexpr int kRowStep = kGroundSize / kGroundRows;

// Runs the pieces side by side, the last on the calling thread. Each piece paints rows of its
// own, so the picture is the same as painted in one go.
void SideBySide(const std::vector<std::function<void()>>& pieces) {
  std::vector<std::future<void>> running;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) running.push_back(std::async(std::launch::async, pieces[i]));
  if (!pieces.empty()) pieces.back()();
  for (auto& r : running) r.get();
}

// Rows [0, rows) cut into `slices` runs of an even number of rows (a halved canvas takes rows in
// pairs), painted side by side by `paint(y0, y1)`.
void InSlices(int rows, int slices, const std::function<void(int, int)>& paint) {
  std::vector<std::function<void()>> pieces;
  const int step = std::max(2, (rows / slices + 1) / 2 * 2);
  for (int y0 = 0; y0 < rows; y0 += step)
    pieces.push_back([&paint, y0, y1 = std::min(rows, y0 + step)] { paint(y0, y1); });
  SideBySide(pieces);
}

// Slices of the ground atlas painted side by side.
constexpr int kGroundSlices = 8;

// Asphalt: dark grey with a coarse mottle, fine grain and a few light chips. Tiles every 128
// pixels, so every band of the ground atlas can use it.
glm::vec4 Asphalt(int x, int y, std::uint32_t seed) {
  const float mottle = Fractal(x / 16.0f, y / 16.0f, 64, 3, seed);
  const float grain = Hash(x, y, seed + 7);
  float v = 0.17f + 0.08f * mottle + 0.05f * (grain - 0.5f);
  if (grain > 0.985f) v += 0.12f;
  return Rgb(v, v * 1.02f, v * 1.08f);
}

// Road paint, a little worn where the grain shows through.
glm::vec4 Paint(const glm::vec4& under, const glm::vec4& paint, int x, int y, std::uint32_t seed) {
  const float wear = Fractal(x / 6.0f, y / 6.0f, 0, 2, seed + 31);
  return glm::mix(under, paint, wear > 0.28f ? 0.92f : 0.45f);
}

const glm::vec4 kWhitePaint = Rgb(0.92f, 0.92f, 0.88f);
const glm::vec4 kYellowPaint = Rgb(0.95f, 0.75f, 0.18f);

void PaintStreet(RgbaCanvas& c, std::uint32_t seed, int y0, int y1) {
  const GroundBand& b = kStreetBand;
  const float perMetre = (b.x1 - b.x0) / b.across, perMetreV = kGroundRows / kGroundTile;
  for (int y = y0; y < y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const float m = (x + 0.5f - (b.x0 + b.x1) * 0.5f) / perMetre;  // metres from the centre line
      const float along = (y + 0.5f) / perMetreV;
      const float a = std::abs(m);
      glm::vec4 p = Asphalt(x, y * kRowStep, seed);
      if (a > 8.6f) p *= 0.8f;  // gutter
      else if (a < 0.5f) p *= 1.05f;
      if ((a > 0.07f && a < 0.2f)) p = Paint(p, kYellowPaint, x, y * kRowStep, seed);                  // double centre line
      if (a > 7.95f && a < 8.15f) p = Paint(p, kWhitePaint, x, y * kRowStep, seed);                   // edge lines
      if (a > 4.4f && a < 4.56f && std::fmod(along, 10.0f) < 3.0f) p = Paint(p, kWhitePaint, x, y * kRowStep, seed);  // lanes
      // Tyre tracks in the middle of each lane.
      const float lane = std::abs(a - 2.2f) < 0.9f || std::abs(a - 6.4f) < 0.9f ? 0.93f : 1.0f;
      c.Set(x, y, glm::vec4(glm::vec3(p) * lane, 1.0f));
    }
}

void PaintZebra(RgbaCanvas& c, std::uint32_t seed, int y0, int y1) {
  const GroundBand& b = kZebraBand;
  const float perMetre = (b.x1 - b.x0) / b.across;
  for (int y = y0; y < y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const float m = (x + 0.5f - b.x0) / perMetre;  // metres from the kerb
      glm::vec4 p = Asphalt(x, y * kRowStep, seed);
      if (m > 1.2f && m < b.across - 1.2f && std::fmod(m - 1.2f, 1.1f) < 0.6f) p = Paint(p, kWhitePaint, x, y * kRowStep, seed);
      c.Set(x, y, p);
    }
}

void PaintPlain(RgbaCanvas& c, std::uint32_t seed, int y0, int y1) {
  const GroundBand& b = kPlainBand;
  for (int y = y0; y < y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      glm::vec4 p = Asphalt(x, y * kRowStep, seed);
      // Patches of newer, darker asphalt.
      if (Fractal(x / 40.0f, y * kRowStep / 40.0f, 0, 2, seed + 5) > 0.68f) p *= 0.82f;
      p.a = 1.0f;
      c.Set(x, y, p);
    }
}

void PaintPavement(RgbaCanvas& c, std::uint32_t seed, int y0, int y1) {
  const GroundBand& b = kPavementBand;
  const float perMetre = (b.x1 - b.x0) / b.across, perMetreV = kGroundRows / kGroundTile;
  constexpr float kSlabAcross = 0.8f, kSlabAlong = 0.625f, kJoint = 0.035f;
  for (int y = y0; y < y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const float u = (x + 0.5f - b.x0) / perMetre, v = (y + 0.5f) / perMetreV;
      const int su = static_cast<int>(u / kSlabAcross), sv = static_cast<int>(v / kSlabAlong);
      const float slab = 0.6f + 0.07f * Hash(su, sv, seed + 11);
      const float grain = 0.04f * (Hash(x, y * kRowStep, seed + 12) - 0.5f) +
                          0.05f * (Fractal(x / 8.0f, y * kRowStep / 8.0f, 16, 2, seed + 13) - 0.5f);
      const bool joint = std::fmod(u, kSlabAcross) < kJoint || std::fmod(v, kSlabAlong) < kJoint;
      const float k = joint ? slab * 0.7f : slab + grain;
      c.Set(x, y, Rgb(k, k * 0.98f, k * 0.94f));
    }
}

void PaintGrass(RgbaCanvas& c, std::uint32_t seed, int y0, int y1) {
  const GroundBand& b = kGrassBand;
  for (int y = y0; y < y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const int lx = x - b.x0;
      const float patch = Fractal(lx / 32.0f, y * kRowStep / 32.0f, 8, 3, seed + 21);
      const float blade = Hash(lx, y * kRowStep, seed + 22);
      const float dry = Fractal(lx / 16.0f, y * kRowStep / 16.0f, 16, 2, seed + 23);
      glm::vec3 g = glm::mix(glm::vec3(0.20f, 0.42f, 0.14f), glm::vec3(0.34f, 0.55f, 0.18f), patch);
      g = glm::mix(g, glm::vec3(0.45f, 0.50f, 0.22f), std::max(0.0f, dry - 0.62f) * 1.5f);
      g *= 0.85f + 0.3f * blade;
      c.Set(x, y, glm::vec4(g, 1.0f));
    }
}

void PaintKerb(RgbaCanvas& c, std::uint32_t seed, int y0, int y1) {
  const GroundBand& b = kKerbBand;
  for (int y = y0; y < y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const float k = 0.66f + 0.04f * (Hash(x, y * kRowStep, seed + 41) - 0.5f);
      c.Set(x, y, Rgb(k, k, k * 0.97f));
    }
}

// ---- facades ----

struct Window {
  int x0, y0, x1, y1;  // glass within the cell (pixels, y from the cell's top)
};

constexpr Window kWindows[kFacadeStyles] = {
    {5, 12, 59, 54},   // offices
    {18, 14, 46, 48},  // flats
    {2, 5, 62, 61},    // glass tower
    {15, 9, 49, 50},   // classic
};

// Light of a lit window at night: warm lamps, cool screens, a few white offices.
glm::vec3 RoomLight(float pick, float brightness) {
  const glm::vec3 warm(1.0f, 0.80f, 0.48f), white(0.98f, 0.94f, 0.82f), cool(0.62f, 0.76f, 1.0f);
  const glm::vec3 c = pick < 0.55f ? warm : pick < 0.85f ? white : cool;
  return c * (0.75f + 0.25f * brightness);
}

// Cell rows [row0, row1) of a style.
void PaintStyle(RgbaCanvas& c, int style, std::uint32_t seed, bool night, int row0, int row1) {
  const int top = style * kFacadeWidth;
  const Window w = kWindows[style];
  const std::uint32_t s = seed + static_cast<std::uint32_t>(style) * 977u;
  for (int row = row0; row < row1; ++row)
    for (int col = 0; col < kFacadeTileCells; ++col) {
      const bool lit = Hash(col, row, s + 1) < (style == 2 ? 0.45f : 0.38f);
      const float pick = Hash(col, row, s + 2), bright = Hash(col, row, s + 3);
      const float blind = Hash(col, row, s + 4);  // how far down the blind is drawn
      const float sky = Hash(col, row, s + 5);     // reflection strength of the pane by day
      for (int py = 0; py < kFacadeCell; ++py)
        for (int px = 0; px < kFacadeCell; ++px) {
          const int x = col * kFacadeCell + px, y = top + row * kFacadeCell + py;
          // The wall: near white, so the building's tint shows, with a little grain.
          float wall = 0.86f + 0.06f * (Hash(x, y, s + 6) - 0.5f) + 0.05f * (Fractal(x / 8.0f, y / 8.0f, 64, 2, s) - 0.5f);
          if (style == 1 && py % 8 == 0) wall *= 0.9f;                     // brick courses
          if (style == 3 && (px < 6 || px >= kFacadeCell - 6)) wall *= 1.06f;  // pilasters
          if (py >= kFacadeCell - 3) wall *= 0.88f;                        // floor band
          glm::vec3 p(wall);
          const bool glass = px >= w.x0 && px < w.x1 && py >= w.y0 && py < w.y1;
          const bool frame = !glass && px >= w.x0 - 2 && px < w.x1 + 2 && py >= w.y0 - 2 && py < w.y1 + 2;
          const bool sill = style == 1 && py >= w.y1 && py < w.y1 + 4 && px >= w.x0 - 4 && px < w.x1 + 4;
          const bool mullion = glass && ((style == 0 && std::abs(px - 32) <= 1) ||
                                         (style == 2 && (px == 32 || py == 33)) ||
                                         (style == 3 && std::abs(px - 32) <= 1));
          if (frame) p = glm::vec3(style == 2 ? 0.25f : 0.55f);
          if (sill) p = glm::vec3(0.95f);
          if (glass) {
            const float t = static_cast<float>(py - w.y0) / static_cast<float>(w.y1 - w.y0);  // 0 at the top
            if (night) {
              const bool inBlind = t < blind * 0.5f;
              p = lit ? RoomLight(pick, bright) * (inBlind ? 0.55f : 1.0f) : glm::vec3(0.05f, 0.06f, 0.09f);
            } else {
              // Sky reflected in the pane: bright at the top, darker below, each pane its own.
              const glm::vec3 hi = style == 2 ? glm::vec3(0.66f, 0.82f, 0.90f) : glm::vec3(0.64f, 0.74f, 0.86f);
              const glm::vec3 lo = style == 2 ? glm::vec3(0.22f, 0.36f, 0.44f) : glm::vec3(0.20f, 0.25f, 0.33f);
              p = glm::mix(hi, lo, std::clamp(t * 0.9f + 0.3f * sky, 0.0f, 1.0f));
              if (lit && blind > 0.6f && t < 0.3f) p = glm::vec3(0.80f, 0.78f, 0.70f);  // a drawn blind
            }
            if (mullion) p = glm::vec3(night ? 0.03f : 0.3f);
          } else if (night) {
            p = p * 0.07f + glm::vec3(0.01f, 0.012f, 0.025f);
          }
          c.Set(x, y, glm::vec4(p, 1.0f));
        }
    }
}

// Rows [y0, y1) of the roof.
void PaintRoof(RgbaCanvas& c, std::uint32_t seed, bool night, int y0, int y1) {
  const int top = kFacadeStyles * kFacadeWidth;
  const int roofWidth = static_cast<int>(kFacadeWidth * kRoofU);
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < kFacadeWidth; ++x) {
      glm::vec3 p;
      if (x >= roofWidth) {
        p = glm::vec3(0.62f + 0.03f * (Hash(x, y, seed + 61) - 0.5f));  // concrete
      } else {
        const float gravel = Fractal(x / 6.0f, y / 6.0f, 0, 3, seed + 62);
        p = glm::vec3(0.36f + 0.12f * gravel + 0.06f * (Hash(x, y, seed + 63) - 0.5f));
        p *= glm::vec3(1.0f, 0.98f, 0.95f);
        const int edge = std::min(std::min(x, roofWidth - 1 - x), std::min(y, kFacadeWidth - 1 - y));
        if (edge < 10) p = glm::vec3(0.7f);            // parapet
        else if (edge < 14) p *= 0.6f;                 // its shadow
        // Vents and a skylight.
        const bool vent = (x > 60 && x < 100 && y > 70 && y < 110) || (x > 250 && x < 280 && y > 380 && y < 420);
        const bool skylight = x > 150 && x < 260 && y > 180 && y < 260;
        if (vent) p = glm::vec3(0.52f) * (((x + y) / 4) % 2 ? 1.0f : 0.8f);
        if (skylight) p = night ? glm::vec3(0.55f, 0.48f, 0.32f) : glm::vec3(0.25f, 0.35f, 0.45f);
      }
      if (night && !(x < roofWidth && x > 150 && x < 260 && y > 180 && y < 260)) p *= 0.08f;
      c.Set(x, y + top, glm::vec4(p, 1.0f));
    }
}

struct NightLook {
  std::weak_ptr<Material> material;
  Material day, night;
};
std::vector<NightLook>& NightLooks() {
  static std::vector<NightLook> looks;
  return looks;
}
bool g_night = false;

}  // namespace

float BandU(const GroundBand& band, float t) {
  const float x0 = band.x0 + 0.5f, x1 = band.x1 - 0.5f;
  return (x0 + (x1 - x0) * std::clamp(t, 0.0f, 1.0f)) / kGroundSize;
}

glm::vec2 StyleV(int style) {
  const float h = static_cast<float>(kFacadeHeight);
  return {(style * kFacadeWidth + 0.5f) / h, ((style + 1) * kFacadeWidth - 0.5f) / h};
}

glm::vec2 RoofV() { return StyleV(kFacadeStyles); }

glm::vec2 ConcreteUv() {
  return {(kRoofU + 1.0f) * 0.5f, (kFacadeStyles * kFacadeWidth + kFacadeWidth * 0.5f) / kFacadeHeight};
}

namespace {
RgbaCanvas GroundCanvas(std::uint32_t seed) {
  RgbaCanvas c(kGroundSize, kGroundRows, glm::vec4(0.2f, 0.2f, 0.22f, 1.0f));
  // The level's first frame waits for this picture: its rows are painted in slices side by
  // side, each slice all six bands.
  InSlices(kGroundRows, kGroundSlices, [&c, seed](int y0, int y1) {
    PaintStreet(c, seed, y0, y1);
    PaintZebra(c, seed, y0, y1);
    PaintPlain(c, seed, y0, y1);
    PaintPavement(c, seed, y0, y1);
    PaintGrass(c, seed, y0, y1);
    PaintKerb(c, seed, y0, y1);
  });
  return c;
}
// Painted at full size, or keeping only the half-size picture (`halved`): the same picture as
// the full one's first mipmap level, without holding the full one.
RgbaCanvas FacadeCanvas(std::uint32_t seed, bool night, bool halved = false) {
  RgbaCanvas c = halved ? RgbaCanvas::Halved(kFacadeWidth, kFacadeHeight) : RgbaCanvas(kFacadeWidth, kFacadeHeight);
  // Each half of each style and of the roof fills rows of its own, so they are painted side by
  // side: the level's first frame waits for this picture.
  constexpr int kHalfCells = kFacadeTileCells / 2, kHalfRoof = kFacadeWidth / 2;
  std::vector<std::function<void()>> pieces;
  for (int style = 0; style < kFacadeStyles; ++style)
    for (int row0 : {0, kHalfCells})
      pieces.push_back([&c, style, seed, night, row0] { PaintStyle(c, style, seed, night, row0, row0 + kHalfCells); });
  for (int y0 : {0, kHalfRoof})
    pieces.push_back([&c, seed, night, y0] { PaintRoof(c, seed, night, y0, y0 + kHalfRoof); });
  SideBySide(pieces);
  return c;
}
const char* FacadesName(bool night) { return night ? "city facades night" : "city facades"; }
}  // namespace

std::shared_ptr<Texture> PaintGround(std::uint32_t seed) {
  return GroundCanvas(seed).ToTexture("city ground", true);
}

std::shared_ptr<Texture> PaintFacades(std::uint32_t seed, bool night, bool halved) {
  return FacadeCanvas(seed, night, halved).ToTexture(FacadesName(night), true);
}

std::shared_ptr<Texture> PaintBlob() {
  constexpr int kSize = 64;
  RgbaCanvas c(kSize, kSize, glm::vec4(0.0f));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f, dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = std::clamp((1.0f - r) / 0.4f, 0.0f, 1.0f);  // solid middle, soft rim
      c.Set(x, y, glm::vec4(0.0f, 0.0f, 0.0f, a * a * (3.0f - 2.0f * a)));
    }
  return std::move(c).ToTexture("blob shadow", false);
}

namespace {
// The facade atlases by day and by night until they start painting.
std::shared_ptr<Texture> g_unpaintedFacades[2];
}  // namespace

void StartPaintingFacades(bool night) {
  if (auto& facades = g_unpaintedFacades[night ? 1 : 0]) std::exchange(facades, nullptr)->StartPainting();
}

const CityMaterials& Materials() {
  static CityMaterials m = [] {
    CityMaterials r;
    r.ground = Material::Make(glm::vec4(1.0f));
    r.buildings = Material::Make(glm::vec4(1.0f));
    return r;
  }();
  // Pictures are painted for drawing only: a run without a window never shows them. The ground
  // is painted on a worker while the level builds. A level shows the facades by day or by
  // night, never both, and which is known only as it starts: each is painted when first drawn.
  if (!m.facadesDay && Render::HasWindow()) {
    auto ground = Texture::Painted(
        kGroundSize, kGroundRows, [] { return GroundCanvas(kLookSeed).TakePixels(); }, "city ground");
    ground->SetRepeat(true);
    // The ground keeps its full size at every preset: its lane markings are seen close up,
    // under the car, where the half-size picture blurs the double centre line into one band.
    ground->StartPainting();
    m.ground->texture = ground;
    auto facades = [](bool night) {
      auto t = Texture::Painted(
          kFacadeWidth, kFacadeHeight, [night] { return FacadeCanvas(kLookSeed, night).TakePixels(); }, FacadesName(night));
      t->SetRepeat(true);
      t->SetHalfSizeAtLow([night] { return FacadeCanvas(kLookSeed, night, true).TakePixels(); });
      return t;
    };
    g_unpaintedFacades[0] = facades(false);
    g_unpaintedFacades[1] = facades(true);
    m.facadesDay = g_unpaintedFacades[0];
    m.facadesNight = g_unpaintedFacades[1];
    m.buildings->texture = m.facadesDay;
    Material night = *m.buildings;
    night.texture = m.facadesNight;
    night.lit = false;  // the lit windows glow; the dark walls are painted dark
    RegisterNightLook(m.buildings, *m.buildings, night);
  }
  return m;
}

void RegisterNightLook(const std::shared_ptr<Material>& material, const Material& day, const Material& night) {
  auto& looks = NightLooks();
  std::erase_if(looks, [](const NightLook& l) { return l.material.expired(); });
  looks.push_back({material, day, night});
  if (g_night) *material = night;
}

void SetNight(bool night) {
  g_night = night;
  for (const NightLook& l : NightLooks())
    if (auto m = l.material.lock()) *m = night ? l.night : l.day;
}

bool IsNight() { return g_night; }

}  // namespace flycar::city
