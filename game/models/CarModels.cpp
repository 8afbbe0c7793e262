/*
 * Turns a table of cross-sections into car geometry with vertex colours, and supplies the wheels
 * and the materials to draw them with. A caller picks a style with PlayerStyle, may adjust it, and
 * passes it to Build, which joins neighbouring stations with quads, closes the ends and then adds
 * the small parts to one of two meshes, body or lamps. The station order, front to back with
 * falling z, is relied on throughout. The materials are function statics, so every car holds the
 * same objects and a change of night look reaches them all at once.
 */
#include "game/models/CarModels.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/render/Color.h"
#include "engine/render/MeshBuilder.h"
#include "game/models/CityTextures.h"

namespace flycar::cars {
namespace {

// Every vertex gets this same texture coordinate, since the vertex colours alone tell the parts
// apart.
constexpr glm::vec2 kNoUv{0.5f, 0.5f};

// The eight corners of a bevelled cross-section, going round.
std::array<glm::vec3, 8> Ring(const BodyStation& s, float bevel) {
  // The limit of 0.45 of the height keeps the lower and upper bevels from meeting, so a side face
  // always remains. The coupé's nose is 0.2 high, which cuts its bevel from 0.1 to 0.09.
  const float w = s.halfWidth, b = std::min(bevel, (s.top - s.bottom) * 0.45f);
  // The order matters to Build: corners 0 and 1 are the underside, 2 and 3 the right side, 4 and 5
  // the top, 6 and 7 the left side. Corner k of one ring is joined to corner k of the next.
  return {glm::vec3(-(w - b), s.bottom, s.z), glm::vec3(w - b, s.bottom, s.z), glm::vec3(w, s.bottom + b, s.z),
          glm::vec3(w, s.top - b, s.z),        glm::vec3(w - b, s.top, s.z),    glm::vec3(-(w - b), s.top, s.z),
          glm::vec3(-w, s.top - b, s.z),       glm::vec3(-w, s.bottom + b, s.z)};
}

// Closes a loft's end with a fan of triangles round its middle.
template <std::size_t N>
void Cap(MeshBuilder& m, const std::array<glm::vec3, N>& ring, const glm::vec3& inside, const glm::vec4& color) {
  // The mean of the corners lies within the ring because the ring is convex, so the fan's
  // triangles don't overlap. `inside` is a point on the car's side of the cap and decides which
  // way they face.
  glm::vec3 mid(0.0f);
  for (const auto& p : ring) mid += p;
  mid /= static_cast<float>(N);
  for (std::size_t i = 0; i < N; ++i) m.TriangleFacing(mid, ring[i], ring[(i + 1) % N], inside, kNoUv, color);
}

// Height of the body's top at z, interpolated between the two stations around it. A z beyond
// either end gives the front station's top, and the body needs at least one station.
float BeltAt(const BodyStyle& s, float z) {
  for (std::size_t i = 0; i + 1 < s.body.size(); ++i) {
    const BodyStation &a = s.body[i], &b = s.body[i + 1];
    // The lower limit on the divisor avoids a division by zero when two stations share the same z.
    if (z <= a.z && z >= b.z) return glm::mix(a.top, b.top, (a.z - z) / std::max(a.z - b.z, 1e-4f));
  }
  return s.body.front().top;
}

}  // namespace

// The body must have at least one station, because the caps and lamps read its first and last
// ones. An empty cabin simply adds no glass or roof.
CarMeshes Build(const BodyStyle& s) {
  MeshBuilder body, lamps;
  // Lower body: a loft through the stations, each span facing away from its own axis.
  for (std::size_t i = 0; i + 1 < s.body.size(); ++i) {
    const auto a = Ring(s.body[i], s.bevel), b = Ring(s.body[i + 1], s.bevel);
    // The middle of the span: the mean of its four heights and of its two z values. It lies inside
    // the loft, so facing away from it means facing outwards.
    const glm::vec3 axis(0.0f, (s.body[i].bottom + s.body[i].top + s.body[i + 1].bottom + s.body[i + 1].top) * 0.25f,
                         (s.body[i].z + s.body[i + 1].z) * 0.5f);
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t n = (k + 1) % 8;
      // The lowest faces are the dark sills and underside.
      const bool low = k == 0 || k == 1 || k == 7;
      // Face k runs from corner k to k + 1, so 0 is the underside and 1 and 7 are the lower
      // bevels.
      body.QuadFacing(a[k], a[n], b[n], b[k], axis, kNoUv, low ? s.trim : s.paint);
    }
  }
  const auto front = Ring(s.body.front(), s.bevel), back = Ring(s.body.back(), s.bevel);
  // The reference points lie 0.5 behind the front cap and, below, 0.5 ahead of the back cap, so
  // both caps face out of the car.
  Cap(body, front, front[0] + glm::vec3(0.0f, 0.2f, -0.5f), s.paint);
  Cap(body, back, back[0] + glm::vec3(0.0f, 0.2f, 0.5f), s.paint);

