#include "game/scenes/TrafficBuilder.h"

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Color.h"
#include "game/scenes/CityBuilder.h"
#include "game/scenes/TrafficModels.h"
#include "game/traffic/AICarDriving.h"
#include "game/traffic/DrawGizmo.h"
#include "game/traffic/PathGizmoView.h"
#include "game/traffic/Trigger.h"

namespace flycar::traffic {
namespace {

// Lane centre: this far from the street's centre line, on the right of the driving direction.
constexpr float kLane = 4.5f;
// Corners are rounded with this radius; straights get a waypoint every kStep metres.
constexpr float kCornerRadius = 8.0f;
constexpr float kStep = 20.0f;
// Waypoint reach radius.
constexpr float kReach = 3.5f;

float Yaw(const glm::vec2& d) { return glm::degrees(std::atan2(d.x, d.y)); }

// A closed loop of corners (x, z in segment space) turned into waypoints: rounded corners and
// straights cut into steps. The first waypoint is the middle of the first side, so the loop's
// reset spot lies on a straight.
std::vector<glm::vec2> Waypoints(const std::vector<glm::vec2>& corners) {
  std::vector<glm::vec2> out;
  const std::size_t n = corners.size();
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec2 a = corners[i], b = corners[(i + 1) % n], c = corners[(i + 2) % n];
    const glm::vec2 dirAB = glm::normalize(b - a), dirBC = glm::normalize(c - b);
    // From the middle of side a-b to the start of the curve at b.
    const glm::vec2 mid = (a + b) * 0.5f;
    const glm::vec2 curveStart = b - dirAB * kCornerRadius;
    const float straight = glm::distance(mid, curveStart);
    const int steps = std::max(1, static_cast<int>(std::ceil(straight / kStep)));
    for (int s = 0; s < steps; ++s) out.push_back(mid + dirAB * (straight * static_cast<float>(s) / steps));
    // The curve: a quarter circle tangent to both sides, in three pieces.
    const glm::vec2 center = curveStart + dirBC * kCornerRadius;
    for (int s = 0; s <= 3; ++s) {
      const float t = static_cast<float>(s) / 3.0f * glm::radians(90.0f);
      out.push_back(center - dirBC * (kCornerRadius * std::cos(t)) + dirAB * (kCornerRadius * std::sin(t)));
    }
    // From the end of the curve to the middle of side b-c.
    const glm::vec2 curveEnd = b + dirBC * kCornerRadius;
    const glm::vec2 nextMid = (b + c) * 0.5f;
    const float rest = glm::distance(curveEnd, nextMid);
    const int restSteps = std::max(1, static_cast<int>(std::ceil(rest / kStep)));
    for (int s = 1; s < restSteps; ++s) out.push_back(curveEnd + dirBC * (rest * static_cast<float>(s) / restSteps));
  }
  return out;
}

// Builds one loop: its cars spread evenly along it under their own activation zone, its path
// (with a gizmo for the debug view) and its reset marker.
void BuildLoop(Node& traffic, const std::vector<glm::vec2>& corners, int loopIndex, int segment, int carCount,
               float topSpeed, const glm::vec4& gizmoColor) {
  const std::vector<glm::vec2> points = Waypoints(corners);
  const std::string id = std::to_string(loopIndex);

  // The loop's cars and their activation zone: the loop's block and a margin around it.
  Node& block = traffic.CreateChild("Block" + id);
  // Hidden from the start (the zone would hide it before the first frame anyway): the cars wake
  // only when the player first comes near.
  Node& cars = block.CreateChild("AICars");
  cars.SetActive(false);
  glm::vec2 lo = corners[0], hi = corners[0];
  for (const glm::vec2& c : corners) {
    lo = glm::min(lo, c);
    hi = glm::max(hi, c);
  }
  Node& zoneNode = block.CreateChild("TrafficZone");
  zoneNode.SetLayer(kActivationZoneLayer);
  zoneNode.SetLocalPosition({(lo.x + hi.x) * 0.5f, 20.0f, (lo.y + hi.y) * 0.5f});
  auto& zone = zoneNode.AddComponent<BoxCollider>(glm::vec3(hi.x - lo.x + 2.0f * kZoneMargin, 60.0f,
                                                            hi.y - lo.y + 2.0f * kZoneMargin));
  zone.SetTrigger(true);
  zoneNode.AddComponent<Trigger>().AICars = cars;

  Node& loop = traffic.CreateChild("Loop" + id);
  auto& gizmo = loop.AddComponent<DrawGizmo>();
  gizmo.rayColor = gizmoColor;
  Node& group = loop.CreateChild("Path");
  group.SetLocalPosition({points[0].x, 0.0f, points[0].y});
  for (std::size_t i = 1; i < points.size(); ++i)
    group.CreateChild("Waypoint").SetLocalPosition({points[i].x - points[0].x, 0.0f, points[i].y - points[0].y});
  // Back to the first point, so the preview closes the loop (the car passes it at once).
  group.CreateChild("Waypoint");

  // The reset spot: on the straight before the first waypoint, facing it.
  const glm::vec2 back = glm::normalize(points[0] - points.back());
  const glm::vec2 resetAt = points[0] - back * 10.0f;
  Node& marker = traffic.CreateChild("ResetMarker" + id);
  marker.SetLocalPosition({resetAt.x, 0.05f, resetAt.y});
  marker.SetLocalEulerAngles({0.0f, Yaw(back), 0.0f});

  // Cars spaced evenly along the loop, each heading for the waypoint ahead of it.
  std::vector<float> along(points.size() + 1, 0.0f);
  for (std::size_t i = 0; i < points.size(); ++i)
    along[i + 1] = along[i] + glm::distance(points[i], points[(i + 1) % points.size()]);
  const float total = along.back();
  for (int c = 0; c < carCount; ++c) {
    const float at = total * (static_cast<float>(c) + 0.5f) / static_cast<float>(carCount);
    std::size_t i = 0;
    while (i + 1 < points.size() && along[i + 1] <= at) ++i;
    const glm::vec2 from = points[i], to = points[(i + 1) % points.size()];
    const glm::vec2 dir = glm::normalize(to - from);
    const glm::vec2 p = from + dir * (at - along[i]);
    const int model = 1 + (segment * 7 + loopIndex * 3 + c * 2) % kModels;
    Node& car = BuildTrafficCar(cars, model, {p.x, 0.05f, p.y}, Yaw(dir));
    auto& driver = *car.GetComponent<AICarDriving>();
    driver.distance = kReach;
    driver.TopSpeed = topSpeed;
    driver.PathGroup = group;
    driver.myoldPostionRotation = marker;
    driver.currentObj = static_cast<std::int32_t>((i + 1) % points.size());
  }
}

}  // namespace

