/*
 * Records draw calls as commands stamped with the colour and depth of the moment; BeginFrame
 * empties the list, and SortedCommands returns an ordered copy, leaving the recording untouched.
 */
#include "engine/ui/Gui.h"

#include <algorithm>

namespace flycar {

namespace {
constexpr std::array<glm::vec2, 4> kWholeTexture{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
}

void Gui::DrawTexture(const Rect& rect, std::shared_ptr<const Texture> texture) {
  DrawTexture(rect, std::move(texture), kWholeTexture);
}

void Gui::DrawTexture(const Rect& rect, std::shared_ptr<const Texture> texture, const std::array<glm::vec2, 4>& uv) {
  commands_.push_back(Command{rect, std::move(texture), color, depth, sequence_++, uv});
}

void Gui::DrawRect(const Rect& rect) {
  commands_.push_back(Command{rect, nullptr, color, depth, sequence_++, kWholeTexture});
}

std::vector<Gui::Command> Gui::SortedCommands() const {
  std::vector<Command> sorted = commands_;
  // Depths 0, 5, 0 come out 5, 0, 0; stability keeps the two zeros in call order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.depth > b.depth; });
  return sorted;
}

void Gui::BeginFrame(const glm::vec2& screen) {
  screen_ = screen;
  commands_.clear();
  sequence_ = 0;
  // Resets colour and depth too, so nothing carries over from the last frame.
  BeginComponent();
}

void Gui::BeginComponent() {
  color = glm::vec4(1.0f);
  depth = 0;
}

}  // namespace flycar
