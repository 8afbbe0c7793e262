#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/Ref.h"
#include "engine/System.h"
#include "engine/ui/Gui.h"

namespace flycar {

class World;
class Node;
class UiRect;
class Component;

// The interface: routes pointer presses to the topmost element that takes input at the start
// of each frame, and at render time draws the elements in hierarchy order, then runs the
// immediate-mode passes and draws their commands by depth, then the canvases sorted over them. Layout, hit-testing and the
// immediate-mode passes run in headless runs too; only drawing needs the window.
class UiSystem : public System {
 public:
  UiSystem();
  ~UiSystem() override;
  // The world's interface system, added if missing.
  static UiSystem& Ensure(World& world);

  void Register(UiRect* rect);
  void Unregister(UiRect* rect);

  void BeginFrame() override;
  // Collects the elements for the frame and tells the renderer whether an opaque picture or
  // panel covers the window (Render::viewCovered).
  void Animate() override;
  void Render() override;
  int Order() const override { return 10; }

  // The topmost element that takes input at a canvas point, or null.
  Node* HitTest(const glm::vec2& p);
  // The element holding the press of a pointer, or null.
  Node* PressedBy(int id) const;
  // The immediate-mode pass of the last frame (its recorded commands).
  const Gui& gui() const { return gui_; }
  // Interface elements in drawing order (as of the last layout).
  const std::vector<UiRect*>& drawOrder() const { return order_; }
  // Draws the stats line at the top-left corner (--stats).
  bool showStats = false;

 private:
  struct Press {
    int id;
    Ref<Node> node;           // the node that took the press
    Ref<Component> receiver;  // its pointer target (button, joystick), null if it only blocks
    glm::vec2 pressPosition;
  };
  void Collect();
  void Draw();

  struct Top {  // a canvas root and its path of sibling indices from the world's roots
    std::vector<std::size_t> path;
    UiRect* rect = nullptr;
  };
  std::vector<Top> tops_;                // reused every frame
  std::vector<const Node*> stack_;       // reused every frame
  std::vector<std::size_t> drawOrder_;   // immediate-mode commands by depth, reused
  std::vector<UiRect*> rects_;
  std::vector<UiRect*> order_;
  std::size_t overImmediateFrom_ = 0;  // first element of order_ drawn over the immediate-mode pass
  std::vector<Press> presses_;
  Gui gui_;
  bool drawReady_ = false;
  int lastInterfaceCalls_ = 0;  // shown by the stats line (this frame's are counted as drawn)
};

}  // namespace flycar
