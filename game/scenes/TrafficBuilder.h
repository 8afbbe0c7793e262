#pragma once

namespace flycar {

class Node;
class World;

// Traffic of one road segment: waypoint loops on the right-hand lanes of its streets, the cars
// driving them, and per loop the activation zone that shows its cars while the player's car is
// near.
// Everything hangs under the segment, so cars, paths and zones jump with it.
namespace traffic {

// How far each loop's activation zone reaches beyond its block. The level's fog is whole at
// 330 m from the camera, which trails the car by under 10 m: a car is shown or hidden at the
// zone's edge inside the fog, out of sight, and only the loops near the player drive.
inline constexpr float kZoneMargin = 360.0f;

// Builds the node "Traffic" under a road segment with `carsPerSegment` cars shared out over its
// nine block loops. `index` varies models and speeds.
Node& BuildSegmentTraffic(Node& segment, int index, int carsPerSegment);
// Adds the debug view of the paths (`--show-paths`).
void AddPathView(World& world);

}  // namespace traffic
}  // namespace flycar
