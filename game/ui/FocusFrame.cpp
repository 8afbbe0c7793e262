/*
 * Fits the focus frame to a target's screen rectangle, rewriting its anchors, pivot, position and
 * size on each call.
 */
#include "game/ui/FocusFrame.h"

#include <glm/glm.hpp>

#include "engine/Node.h"
#include "engine/ui/UiRect.h"
#include "game/ui/BTScale.h"

namespace flycar {

namespace {
constexpr float kFrameMargin = 6.0f;  // pixels around the focused button at the design size
}

void PlaceFocusFrame(Node& focusFrame, const UiRect* target) {
  focusFrame.SetActive(target != nullptr);
  auto* frame = focusFrame.GetComponent<UiRect>();
  // The frame is shown or hidden before this exit, so a null target still hides it.
  if (!target || !frame) return;
  const Rect r = target->ScreenRect();
  const UiRect* canvas = frame->ParentRect();
  // With a factor of 2 the margin is 12, so a button 100 wide gets a frame 124 wide.
  const float margin = kFrameMargin * (canvas ? BTScale::Factor(*canvas) : 1.0f);
  frame->anchorMin = frame->anchorMax = {0.0f, 0.0f};
  frame->pivot = {0.0f, 0.0f};
  frame->SetAnchoredPosition(r.min() - glm::vec2(margin));
  frame->sizeDelta = {r.width + 2.0f * margin, r.height + 2.0f * margin};
}

}  // namespace flycar