  // Cabin: glass all round, the roof painted.
  const std::size_t roofFrom = s.cabin.size() / 2 - 1;
  // With four stations roofFrom is 4 / 2 - 1 = 1, the span between the second and third; the spans
  // before and after it are windscreen and rear window.
  for (std::size_t i = 0; i + 1 < s.cabin.size(); ++i) {
    const CabinStation &p = s.cabin[i], &q = s.cabin[i + 1];
    const glm::vec3 a[4] = {{-p.halfBottom, p.bottom, p.z}, {p.halfBottom, p.bottom, p.z}, {p.halfTop, p.top, p.z},
                            {-p.halfTop, p.top, p.z}};
    const glm::vec3 b[4] = {{-q.halfBottom, q.bottom, q.z}, {q.halfBottom, q.bottom, q.z}, {q.halfTop, q.top, q.z},
                            {-q.halfTop, q.top, q.z}};
    // Only 0.05 above the belt, to stay beneath the sloping windscreen and rear window, whose
    // height falls to nothing at one end.
    const glm::vec3 axis(0.0f, (p.bottom + q.bottom) * 0.5f + 0.05f, (p.z + q.z) * 0.5f);
    for (int k = 1; k < 4; ++k) {  // the sides and the top; the bottom sits on the body
      const int n = (k + 1) % 4;
      const bool roof = k == 2 && i == roofFrom;
      body.QuadFacing(a[k], a[n], b[n], b[k], axis, kNoUv, roof ? s.paint : s.glass);
    }
    // Pillars: a painted strip at the front of each side window after the windscreen.
    if (i == roofFrom)
      for (float side : {-1.0f, 1.0f}) {
        // Moves the strip slightly off the glass; in the same plane the two would flicker.
        const glm::vec3 out(side * 0.01f, 0.0f, 0.0f);
        const glm::vec3 lowA(side * p.halfBottom, p.bottom, p.z), highA(side * p.halfTop, p.top, p.z);
        // The strip takes 8% of the window's belt edge, and the same offset at the roof keeps its
        // width constant.
        const glm::vec3 along = glm::vec3(side * q.halfBottom, q.bottom, q.z) - lowA;
        body.QuadFacing(lowA + out, lowA + out + along * 0.08f, highA + out + along * 0.08f, highA + out,
                        axis, kNoUv, s.paint);
      }
  }

