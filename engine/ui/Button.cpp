/*
 * Turns pointer and key input into clicks: a press stores the pointer's id, the matching release
 * clears it, and Click() runs the handlers.
 */
#include "engine/ui/Button.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"

namespace flycar {

bool Button::Click() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  ++clicks_;
  // A handler may add or clear handlers; run the ones present at the click.
  const auto handlers = handlers_;
  for (const auto& h : handlers)
    if (h) h();
  return true;
}

glm::vec4 Button::StateColor() const {
  if (!interactable) return disabledColor;
  return IsPressed() ? pressedColor : normalColor;
}

void Button::OnPointerDown(const PointerEvent& e) {
  // The first pointer keeps the button; another's press is ignored meanwhile.
  if (pressedBy_ < 0) pressedBy_ = e.id;
}

void Button::OnPointerUp(const PointerEvent& e) {
  if (e.id != pressedBy_) return;
  // Cleared before the click, so handlers already see the button as released.
  pressedBy_ = -1;
  if (e.inside) Click();
}

void Button::Update() {
  if (key != Key::None && Input::GetKeyDown(key)) Click();
}

void Button::OnDisable() { pressedBy_ = -1; }

void Button::DumpState(nlohmann::json& out) const {
  out["interactable"] = interactable;
  out["clicks"] = clicks_;
}

}  // namespace flycar
