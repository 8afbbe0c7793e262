#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace flycar {

class World;
class Node;

// JSON of every node: name, tag, active, world position, Euler angles, each component's type and
// visible state, and children. The interface for scenario tests and bug reports.
nlohmann::json DumpNode(const Node& node);
// The dump also holds a "globals" object: the time scale, master volume and audio pause flag,
// and what each registered hook adds (single instances and their class-wide state).
nlohmann::json DumpWorld(const World& world);
// The dump a run writes (at exit and by the script's `dump`): DumpWorld and a "settings" object
// with every key of the open settings store.
nlohmann::json DumpWorldAndSettings(const World& world);

// A hook that writes its fields into the "globals" object of every dump.
using GlobalsHook = std::function<void(nlohmann::json& globals)>;
// Adds a hook under a name (a second one of the same name replaces the first).
void AddGlobalsHook(std::string name, GlobalsHook hook);
// The "globals" object on its own.
nlohmann::json DumpGlobals();

}  // namespace flycar