  // Front: grille between the lamps; lamps at the corners; tail lamps and a dark panel at the back.
  const BodyStation& f = s.body.front();
  const BodyStation& r = s.body.back();
  const float fy = (f.bottom + f.top) * 0.5f, ry = (r.bottom + r.top) * 0.5f + 0.05f;
  // Centred just beyond the end face, so that part of the box stands out of the body.
  body.Box({0.0f, fy - 0.02f, f.z + 0.005f}, {f.halfWidth * 0.9f, (f.top - f.bottom) * 0.45f, 0.03f}, kNoUv, s.trim);
  body.Box({0.0f, r.bottom + 0.08f, r.z - 0.005f}, {r.halfWidth * 1.4f, 0.1f, 0.03f}, kNoUv, s.trim);
  for (float side : {-1.0f, 1.0f}) {
    // The lamps reach further forward than the grille and go into their own mesh, which lets them
    // glow at night apart from the paint.
    lamps.Box({side * (f.halfWidth - 0.2f), fy + 0.04f, f.z + 0.01f}, {0.3f, 0.11f, 0.04f}, kNoUv,
              Rgba(255, 250, 225));
    lamps.Box({side * (r.halfWidth - 0.2f), ry, r.z - 0.01f}, {0.34f, 0.12f, 0.04f}, kNoUv, Rgba(230, 20, 24));
    lamps.Box({side * (f.halfWidth - 0.12f), f.bottom + 0.1f, f.z + 0.01f}, {0.12f, 0.06f, 0.04f}, kNoUv,
              Rgba(255, 170, 40));  // indicators
  }
  if (s.stripes)
    for (float x : {-0.16f, 0.16f}) {
      for (std::size_t i = 0; i + 1 < s.body.size(); ++i) {
        const BodyStation &a = s.body[i], &b = s.body[i + 1];
        // Each stripe is 0.14 wide and follows the body's top from station to station, raised
        // 0.004 to stay clear of the paint.
        body.Quad({x - 0.07f, a.top + 0.004f, a.z}, {x + 0.07f, a.top + 0.004f, a.z}, {x + 0.07f, b.top + 0.004f, b.z},
                  {x - 0.07f, b.top + 0.004f, b.z}, kNoUv, kNoUv, kNoUv, kNoUv, {0, 1, 0}, glm::vec4(0.95f, 0.95f, 0.95f, 1));
      }
    }
  if (s.rearVents)
    for (int i = 0; i < 4; ++i) {
      // The vents start 0.25 ahead of the last station. For the wedge, z runs from -1.87 to -1.45,
      // and BeltAt gives about 0.904 for the first.
      const float z = r.z + 0.25f + 0.14f * i;
      body.Box({0.0f, BeltAt(s, z) + 0.01f, z}, {0.9f, 0.02f, 0.06f}, kNoUv, s.trim);
    }
  return {body.Build(), lamps.Build()};
}

// Any number other than 2 or 3 gives the coupé. Trim and glass keep their default colours.
BodyStyle PlayerStyle(int number, const glm::vec4& paint) {
  BodyStyle s;
  s.paint = paint;
  switch (number) {
    case 2:  // a tall hatchback: short bonnet, long roof, upright tail
      // Stations read z, bottom, top, half width. The cabin's bottom heights below closely follow
      // these tops, so a change to one needs the other changed too, or the glass floats or sinks.
      s.body = {{2.12f, 0.5f, 0.78f, 0.82f}, {1.95f, 0.42f, 0.98f, 0.9f}, {1.2f, 0.4f, 1.02f, 0.92f},
                {-1.9f, 0.4f, 1.04f, 0.92f}, {-2.1f, 0.46f, 1.0f, 0.88f}};
      s.cabin = {{1.2f, 1.02f, 1.02f, 0.86f, 0.86f},
                 {0.45f, 1.02f, 1.66f, 0.86f, 0.72f},
                 {-1.75f, 1.03f, 1.64f, 0.86f, 0.72f},
                 {-1.98f, 1.03f, 1.03f, 0.86f, 0.84f}};
      s.bevel = 0.12f;
      break;
    case 3:  // a low wedge: sharp nose, cabin forward, vents on the rear deck, stripes
      s.body = {{2.16f, 0.38f, 0.56f, 0.84f}, {1.9f, 0.34f, 0.74f, 0.92f}, {0.7f, 0.34f, 0.86f, 0.93f},
                {-1.2f, 0.34f, 0.92f, 0.94f}, {-2.05f, 0.4f, 0.9f, 0.92f}, {-2.12f, 0.48f, 0.84f, 0.88f}};
      s.cabin = {{0.95f, 0.84f, 0.84f, 0.82f, 0.8f},
                 {0.15f, 0.86f, 1.32f, 0.8f, 0.6f},
                 {-0.55f, 0.88f, 1.32f, 0.8f, 0.6f},
                 {-1.35f, 0.92f, 0.93f, 0.84f, 0.8f}};
      s.bevel = 0.06f;
      s.stripes = true;
      s.rearVents = true;
      break;
    default:  // a coupé: long bonnet, cabin set back, fastback
      s.body = {{2.12f, 0.46f, 0.66f, 0.82f}, {1.92f, 0.4f, 0.84f, 0.9f}, {0.9f, 0.4f, 0.92f, 0.92f},
                {-1.7f, 0.4f, 0.96f, 0.92f}, {-2.1f, 0.46f, 0.9f, 0.86f}};
      s.cabin = {{0.85f, 0.92f, 0.92f, 0.86f, 0.84f},
                 {0.1f, 0.93f, 1.44f, 0.84f, 0.66f},
                 {-0.75f, 0.94f, 1.44f, 0.84f, 0.66f},
                 {-1.85f, 0.96f, 0.97f, 0.86f, 0.84f}};
      s.bevel = 0.1f;
      break;
  }
  return s;
}

