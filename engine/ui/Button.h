#pragma once
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/ui/PointerTarget.h"

namespace flycar {

// A pressable element. It takes the press on its own rectangle (through the graphic on its
// node or, without one, its UiRect). A click is a release inside the button that took the press;
// the click handlers then run in the order they were added. An unusable (not interactable)
// button still takes the press, so nothing under it reacts, and does nothing.
// The graphic on the same node (panel or image) is drawn multiplied by the look of the state.
class Button : public Component, public PointerTarget {
 public:
  FLYCAR_COMPONENT(Button)

  bool interactable = true;                      // usable
  glm::vec4 normalColor{1.0f};                   // tint when idle
  glm::vec4 pressedColor{0.75f, 0.75f, 0.75f, 1.0f};  // tint while held
  glm::vec4 disabledColor{0.55f, 0.55f, 0.55f, 0.6f};  // tint when unusable
  Key key = Key::None;                           // optional key that clicks it too

  // Adds a click handler.
  void OnClick(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }
  void ClearHandlers() { handlers_.clear(); }
  // The interactable switch.
  void SetInteractable(bool on) { interactable = on; }
  // Runs the click handlers when interactable (what a click does); true if they ran.
  bool Click();
  // Held down by a pointer now.
  bool IsPressed() const { return pressedBy_ >= 0; }
  // The tint for the current state.
  glm::vec4 StateColor() const;
  // Clicks so far (for tests and dumps).
  int clickCount() const { return clicks_; }

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void Update() override;
  void OnDisable() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  std::vector<std::function<void()>> handlers_;
  int pressedBy_ = -1;
  int clicks_ = 0;
};

}  // namespace flycar
