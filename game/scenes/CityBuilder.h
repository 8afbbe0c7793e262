#pragma once
#include <glm/glm.hpp>

namespace flycar {

class Node;
class World;

// The endless city: road segments that tile the ground with the grid periods of MapPooling and
// jump around the player. Each segment is a district of streets (tagged "Road") and buildings
// and street furniture (tagged "CITY"), with checkpoint gates on its streets.
namespace city {

// Grid periods along x and z: the size of one segment.
inline constexpr float kPeriodX = 1100.24f;
inline constexpr float kPeriodZ = 1320.62f;
// Streets per segment along each axis, and their width.
inline constexpr int kStreets = 8;
inline constexpr float kStreetWidth = 18.0f;

// World x of the centre line of street k (0..kStreets-1) running along z in the segment at
// the origin; street kStreets / 2 runs through x = 0.
float StreetX(int k);
// World z of the centre line of street m running along x; street kStreets / 2 runs through z = 0.
float StreetZ(int m);

// Builds one road segment centred at `center` (y = 0 is the street surface).
Node& BuildSegment(World& world, const glm::vec3& center, int index);
// Builds a checkpoint gate at a street position; `alongX` turns it for a street running along x.
Node& BuildCheckpoint(Node& segment, const glm::vec3& localPosition, bool alongX);
// Builds rings × rings segments around the origin (rings odd, at least 3).
void BuildCity(World& world, int rings = 3);

}  // namespace city
}  // namespace flycar
