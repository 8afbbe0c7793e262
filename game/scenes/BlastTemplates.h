#pragma once
#include <glm/glm.hpp>

namespace flycar {

class Node;

// Explosion objects: the fireball "Bomb_Blast" and the wrecks of the traffic cars.
namespace blast {

// The shape of a car that flies apart.
struct WreckShape {
  glm::vec3 size;     // overall width, height, length
  float wheelRadius;
  float track;
  float wheelBase;
  glm::vec4 paint;
};

// Fills a "Bomb_Blast": a fireball, rising smoke and debris thrown up, all gone after 2 s.
void BuildBombBlast(Node& root);
// Adds to a wreck its panels (hood, roof, sides, boot) and four wheels, each a light body that
// the blast throws up and that disappears after 2 s.
void AddFlyingPieces(Node& root, const WreckShape& shape);
// Registers "car_1Blast" .. "car_5Blast": the burnt hull of the model with its pieces flying
// off and smoke, the whole wreck gone after 2 s.
void RegisterTrafficBlastTemplates();

}  // namespace blast
}  // namespace flycar