// The width must exceed 0.04, since the rim is set in by 0.02 on each side.
std::shared_ptr<const Mesh> WheelMesh(float radius, float width) {
  MeshBuilder m;
  constexpr int kSegments = 18;
  const float h = width * 0.5f, rim = radius * 0.62f;
  const glm::vec4 tyre(0.07f, 0.07f, 0.08f, 1.0f), wall(0.13f, 0.13f, 0.14f, 1.0f), metal(0.78f, 0.8f, 0.84f, 1.0f);
  // A point on a circle round the axle: angle 0 is straight up and grows towards +z.
  auto at = [](float r, float a, float x) { return glm::vec3(x, r * std::cos(a), r * std::sin(a)); };
  for (int i = 0; i < kSegments; ++i) {
    const float a0 = glm::two_pi<float>() * i / kSegments, a1 = glm::two_pi<float>() * (i + 1) / kSegments;
    // Tread, with a groove every other segment.
    const glm::vec4 tread = i % 2 ? tyre : tyre * glm::vec4(0.7f, 0.7f, 0.7f, 1.0f);
    m.QuadFacing(at(radius, a0, -h), at(radius, a0, h), at(radius, a1, h), at(radius, a1, -h), glm::vec3(0.0f), kNoUv,
                 tread);
    for (float side : {-1.0f, 1.0f}) {
      // A point far over on the opposite side of the wheel, so this side's wall, rim and hub all
      // face outwards.
      const glm::vec3 in(side * -h * 4.0f, 0.0f, 0.0f);
      m.QuadFacing(at(radius, a0, side * h), at(radius, a1, side * h), at(rim, a1, side * h), at(rim, a0, side * h), in,
                   kNoUv, wall);
      // The rim: a dish with five spokes, set a little in.
      const float x = side * (h - 0.02f);
      const bool spoke = (i * 5 / kSegments) != ((i + 1) * 5 / kSegments) || i % (kSegments / 5) == 0;
      m.QuadFacing(at(rim, a0, x), at(rim, a1, x), at(rim * 0.35f, a1, x), at(rim * 0.35f, a0, x), in, kNoUv,
                   spoke ? metal : metal * glm::vec4(0.45f, 0.45f, 0.48f, 1.0f));
      m.TriangleFacing(at(rim * 0.35f, a0, x), at(rim * 0.35f, a1, x), glm::vec3(x, 0.0f, 0.0f), in, kNoUv, metal);
    }
  }
  return m.Build();
}

std::shared_ptr<const Material> BodyMaterial() {
  // Made on the first call and kept for the whole run; white leaves the vertex colours unchanged.
  static const auto m = Material::Make(glm::vec4(1.0f));
  return m;
}

std::shared_ptr<const Material> LightMaterial() {
  // The lambda runs once, so the night look is registered once. The registry holds only a weak
  // pointer, and this static keeps the material alive.
  static const auto m = [] {
    auto l = Material::Make(glm::vec4(1.0f), glm::vec3(0.15f));
    Material night = *l;
    night.lit = false;  // lamps at full strength against the dark
    night.emissive = glm::vec3(0.25f);
    // Switching between day and night overwrites the material in place, so cars already holding
    // the pointer change with it. If it is night already, the night look applies at once.
    city::RegisterNightLook(l, *l, night);
    return l;
  }();
  return m;
}

std::shared_ptr<const Material> BurntMaterial() {
  // The dark tint multiplies the vertex colours, so a wreck can use the same body mesh.
  static const auto m = Material::Make(glm::vec4(0.2f, 0.18f, 0.17f, 1.0f));
  return m;
}

}  // namespace flycar::cars
