#pragma once
#include <glm/glm.hpp>

namespace flycar {

class Node;
class VehicleController;

// The parts of a player car that come loose: wheel models that steer and roll with their
// wheels, two doors on hinges held by HeadParent, and breakable parts (mirrors, spoiler,
// bumpers with fog lights, the spare tyre) with the templates of their loose copies.
// `number` is the car's number (fly_car_N), `paint` its colour.
void BuildCarParts(Node& car, const VehicleController& controller, int number, const glm::vec4& paint);

// Registers "TirePop", the puff of a tyre that comes off.
void RegisterTirePopTemplate();

}  // namespace flycar
