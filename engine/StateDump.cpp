/*
 * Turns the live world into JSON by walking from each root node down through its children, with
 * every component adding its own fields to its entry. Engine-wide values go into a separate
 * object, which named hooks held in one shared list can extend. The node walk only reads, and the
 * settings come from the store's in-memory map.
 */
#include "engine/StateDump.h"

#include <utility>
#include <vector>

#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/render/Quality.h"

namespace flycar {

namespace {
// Built on first use, so a hook can be added during static initialisation of another source file.
std::vector<std::pair<std::string, GlobalsHook>>& Hooks() {
  static std::vector<std::pair<std::string, GlobalsHook>> hooks;
  return hooks;
}

// Rounds to four decimals, in double so the result is not cut back to float: 1.23456 becomes 12346
// / 1e4 = 1.2346.
nlohmann::json Vec(const glm::vec3& v) {
  auto round = [](float f) { return std::round(static_cast<double>(f) * 1e4) / 1e4; };
  return nlohmann::json::array({round(v.x), round(v.y), round(v.z)});
}
}  // namespace

nlohmann::json DumpNode(const Node& node) {
  nlohmann::json j;
  j["name"] = node.name();
  j["tag"] = node.tag();
  if (node.layer() != 0) j["layer"] = node.layer();
  j["active"] = node.ActiveSelf();
  j["position"] = Vec(node.position());
  j["euler"] = Vec(node.EulerAngles());
  auto& comps = j["components"] = nlohmann::json::array();
  for (const auto& c : node.components()) {
    nlohmann::json entry;
    entry["type"] = std::string(c->TypeName());
    entry["enabled"] = c->enabled();
    c->DumpState(entry);
    comps.push_back(std::move(entry));
  }
  auto& children = j["children"] = nlohmann::json::array();
  for (const auto& child : node.children()) children.push_back(DumpNode(*child));
  return j;
}

nlohmann::json DumpWorld(const World& world) {
  nlohmann::json j;
  j["scene"] = world.sceneName();
  j["globals"] = DumpGlobals();
  auto& nodes = j["nodes"] = nlohmann::json::array();
  for (const auto& root : world.roots()) nodes.push_back(DumpNode(*root));
  return j;
}

nlohmann::json DumpWorldAndSettings(const World& world) {
  nlohmann::json j = DumpWorld(world);
  // Created before the store is looked up, so the dump has an empty object when no store is open.
  auto& settings = j["settings"] = nlohmann::json::object();
  if (const SettingsStore* store = Settings::Current())
    for (const auto& [key, value] : store->All())
      std::visit([&, &name = key](const auto& v) { settings[name] = v; }, value);
  return j;
}

void AddGlobalsHook(std::string name, GlobalsHook hook) {
  for (auto& [existing, h] : Hooks())
    if (existing == name) {
      // Replaced in place, so the hook keeps its position in the calling order.
      h = std::move(hook);
      return;
    }
  Hooks().emplace_back(std::move(name), std::move(hook));
}

nlohmann::json DumpGlobals() {
  nlohmann::json g;
  g["timeScale"] = Time::scale;
  g["clockHolds"] = Time::holds;
  g["masterVolume"] = Audio::masterVolume;
  g["audioPaused"] = Audio::paused;
  Quality::Dump(g);
  for (const auto& [name, hook] : Hooks())
    if (hook) hook(g);
  return g;
}

}  // namespace flycar
