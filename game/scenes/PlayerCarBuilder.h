#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/Ref.h"

namespace flycar {

class DriveMe;
class Image;
class Node;
class World;

// What a player car needs from the level's interface.
struct CarHud {
  Ref<Image> flyButtonImage;      // tinted gold while flight is armed
  Ref<Image> boosterButtonImage;  // hidden while flight is armed
  Ref<Node> joystick;             // the flight joystick, shown while flying
  Ref<Node> knob;                 // the steering node the car reads
};

// Builds a player car "fly_car_N": tagged "Player", inactive, with the vehicle controller, a
// body, four wheel units with wheel models, jet effects, three fans tagged "FAN" (the tail fan is
// the main one) with their spinner, and the fold-out clip "Take 001" that unfolds wings and fans.
DriveMe& BuildPlayerCar(World& world, int number, const glm::vec4& paint, const glm::vec3& position,
                        const CarHud& hud);

// A showcase model of player car N (the same shell and wheels, wings out, no physics) as a
// child of `parent`, named `name`.
Node& BuildShowcaseCar(Node& parent, std::string name, int number);

// Registers the wreck templates "fly_car_1Blast" .. "fly_car_3Blast" and the fireball "Bomb_Blast".
void RegisterBlastTemplates();

}  // namespace flycar
