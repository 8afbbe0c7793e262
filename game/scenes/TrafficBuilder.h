#pragma once

namespace flycar {

class Node;
class World;

// Traffic of one road segment: waypoint loops on the right-hand lanes of its streets, the cars
// driving them, and the activation zone that shows the cars while the player's car is near.
// Everything hangs under the segment, so cars, paths and zone jump with it.
namespace traffic {

// Traffic cars per segment, shared out over its nine block loops (27: three a loop). Benchmarks
// change it before the level is built.
inline int carsPerSegment = 27;
// How far the activation zone reaches beyond the segment: past the camera's far clip, so
// cars are shown and hidden out of sight.
inline constexpr float kZoneMargin = 420.0f;

// Builds the node "Traffic" under a road segment. `index` varies models and speeds.
Node& BuildSegmentTraffic(Node& segment, int index);
// Adds the debug view of the paths when the game was asked for it (`--show-paths`).
void AddPathView(World& world);

}  // namespace traffic
}  // namespace flycar