Node& BuildSegmentTraffic(Node& segment, int index, int carsPerSegment) {
  using namespace city;
  Node& traffic = segment.CreateChild("Traffic");
  IgnoreTrafficInZones(segment.world());

  // One loop around each of the segment's nine blocks, on the lanes next to the block: driving
  // with the block on the right keeps a car on the right-hand lane and makes every turn a right
  // turn, so no two loops share a lane or cross. The blocks of the last row and column reach
  // into the next segment's streets; an invisible road under those streets keeps their cars on
  // the ground whatever that segment does (it may jump away, out of sight).
  const glm::vec4 colors[] = {Rgba(255, 80, 80), Rgba(80, 255, 120), Rgba(90, 160, 255)};
  int loopIndex = 0;
  for (int k = 0; k < kStreets; ++k)
    for (int m = 0; m < kStreets; ++m) {
      const float x0 = StreetX(k) + kLane, x1 = StreetX(k) + kSpacingX - kLane;
      const float z0 = StreetZ(m) + kLane, z1 = StreetZ(m) + kSpacingZ - kLane;
      const float speed = 28.0f + static_cast<float>((index + loopIndex) % 4) * 4.0f;
      const int loops = kStreets * kStreets;
      const int count = (loopIndex + 1) * carsPerSegment / loops - loopIndex * carsPerSegment / loops;
      BuildLoop(traffic, {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}}, loopIndex, index, count, speed,
                colors[(k + m) % 3]);
      ++loopIndex;
    }
  const float reachX = StreetX(kStreets) + kStreetWidth, reachZ = StreetZ(kStreets) + kStreetWidth;
  const float edgeX = kSegmentX * 0.5f, edgeZ = kSegmentZ * 0.5f;
  Node& road = traffic.CreateChild("TrafficRoad");
  road.SetTag("Road");
  auto strip = [&](glm::vec3 from, glm::vec3 to) {
    Node& n = road.CreateChild("RoadStrip");
    n.SetLocalPosition((from + to) * 0.5f);
    n.AddComponent<BoxCollider>(glm::abs(to - from));
    n.SetTag("Road");
  };
  strip({edgeX, -1.0f, StreetZ(0) - kStreetWidth}, {reachX, 0.0f, reachZ});
  strip({StreetX(0) - kStreetWidth, -1.0f, edgeZ}, {edgeX, 0.0f, reachZ});
  return traffic;
}

void AddPathView(World& world) {
  world.CreateNode("PathGizmos").AddComponent<PathGizmoView>();
}

}  // namespace flycar::traffic
