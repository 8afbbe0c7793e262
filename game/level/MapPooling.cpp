/*
 * Keeps one road segment within reach of the player's car by shifting it a whole grid period at a
 * time. Start launches a delayed lookup of the car, and that lookup launches the endless
 * comparison loop, which measures against the reference it stored.
 */
#include "game/level/MapPooling.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/physics/BoxCollider.h"

namespace flycar {

void MapPooling::Start() { StartRoutine("FindPlayer", FindPlayer()); }

Routine MapPooling::FindPlayer() {
  co_await Seconds(0.2);
  goPlayer = world().FindWithTag("Player");
  StartRoutine("MapPool", MapPool());
}

Routine MapPooling::MapPool() {
  co_await NextFrame();
  while (true) {
    // Tested on every pass, so an empty reference ends the loop for good, not just for one second.
    if (!goPlayer) {
      Log::Warning("MapPooling: road segment '{}' found no active object tagged \"Player\"; it stays where it is",
                   node().name());
      co_return;
    }
    const glm::vec3 player = goPlayer->position();
    const glm::vec3 map = node().position();
    PlayerPositionZ = player.z;
    MapPositionZ = map.z;
    // The z tests use the values read above, not re-read after a jump.
    diff = MapPositionZ - PlayerPositionZ;
    // With the default distances, a segment 800 ahead in z lands 520.62 behind the car (800 -
    // 1320.62), inside the 750 limit, so it does not bounce back at the next check.
    if (diff > zDist) Jump({0.0f, 0.0f, -zMove});
    diff = PlayerPositionZ - MapPositionZ;
    if (diff > zDist) Jump({0.0f, 0.0f, zMove});
    const float px = player.x;
    const float mx = node().position().x;
    diff = mx - px;
    if (diff > xDist) Jump({-xMove, 0.0f, 0.0f});
    diff = px - mx;
    if (diff > xDist) Jump({xMove, 0.0f, 0.0f});
    co_await Seconds(1.0);
  }
}

void MapPooling::Jump(const glm::vec3& offset) {
  BoxCollider* box = node().GetComponentInChildren<BoxCollider>();
  if (box) box->SetEnabled(false);
  node().SetPosition(node().position() + offset);
  if (box) box->SetEnabled(true);
}

}  // namespace flycar
