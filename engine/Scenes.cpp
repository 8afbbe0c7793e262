/*
 * Keeps two process-wide maps from name to builder function, one for scenes and one for templates.
 * Loading a scene only checks the name here and passes a request to the current World, so no scene
 * builder runs inside these calls. Instantiate instead runs its template builder before it
 * returns. The maps have no lock.
 */
#include "engine/Scenes.h"

#include <map>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/World.h"

namespace flycar {
namespace {

// Built on the first call, so code that registers during static initialization finds a ready map
// whatever the order of source files. std::less<> lets find take a string_view without making a
// string.
std::map<std::string, Scenes::Builder, std::less<>>& SceneRegistry() {
  static std::map<std::string, Scenes::Builder, std::less<>> registry;
  return registry;
}

std::map<std::string, Templates::Builder, std::less<>>& TemplateRegistry() {
  static std::map<std::string, Templates::Builder, std::less<>> registry;
  return registry;
}

}  // namespace

// Registering a name again replaces its builder in place.
void Scenes::Register(std::string name, Builder builder) { SceneRegistry()[std::move(name)] = std::move(builder); }

bool Scenes::IsRegistered(std::string_view name) { return Find(name) != nullptr; }

const Scenes::Builder* Scenes::Find(std::string_view name) {
  auto& r = SceneRegistry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : &it->second;
}

std::vector<std::string> Scenes::Registered() {
  std::vector<std::string> names;
  for (const auto& [name, _] : SceneRegistry()) names.push_back(name);
  return names;
}

void Scenes::Load(std::string_view name) {
  if (!IsRegistered(name)) {
    Log::Error("cannot load scene '{}': no scene of that name", name);
    return;
  }
  World::Current().RequestScene(std::string(name), 0);
}

void Scenes::LoadInBackground(std::string_view name) {
  if (!IsRegistered(name)) {
    Log::Error("cannot load scene '{}': no scene of that name", name);
    return;
  }
  // The 1 asks for the extra frame of delay; Load passes 0.
  World::Current().RequestScene(std::string(name), 1);
}

const std::string& Scenes::Active() { return World::Current().sceneName(); }

void Templates::Register(std::string name, Builder builder) {
  TemplateRegistry()[std::move(name)] = std::move(builder);
}

bool Templates::IsRegistered(std::string_view name) { return TemplateRegistry().contains(name); }

Ref<Node> Instantiate(std::string_view name, const glm::vec3& position, const glm::quat& rotation) {
  auto& r = TemplateRegistry();
  auto it = r.find(name);
  if (it == r.end()) {
    Log::Error("cannot create object '{}': no template of that name", name);
    return {};
  }
  World& world = World::Current();
  Node* root = nullptr;
  // The node is placed before its builder runs, so the builder can read its final position. Build
  // has to call the lambda before returning, since root is read right after.
  world.Build([&] {
    root = &world.CreateNode(std::string(name));
    root->SetPositionAndRotation(position, rotation);
    it->second(*root);
  });
  return Ref<Node>(root);
}

}  // namespace flycar
