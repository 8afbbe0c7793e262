#pragma once
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Ref.h"

namespace flycar {

class Node;
class World;

// Object templates: builder functions registered by name that fill a new root node.
class Templates {
 public:
  using Builder = std::function<void(Node& root)>;

  static void Register(std::string name, Builder builder);
  static bool IsRegistered(std::string_view name);
};

// Creates an object from a template at a world placement; an unknown name logs an error and
// gives a null Ref.
Ref<Node> Instantiate(std::string_view name, const glm::vec3& position = glm::vec3(0.0f),
                      const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

}  // namespace flycar
