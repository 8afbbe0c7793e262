#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "support/TestWorld.h"

namespace flycar::test {

// A headless world with the input and interface systems and helpers that build elements and
// press with a finger.
class UiTest : public WorldTest {
 protected:
  UiTest() {
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    InstallPresentation();
  }

  void InstallPresentation();

  // An element placed at an anchor of its parent (or the canvas).
  Node& Element(const std::string& name, Node* parent, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
    Node& n = parent ? parent->CreateChild(name) : world->CreateNode(name);
    n.AddComponent<UiRect>().Place(anchor, offset, size);
    return n;
  }
  // A button with a panel, counting its clicks into `counter`.
  Button& MakeButton(const std::string& name, Node* parent, glm::vec2 centre, glm::vec2 size, int& counter) {
    Node& n = Element(name, parent, {0, 0}, centre, size);
    n.GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
    n.AddComponent<Panel>();
    auto& b = n.AddComponent<Button>();
    b.OnClick([&counter] { ++counter; });
    return b;
  }
  // Press at a point this frame, release at another the next.
  void Tap(glm::vec2 down, glm::vec2 up, int finger = 1) {
    Input::InjectPointer(finger, down, true);
    Frames(1);
    Input::InjectPointer(finger, up, false);
    Frames(1);
  }
  void Tap(glm::vec2 at) { Tap(at, at); }
};

}  // namespace flycar::test
