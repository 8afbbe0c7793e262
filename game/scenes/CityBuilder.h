#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "game/GameOptions.h"

namespace flycar {

class Node;
class Texture;
class World;

// The endless city: road segments that tile the ground with the grid periods of MapPooling and
// jump around the player. Each segment is a district of streets (tagged "Road") and buildings
// and street furniture (tagged "CITY"), with checkpoint gates on its streets.
namespace city {

// Grid periods along x and z: a segment that drifts more than 750 units from the car jumps by
// one period. Two segments a whole period apart would end on the same spot, so the periods are
// the size of the whole city pattern and the segments are its 3 × 3 parts: wherever the car is,
// one full period of city lies around it.
inline constexpr float kPeriodX = 1100.24f;
inline constexpr float kPeriodZ = 1320.62f;
inline constexpr int kSegmentsPerAxis = 3;
inline constexpr float kSegmentX = kPeriodX / kSegmentsPerAxis;
inline constexpr float kSegmentZ = kPeriodZ / kSegmentsPerAxis;
// Streets per segment along each axis, their spacing and width. Street k of a segment runs
// through its local x = (k - 1) × spacing, so the middle segment has a street through x = 0.
inline constexpr int kStreets = 3;
inline constexpr float kSpacingX = kSegmentX / kStreets;
inline constexpr float kSpacingZ = kSegmentZ / kStreets;
inline constexpr float kStreetWidth = 18.0f;

// Local x of street k (0..kStreets-1) running along z, and local z of street m running along x.
float StreetX(int k);
float StreetZ(int m);

// Starts making the districts of the segments on workers, so that they are ready when the city
// is built: work on numbers alone, nothing of the world or the window. Calling it again, or once
// they are made, does nothing.
void PrepareDistricts();
// Builds one road segment centred at `center` (y = 0 is the street surface).
// `trafficCars` traffic cars drive its streets.
Node& BuildSegment(World& world, const glm::vec3& center, int index, int trafficCars);
// Builds a checkpoint gate at a street position; `alongX` turns it for a street running along x.
Node& BuildCheckpoint(Node& segment, const glm::vec3& localPosition, bool alongX);
// Height of what lies under a world point: a roof, a pavement (0.2) or a street (0). The city
// repeats with its periods, so this holds wherever the segments have moved.
float GroundHeightAt(const glm::vec3& world);
// A map of one period of the city (streets light, blocks and parks, buildings darker by their
// height), tiling; its south-west corner lies at MapOrigin() and it spans the periods.
std::shared_ptr<Texture> PaintMap();
glm::vec2 MapOrigin();
// Builds the 3 × 3 segments of the city around the origin.
void BuildCity(World& world, const GameOptions& options = {});

}  // namespace city
}  // namespace flycar
