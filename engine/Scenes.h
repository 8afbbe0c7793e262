#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flycar {

class World;

// Scenes are builder functions registered by name. Loading replaces the loaded scene at the
// start of the next frame: every node not kept across scenes is destroyed, then the builder runs.
class Scenes {
 public:
  using Builder = std::function<void(World&)>;

  static void Register(std::string name, Builder builder);
  static bool IsRegistered(std::string_view name);
  static std::vector<std::string> Registered();  // sorted names
  static const Builder* Find(std::string_view name);

  // Loads the scene at the start of the next frame; an unknown name logs an error and changes
  // nothing.
  static void Load(std::string_view name);
  // The same, after at least one more frame.
  static void LoadInBackground(std::string_view name);
  // Name of the scene loaded last.
  static const std::string& Active();
};

}  // namespace flycar
