#pragma once
#include <nlohmann/json.hpp>

namespace flycar {

class World;
class Node;

// JSON of every node: name, tag, active, world position, Euler angles, each component's type and
// visible state, and children. The interface for scenario tests and bug reports.
nlohmann::json DumpNode(const Node& node);
nlohmann::json DumpWorld(const World& world);

}  // namespace flycar
