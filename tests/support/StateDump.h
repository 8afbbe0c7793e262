#pragma once
// Lookups in a state dump (`--dump-state FILE` or the script command `dump FILE`) for the tests
// that run the game executable: its nodes by name, their components by type.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace flycar::test {

// The dump in that file (a parse error throws, failing the test with the reason).
inline nlohmann::json ReadDump(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

// Whether the string field `key` of a dump object is `value`.
inline bool FieldIs(const nlohmann::json& object, const char* key, std::string_view value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

// The first node of that name anywhere under `nodes` (a dump's "nodes" or a node's "children"),
// depth first, or null.
inline const nlohmann::json* FindNode(const nlohmann::json& nodes, std::string_view name) {
  for (const auto& n : nodes) {
    if (FieldIs(n, "name", name)) return &n;
    if (const auto* found = FindNode(n["children"], name)) return found;
  }
  return nullptr;
}

// The first root node of that name in a dump, or null.
inline const nlohmann::json* FindRoot(const nlohmann::json& dump, std::string_view name) {
  for (const auto& n : dump["nodes"])
    if (FieldIs(n, "name", name)) return &n;
  return nullptr;
}

// How many root nodes of a dump have that name.
inline int CountRoots(const nlohmann::json& dump, std::string_view name) {
  int count = 0;
  for (const auto& n : dump["nodes"]) count += FieldIs(n, "name", name) ? 1 : 0;
  return count;
}

// The node's component of that type, or null.
inline const nlohmann::json* FindComponent(const nlohmann::json& node, std::string_view type) {
  for (const auto& c : node["components"])
    if (FieldIs(c, "type", type)) return &c;
  return nullptr;
}

// Every node anywhere under `nodes` that has a component of that type, depth first.
inline std::vector<const nlohmann::json*> NodesWith(const nlohmann::json& nodes, std::string_view type) {
  std::vector<const nlohmann::json*> found;
  auto walk = [&](const nlohmann::json& list, auto& self) -> void {
    for (const auto& n : list) {
      if (FindComponent(n, type)) found.push_back(&n);
      self(n["children"], self);
    }
  };
  walk(nodes, walk);
  return found;
}

}  // namespace flycar::test
